// The checker reads through the library's text budget and attribute bound: it refuses a file
// one character (or one attribute) past them, as the library does, and reads it at them.
#include "XmlScan.h"
#include "support/TestSupport.h"
#include "support/TextBudgetDocuments.h"
#include "xml/XMLLoader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TestSupport::BudgetDocument;
using TestSupport::BudgetSource;
using VarelleCheck::Checker::ScanFile;
using VarelleCheck::Checker::ScanMessage;
using VarelleCheck::Checker::ScanResult;

// Builds documents that sit exactly at a limit or one step past it, writes each to the same
// scratch file, and reads that file twice: with the library's XMLLoader and with ScanFile. Both
// readers get the same schema and scratch folders. The scan counts as refusing only when a message
// whose source is Bound holds the expected words, so a refusal for another reason does not satisfy
// a case.
std::string Dir() { return TestSupport::ScratchDir() + "scan-text-budget/"; }

bool LibraryReads(const std::string& path) {
  Orvane::XMLLoader loader(TestSupport::StageSchemasDir(), Dir());
  return loader.Parse(path, true, nullptr);
}

TEST(ScanTextBudget, TheCheckerRefusesWhereTheLibraryRefuses) {
  std::string manyAttributes = "<r";
  // The <= adds one attribute more than kMaxAttributes. The tag stays open, and each case closes
  // it.
  for (std::size_t i = 0; i <= Orvane::XMLLoader::kMaxAttributes; ++i) {
    manyAttributes += " a" + std::to_string(i) + "=\"v\"";
  }
  // Cutting at the last space drops one whole attribute, as the values hold no space, and leaves
  // exactly kMaxAttributes.
  std::string mostAttributes = manyAttributes.substr(0, manyAttributes.rfind(' '));
  const struct {
    const char* what;
    std::string text;
    bool refused;
    const char* says;
  } cases[] = {
      {"defaults at the budget", BudgetDocument(BudgetSource::AttributeDefault, 0), false, ""},
      {"defaults past the budget", BudgetDocument(BudgetSource::AttributeDefault, 1), true,
       "the document's text (character data, attribute values"},
      {"entities at the budget", BudgetDocument(BudgetSource::Entity, 0), false, ""},
      {"entities past the budget", BudgetDocument(BudgetSource::Entity, 1), true,
       "the document's text (character data, attribute values"},
      {"attributes at the bound", mostAttributes + "/>", false, ""},
      {"attributes past the bound", manyAttributes + "/>", true, "attributes (defaults included)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TestSupport::WriteFile(Dir() + "case.xml", c.text);
    EXPECT_EQ(!LibraryReads(path), c.refused) << "the library";
    const ScanResult scan = ScanFile({path, "", TestSupport::StageSchemasDir(), Dir()}, nullptr);
    bool says = false;
    for (const ScanMessage& message : scan.messages) {
      // The accepted cases expect empty words, which find matches in every text, so a single Bound
      // message there sets says and fails the case.
      if (message.source == ScanMessage::Source::Bound &&
          message.text.find(c.says) != std::string::npos) {
        says = true;
      }
    }
    EXPECT_EQ(says, c.refused) << "the checker";
    if (c.refused) {
      EXPECT_TRUE(scan.Broken());
    }
  }
}

}  // namespace
