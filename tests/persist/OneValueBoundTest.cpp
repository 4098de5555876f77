// A value as long as the bound on one text is saved and restored whole, on both platforms; a
// longer one is left out of the save with a message (the restore would refuse the whole text),
// and a text that holds one anyway is refused with nothing applied.
#include "PersistFixture.h"

#include "xml/XMLLoader.h"

namespace {

using namespace PersistTests;
using Orvane::StringProperty;
using Orvane::XMLLoader;

class OneValueBound : public PersistTest {
protected:
  void SetUp() override {
    PersistTest::SetUp();
    databasePath = WriteTemporary(
        TestSupport::ScratchDir() + UniqueName("one_value_db") + ".xml",
        DatabaseText(StructureEntry("node", "RootNode", {"Label", "Other"}) +
                     PropertyEntry("Label", "String", "<defaultValue>abc</defaultValue>") +
                     PropertyEntry("Other", "String", "<defaultValue>x</defaultValue>")));
  }
  std::string databasePath;
};

TEST_F(OneValueBound, AValueAtTheBoundIsRestoredWholeAndALongerOneIsLeftOut) {
  for (const std::size_t length : {XMLLoader::kMaxOneText, XMLLoader::kMaxOneText + 1}) {
    SCOPED_TRACE(length);
    const bool kept = length <= XMLLoader::kMaxOneText;
    const std::string value(length, 'v');
    RefPtr<Varelle> set = MakeSet(databasePath);
    ASSERT_TRUE(set);
    ASSERT_EQ(As<StringProperty>(*set, "Label")->SetValue(value.c_str()), NS_OK);
    ASSERT_EQ(As<StringProperty>(*set, "Other")->SetValue("kept"), NS_OK);
    // Saved without the schema check of SaveAll: xmllint refuses text nodes this long.
    TestSupport::HostString saved;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(set->SaveValues(saved.Out()), NS_OK);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string text = saved.str();
    EXPECT_EQ(said.find("\"Label\" is left out of the saved values: it holds " +
                        std::to_string(length) + " characters") != std::string::npos,
              !kept)
        << said;

    RefPtr<Varelle> restored = MakeSet(databasePath);
    ASSERT_EQ(restored->LoadValues(text.c_str()), NS_OK);
    EXPECT_EQ(As<StringProperty>(*restored, "Label")->Value() == value, kept);
    EXPECT_EQ(As<StringProperty>(*restored, "Other")->Value(), "kept");
  }
}

TEST_F(OneValueBound, ATextHoldingALongerValueIsRefusedWithNothingApplied) {
  const std::string text = "<PropertyValues><property id=\"Other\"><curValue>kept</curValue>"
                           "</property><property id=\"Label\"><curValue>" +
                           std::string(XMLLoader::kMaxOneText + 1, 'v') +
                           "</curValue></property></PropertyValues>";
  RefPtr<Varelle> set = MakeSet(databasePath);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(set->LoadValues(text.c_str()), NS_ERROR_FAILURE);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("holds more than " + std::to_string(XMLLoader::kMaxOneText) +
                      " characters, more than this library reads as one text"),
            std::string::npos)
      << said.substr(0, 400);
  EXPECT_EQ(As<StringProperty>(*set, "Other")->Value(), "x");
}

}  // namespace
