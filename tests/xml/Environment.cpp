// The library initialises the XML parser when its module loads. A test executable that uses no
// symbol of the module's load-time object does not link it, so the parser is initialised here
// too; the parser counts its initialisations, so this is harmless when the module's runs as well.
#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace {

class XmlParserEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale);
  }
  void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};

const ::testing::Environment* const gXmlParser =
    ::testing::AddGlobalTestEnvironment(new XmlParserEnvironment);

}  // namespace
