// One text budget per parse: whatever the source of the characters a parse hands on (the
// document's own text, entity replacement text, attribute defaults copied into every element),
// a document may hand on four times its size plus 16 MiB, and is refused with a message one
// character past it; the DOM parse and the streaming parse count alike. Beside it, the bounds
// on the attributes of one element and on the length of one text.
#include "XmlTestHelpers.h"
#include "support/IgnoringStreamHandler.h"

#include "support/TextBudgetDocuments.h"
#include "xml/XMLStreamHandler.h"

#include <unistd.h>

namespace {

using Orvane::XMLLoader;
using TestSupport::BudgetDocument;
using TestSupport::BudgetSource;

const char* const kBudgetMessage = "the document's text (character data, attribute values";

using NullHandler = TestSupport::IgnoringStreamHandler;

struct Outcome {
  bool parsed = false;
  std::string errorText;
};

class TextBudget : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestSupport::ScratchDir() + "text-budget-" + std::to_string(getpid()) + "/";
  }
  std::string Write(const std::string& text) {
    return TestSupport::WriteFile(dir + "document.xml", text);
  }
  // The file read as a document, or streamed, without a schema.
  Outcome Read(const std::string& path, bool streamed) {
    XMLLoader loader(TestSupport::StageSchemasDir(), dir);
    Outcome outcome;
    NullHandler handler;
    outcome.parsed = streamed ? loader.ParseStream(path, nullptr, handler, outcome.errorText)
                              : loader.Parse(path, true, nullptr, outcome.errorText);
    return outcome;
  }
  std::string dir;
};

TEST_F(TextBudget, EverySourceOfTextIsRefusedOneCharacterPastTheBudget) {
  const struct {
    const char* what;
    BudgetSource source;
  } sources[] = {{"attribute defaults", BudgetSource::AttributeDefault},
                 {"entity references", BudgetSource::Entity}};
  for (const auto& s : sources) {
    for (const std::uint64_t over : {0u, 1u}) {
      const std::string text = BudgetDocument(s.source, over);
      ASSERT_FALSE(text.empty());
      const std::string path = Write(text);
      for (const bool streamed : {false, true}) {
        SCOPED_TRACE(std::string(s.what) + (streamed ? ", streamed" : ", as a document") +
                     (over ? ", one past the budget" : ", at the budget"));
        const Outcome outcome = Read(path, streamed);
        const bool refused = outcome.errorText.find(kBudgetMessage) != std::string::npos;
        EXPECT_EQ(refused, over == 1) << outcome.errorText.substr(0, 400);
        if (over == 1) {
          EXPECT_FALSE(outcome.parsed);
          EXPECT_NE(outcome.errorText.find(
                        "more than " + std::to_string(TestSupport::TextBudget(text.size())) +
                        " characters"),
                    std::string::npos)
              << outcome.errorText.substr(0, 400);
        } else {
          EXPECT_TRUE(outcome.parsed) << outcome.errorText.substr(0, 400);
        }
      }
    }
  }
}

// An element with count attributes: declared defaults of its document type, then given ones.
std::string Attributed(std::size_t defaults, std::size_t given) {
  std::string text = "<!DOCTYPE r [";
  if (defaults > 0) {
    text += "<!ATTLIST r";
    for (std::size_t i = 0; i < defaults; ++i) text += " d" + std::to_string(i) + " CDATA \"v\"";
    text += ">";
  }
  text += "]><r";
  for (std::size_t i = 0; i < given; ++i) text += " g" + std::to_string(i) + "=\"v\"";
  return text + "/>";
}

TEST_F(TextBudget, AnElementWithMoreAttributesThanTheBoundIsRefused) {
  constexpr std::size_t most = XMLLoader::kMaxAttributes;
  const struct {
    std::size_t defaults, given;
    bool refused;
  } cases[] = {{0, most, false}, {0, most + 1, true}, {most - 400, 400, false},
               {most - 400, 401, true}, {most + 1, 0, true}};
  const std::string says = "attributes (defaults included), more than the " +
                           std::to_string(most) + " this library reads";
  for (const auto& c : cases) {
    const std::string path = Write(Attributed(c.defaults, c.given));
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(std::to_string(c.defaults) + " defaults, " + std::to_string(c.given) +
                   " given" + (streamed ? ", streamed" : ""));
      const Outcome outcome = Read(path, streamed);
      EXPECT_EQ(outcome.errorText.find(says) != std::string::npos, c.refused)
          << outcome.errorText;
      if (!c.refused) {
        EXPECT_TRUE(outcome.parsed) << outcome.errorText;
      }
    }
  }
}

TEST_F(TextBudget, OneTextLongerThanTheBoundIsRefused) {
  constexpr std::size_t most = XMLLoader::kMaxOneText;
  const std::string says =
      "holds more than " + std::to_string(most) + " characters, more than this library reads";
  for (const std::size_t length : {most, most + 1}) {
    SCOPED_TRACE(length);
    const bool refused = length > most;
    // A saved value, in a saved-values text.
    const XmlTest::ParseResult value = XmlTest::ParseText(
        "<PropertyValues><property id=\"p\"><curValue>" + std::string(length, 'v') +
            "</curValue></property></PropertyValues>",
        "PropertiesSaveSetting");
    EXPECT_EQ(value.ok, !refused) << value.errorText.substr(0, 300);
    EXPECT_EQ(value.errorText.find("a run of character data " + says) != std::string::npos,
              refused)
        << value.errorText.substr(0, 300);
    // An attribute value, in a file.
    const Outcome attribute = Read(Write("<r a=\"" + std::string(length, 'a') + "\"/>"), false);
    EXPECT_EQ(attribute.parsed, !refused) << attribute.errorText.substr(0, 300);
    EXPECT_EQ(attribute.errorText.find("an attribute value " + says) != std::string::npos,
              refused)
        << attribute.errorText.substr(0, 300);
  }
}

}  // namespace
