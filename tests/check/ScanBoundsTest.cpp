// The checker reads a file through the library's own parser set-up and bounds: at each bound it
// accepts what the library accepts and refuses what the library refuses.
#include "XmlScan.h"
#include "support/TestSupport.h"
#include "xml/XMLLoader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using VarelleCheck::Checker::ScanFile;
using VarelleCheck::Checker::ScanMessage;
using VarelleCheck::Checker::ScanResult;

std::string Dir() { return TestSupport::ScratchDir() + "scan-bounds/"; }

std::string Nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<d>";
  for (std::size_t i = 0; i < depth; ++i) text += "</d>";
  return text;
}

// One entity of a million characters, referenced count times.
std::string Expanding(std::size_t count) {
  std::string text = "<!DOCTYPE a [<!ENTITY big \"" + std::string(1000 * 1000, 'x') + "\">]><a>";
  for (std::size_t i = 0; i < count; ++i) text += "&big;";
  return text + "</a>";
}

// Whether the library reads the file: a parse without a schema, as the checker's first pass.
bool LibraryReads(const std::string& path) {
  Orvane::XMLLoader loader(TestSupport::StageSchemasDir(), Dir());
  return loader.Parse(path, true, nullptr) && loader.Diagnostics().empty();
}

ScanResult Scanned(const std::string& path) {
  return ScanFile({path, "", TestSupport::StageSchemasDir(), Dir()}, nullptr);
}

// The fewest references the library refuses; 0 when it reads every count up to most.
std::size_t FewestReferencesRefused(std::size_t most) {
  const std::string path = Dir() + "probe.xml";
  if (LibraryReads(TestSupport::WriteFile(path, Expanding(most)))) return 0;
  std::size_t read = 0;  // a count the library reads
  std::size_t refused = most;
  while (refused - read > 1) {
    const std::size_t middle = read + (refused - read) / 2;
    (LibraryReads(TestSupport::WriteFile(path, Expanding(middle))) ? read : refused) = middle;
  }
  return refused;
}

TEST(ScanBounds, TheCheckerRefusesWhatTheLibraryRefusesAtTheSameBound) {
  const std::size_t past = FewestReferencesRefused(64);
  ASSERT_GT(past, 1u) << "the entity budget lies within the probed counts";
  const struct {
    const char* what;
    std::string text;
    bool refused;
    const char* says;  // in the checker's message
  } cases[] = {
      {"nesting at the bound", Nested(Orvane::XMLLoader::kMaxDepth), false, ""},
      {"nesting past the bound", Nested(Orvane::XMLLoader::kMaxDepth + 1), true,
       "nest deeper than"},
      {"entities just within the budget", Expanding(past - 1), false, ""},
      // The expansion count, the text budget or the bound on one text: whichever comes first.
      {"entities just past the budget", Expanding(past), true, "more than"},
  };
  for (const auto& c : cases) {
    const std::string path = TestSupport::WriteFile(Dir() + "case.xml", c.text);
    EXPECT_EQ(!LibraryReads(path), c.refused) << c.what << ": the library";
    const ScanResult scan = Scanned(path);
    EXPECT_EQ(scan.Refused(), c.refused) << c.what << ": the checker";
    if (c.refused && !scan.messages.empty()) {
      const ScanMessage& message = scan.messages.front();
      EXPECT_EQ(message.kind, ScanMessage::Kind::Fatal) << c.what;
      EXPECT_NE(message.text.find(c.says), std::string::npos) << c.what << ": " << message.text;
      EXPECT_TRUE(scan.Broken()) << c.what;
    }
  }
}

}  // namespace
