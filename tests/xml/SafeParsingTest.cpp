// Parsing reads nothing but the document and the loader's own schema: no external entity, no
// DTD, no schema named inside the document; entity expansion is bounded. Each case is also run
// through a parser with the library defaults to show that the sample would otherwise leak.
#include "XmlTestHelpers.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include "xml/XMLErrorHandler.h"

#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using XmlTest::ParseText;

const char* const kSecret = "TOP-SECRET-7f3a";
const char* const kSchemas[] = {"PropertiesSaveSetting", nullptr};

std::string SchemaLabel(const char* schemaName) {
  return schemaName != nullptr ? schemaName : "(no schema)";
}

// The same text through a parser left at the parser library's defaults, with schema processing
// when validate is set; returns the document's Content ("" without one).
std::string DefaultParserContent(const std::string& text, bool validate) {
#if defined(__SANITIZE_ADDRESS__)
  // The parser library leaks the entity record of an external DTD subset that it has read;
  // only this control parse reads one.
  __lsan::ScopedDisabler leaksInTheParserLibrary;
#endif
  xercesc::XercesDOMParser parser;
  Orvane::XMLErrorHandler quiet;
  parser.setErrorHandler(&quiet);
  if (validate) {
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
  }
  xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                   "control");
  parser.parse(input);
  if (parser.getErrorCount() != 0) return {};
  return XmlTest::Content(parser.getDocument());
}

class SafeParsing : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestSupport::ScratchDir() + "safe-parsing/";
    secretFile = TestSupport::WriteFile(dir + "secret.txt", kSecret);
  }
  std::string dir;
  std::string secretFile;
};

TEST_F(SafeParsing, ExternalEntityContentNeverReachesTheDocument) {
  for (const std::string& systemId : {TestSupport::FileUrl(secretFile), secretFile}) {
    const std::string text =
        "<!DOCTYPE PropertyValues [<!ENTITY secret SYSTEM \"" + systemId + "\">]>\n"
        "<PropertyValues><property id=\"a\"><curValue>&secret;</curValue></property>"
        "</PropertyValues>";
    ASSERT_NE(DefaultParserContent(text, false).find(kSecret), std::string::npos)
        << "the sample must read the file under default settings";

    for (const char* schemaName : kSchemas) {
      SCOPED_TRACE(systemId + " / " + SchemaLabel(schemaName));
      const XmlTest::ParseResult result = ParseText(text, schemaName);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.content.find(kSecret), std::string::npos) << result.content;
      EXPECT_EQ(result.errorText.find(kSecret), std::string::npos) << result.errorText;
      EXPECT_EQ(result.errorText.rfind("Error parsing file:\nFatal Error at (", 0), 0u)
          << result.errorText;
    }
  }
}

TEST_F(SafeParsing, ExternalDocumentTypeIsNotRead) {
  // Read, the DTD would add a default attribute to every property element.
  const std::string dtd = TestSupport::WriteFile(
      dir + "defaults.dtd", "<!ATTLIST property origin CDATA \"from-dtd\">\n");
  const std::string text = "<!DOCTYPE PropertyValues SYSTEM \"" + dtd +
                           "\">\n<PropertyValues><property id=\"a\"><curValue>1</curValue>"
                           "</property></PropertyValues>";
  ASSERT_NE(DefaultParserContent(text, false).find("from-dtd"), std::string::npos);

  for (const char* schemaName : kSchemas) {
    SCOPED_TRACE(SchemaLabel(schemaName));
    const XmlTest::ParseResult result = ParseText(text, schemaName);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.content.find("from-dtd"), std::string::npos) << result.content;
    EXPECT_NE(result.errorText.find("Fatal Error at ("), std::string::npos) << result.errorText;
  }
}

TEST_F(SafeParsing, SchemaNamedInsideTheDocumentIsNotRead) {
  // Read, the hinted schema would declare the document and add a default attribute.
  const std::string hint = TestSupport::WriteFile(
      dir + "hint.xsd",
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:hint\""
      " elementFormDefault=\"qualified\">"
      "<xs:element name=\"PropertyValues\"><xs:complexType>"
      "<xs:attribute name=\"origin\" type=\"xs:string\" default=\"from-hint\"/>"
      "</xs:complexType></xs:element></xs:schema>");
  const std::string text =
      "<PropertyValues xmlns=\"urn:hint\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"urn:hint " + hint + "\"/>";
  ASSERT_NE(DefaultParserContent(text, true).find("from-hint"), std::string::npos);

  const XmlTest::ParseResult result = ParseText(text, "PropertiesSaveSetting");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.content.find("from-hint"), std::string::npos) << result.content;
  EXPECT_NE(result.errorText.find("Error at ("), std::string::npos) << result.errorText;
}

TEST_F(SafeParsing, EntityExpansionBombEndsWithAnError) {
  // Ten levels of ten references: 10^9 expansions of "lol" if nothing stops them.
  std::string text = "<!DOCTYPE PropertyValues [<!ENTITY e0 \"lol\">";
  for (int level = 1; level <= 9; ++level) {
    text += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) text += "&e" + std::to_string(level - 1) + ";";
    text += "\">";
  }
  text += "]><PropertyValues><property id=\"a\"><curValue>&e9;</curValue></property>"
          "</PropertyValues>";

  for (const char* schemaName : kSchemas) {
    SCOPED_TRACE(SchemaLabel(schemaName));
    const XmlTest::ParseResult result = ParseText(text, schemaName);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.hasDocument);
    EXPECT_NE(result.errorText.find("Fatal Error at ("), std::string::npos) << result.errorText;
  }
}

TEST_F(SafeParsing, EscapedCharactersDoNotCountAsEntityExpansions) {
  // A saved value full of markup characters is written with one reference per character.
  std::string value;
  for (int i = 0; i < 30000; ++i) value += "&amp;&lt;&#38;";
  const std::string text =
      "<PropertyValues><property id=\"a\"><curValue>" + value + "</curValue></property>"
      "</PropertyValues>";
  Orvane::XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  ASSERT_TRUE(loader.Parse(text, false, "PropertiesSaveSetting", errorText)) << errorText;
  const std::string read = Orvane::XMLNodes::GetNodeText(
      Orvane::XMLNodes::GetFirstChildElement(Orvane::XMLNodes::FindChildElement(
          loader.GetDocument()->getDocumentElement(), "property", 0)));
  EXPECT_EQ(read.size(), 90000u);
  EXPECT_EQ(read.substr(0, 6), "&<&&<&");
}

TEST_F(SafeParsing, OwnSchemaLoadsFromADirectoryWithSpacesAndAccents) {
  const std::string base = dir + "Program Files/D\xC3\xA9" "bogueur/schemas/";
  std::filesystem::create_directories(base);
  std::filesystem::copy_file(TestSupport::StageSchemasDir() + "PropertiesSaveSetting.xsd",
                             base + "PropertiesSaveSetting.xsd",
                             std::filesystem::copy_options::overwrite_existing);

  const XmlTest::ParseResult valid = ParseText(
      "<PropertyValues><property id=\"a\"><curValue>1</curValue></property></PropertyValues>",
      "PropertiesSaveSetting", base);
  EXPECT_TRUE(valid.ok) << valid.errorText;
  EXPECT_EQ(valid.errorText, "");
  const XmlTest::ParseResult invalid =
      ParseText("<Values><property id=\"a\"/></Values>", "PropertiesSaveSetting", base);
  EXPECT_FALSE(invalid.ok);
  EXPECT_EQ(XmlTest::MessageLines(invalid.errorText).size(), 1u) << invalid.errorText;
}

}  // namespace
