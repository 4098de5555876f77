// varelle check: one small fixture per diagnostic code, with the exact place and code it
// must be reported at; the exit status; the JSON form; findings per target; the sample
// installation, which must check clean; and the reference host handing the word over.
#include "Check.h"
#include "CommandRun.h"
#include "support/TestNames.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string FixtureDir() { return TestSupport::SourceDir() + "tests/check/fixtures-check/"; }

using CheckRun = CommandRun::Result;

CheckRun Check(const Strings& args) { return CommandRun::Run(VarelleCheck::RunCheck, args); }

// A printed diagnostic: place, severity and code.
struct Printed {
  std::string place;  // file:line:column
  std::string severity;
  std::string code;
};

std::vector<Printed> Parse(const std::string& text) {
  std::vector<Printed> printed;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    std::size_t at = std::string::npos;
    std::string severity;
    for (const char* word : {"error", "warning", "note"}) {
      const std::size_t found = row.find(std::string(": ") + word + ": ");
      if (found < at) {
        at = found;
        severity = word;
      }
    }
    const std::size_t code = row.rfind(" [");
    const bool wellFormed = at != std::string::npos && code != std::string::npos && code > at &&
                            row.back() == ']';
    EXPECT_TRUE(wellFormed) << "not a diagnostic line: " << row;
    if (wellFormed) {
      printed.push_back({row.substr(0, at), severity, row.substr(code + 2, row.size() - code - 3)});
    }
  }
  return printed;
}

// Writes a file into the test's scratch directory; returns its path.
std::string Scratch(const std::string& name, const std::string& text) {
  return TestSupport::WriteFile(TestSupport::ScratchDir() + name, text);
}

// One diagnostic code, its fixture and where it must be reported.
struct CodeCase {
  std::string code;
  std::string fixture;  // under fixtures-check/, or made by make
  std::string severity;
  int line;
  int column;
  Strings args;                    // before the file
  Strings alsoAllowed = {};        // further warning or error codes the fixture brings
  std::function<std::string()> make = nullptr;  // a generated fixture's path
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code; }

std::string DeepDatabase() {
  std::string text = "<?xml version=\"1.0\"?>\n<PropertiesDB>\n";
  for (int i = 0; i < 1001; ++i) text += "<x>";
  for (int i = 0; i < 1001; ++i) text += "</x>";
  return Scratch("deep.xml", text + "\n</PropertiesDB>\n");
}

const CodeCase kCodeCases[] = {
    // Errors.
    {"not-well-formed", "not-well-formed.xml", "error", 6, 3, {}},
    {"schema-error", "schema-error.xml", "error", 15, 23, {}},
    {"not-a-number", "not-a-number.xml", "error", 14, 5, {}},
    {"missing-number", "missing-number.xml", "error", 10, 3, {}},
    {"children-cycle", "children-cycle.xml", "error", 13, 7, {}},
    {"outside-reference", "outside-reference.xml", "error", 3, 47, {}},
    {"bounds-exceeded", "deep.xml", "error", 3, 2998, {}, {}, DeepDatabase},
    {"build-refused", "build-refused/PropertiesDB.xml", "error", 3, 15,
     {"--isa", "Cortex_M4", "--option", "partnum=BROKEN"}},
    {"unreadable", "absent.xml", "error", 1, 1, {}, {},
     [] { return TestSupport::ScratchDir() + "absent.xml"; }},
    // Ids and containers.
    {"duplicate-id", "duplicate-id.xml", "warning", 16, 3, {}},
    {"multiple-parents", "multiple-parents.xml", "warning", 13, 7, {}},
    {"duplicate-child", "duplicate-child.xml", "warning", 8, 7, {}},
    {"undefined-child", "undefined-child.xml", "warning", 8, 7, {}},
    {"unlisted-entry", "unlisted-entry.xml", "warning", 16, 3, {}},
    {"parent-after-child", "parent-after-child.xml", "warning", 4, 3, {}},
    {"empty-container", "empty-container.xml", "warning", 10, 3, {}},
    // Rules.
    {"dangling-rule-source", "dangling-rule-source.xml", "warning", 16, 7, {}},
    {"dangling-rule-target", "dangling-rule-target.xml", "warning", 23, 7, {},
     {"unknown-value-type"}},
    {"impossible-rule-value", "impossible-rule-value.xml", "warning", 23, 7, {}},
    {"rule-reset-cycle", "rule-reset-cycle.xml", "warning", 17, 7, {}},
    {"empty-condition", "empty-condition.xml", "warning", 15, 5, {}},
    {"misplaced-condition", "misplaced-condition.xml", "warning", 23, 7, {}},
    {"missing-value", "missing-value.xml", "warning", 15, 5, {}},
    {"unknown-keyword", "unknown-keyword.xml", "warning", 15, 5, {}},
    // Option rules.
    {"dangling-option-target", "dangling-option-target.xml", "warning", 23, 7, {},
     {"unknown-value-type"}},
    {"unknown-option", "unknown-option.xml", "note", 16, 7, {}},
    // Values.
    {"unknown-element", "unknown-element.xml", "warning", 15, 5, {}},
    {"ignored-element", "ignored-element.xml", "warning", 15, 5, {}},
    {"ignored-element", "ignored-entity.xml", "warning", 19, 3, {}},
    {"unknown-value-type", "unknown-value-type.xml", "warning", 13, 5, {}},
    {"marker-content", "marker-content.xml", "warning", 15, 5, {}},
    {"missing-name", "missing-name.xml", "warning", 10, 3, {}},
    {"missing-id", "missing-id.xml", "warning", 16, 3, {}},
    {"missing-value-type", "missing-value-type.xml", "warning", 10, 3, {}},
    {"missing-values", "missing-values.xml", "warning", 10, 3, {}},
    {"missing-action", "missing-action.xml", "warning", 10, 3, {}},
    {"bounds-reversed", "bounds-reversed.xml", "warning", 15, 5, {}},
    {"default-out-of-bounds", "default-out-of-bounds.xml", "warning", 14, 5, {}},
    {"default-not-a-choice", "default-not-a-choice.xml", "warning", 14, 5, {}},
    {"number-truncated", "number-truncated.xml", "warning", 14, 5, {}},
    // Targets.
    {"no-target", "no-target.xml", "warning", 10, 3, {}},
    {"unmapped-target", "unmapped-target.xml", "warning", 11, 5, {"--all-targets"}},
    // Flash translators.
    {"translator-unmatchable", "translator/translator-unmatchable.xml", "warning", 5, 5, {}},
    {"translator-shadowed", "translator/translator-shadowed.xml", "warning", 8, 5, {}},
    {"missing-part-file", "translator/missing-part-file.xml", "warning", 4, 3, {}},
};

class CodeTest : public ::testing::TestWithParam<CodeCase> {};

// Each fixture draws its code at exactly its place, and no other warning or error.
TEST_P(CodeTest, FixtureIsReportedAtItsPlaceWithItsCodeAlone) {
  const CodeCase& c = GetParam();
  const std::string path = c.make ? c.make() : FixtureDir() + c.fixture;
  Strings args = c.args;
  args.push_back(path);
  const CheckRun run = Check(args);
  const std::vector<Printed> printed = Parse(run.out);
  const std::string place = path + ":" + std::to_string(c.line) + ":" + std::to_string(c.column);
  bool found = false;
  for (const Printed& p : printed) {
    if (p.place == place && p.severity == c.severity && p.code == c.code) found = true;
    if (p.severity == "note" || p.code == c.code) continue;
    EXPECT_NE(std::find(c.alsoAllowed.begin(), c.alsoAllowed.end(), p.code), c.alsoAllowed.end())
        << "unexpected " << p.severity << " [" << p.code << "] at " << p.place;
  }
  EXPECT_TRUE(found) << "expected " << place << ": " << c.severity << ": ... [" << c.code
                     << "] in\n" << run.out;
  EXPECT_EQ(run.status, c.severity == "error" ? 1 : 0) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, CodeTest, ::testing::ValuesIn(kCodeCases),
    TestSupport::NamedBy([](const CodeCase& c) {
      // The code, and the fixture when it is not named after it.
      const std::string stem = std::filesystem::path(c.fixture).stem().string();
      return stem == c.code ? c.code : c.code + "_" + stem;
    }));

// Every code of the checker has a row above and a line in docs/check.md.
TEST(CheckCodes, EveryCodeInTheDocumentationHasAFixtureAndBack) {
  const std::string doc = TestSupport::ReadFile(TestSupport::SourceDir() + "docs/check.md");
  // The rows of the code tables: "| `code` | example |".
  std::set<std::string> documented;
  std::istringstream in(doc);
  for (std::string line; std::getline(in, line);) {
    const std::size_t end = line.find("` |");
    if (line.rfind("| `", 0) == 0 && end != std::string::npos && line.find(' ', 3) > end) {
      documented.insert(line.substr(3, end - 3));
    }
  }
  std::set<std::string> tested{"summary", "checker-mismatch"};  // no fixture of their own
  for (const CodeCase& c : kCodeCases) tested.insert(c.code);
  EXPECT_EQ(documented, tested);
}

struct StatusCase {
  const char* name;
  Strings args;
  int status;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTest, ExitStatusTellsCleanFindingsAndUsage) {
  Strings args;
  for (const std::string& a : GetParam().args) {
    args.push_back(a.rfind("@", 0) == 0 ? FixtureDir() + a.substr(1) : a);
  }
  const CheckRun run = Check(args);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  if (GetParam().status == 2) {
    EXPECT_NE(run.err.find("usage: varelle check"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTest,
    ::testing::Values(StatusCase{"NotesOnly", {"@unknown-option.xml"}, 0},
                      StatusCase{"NotesOnlyWithWerror", {"--werror", "@unknown-option.xml"}, 0},
                      StatusCase{"Warning", {"@duplicate-id.xml"}, 0},
                      StatusCase{"WarningWithWerror", {"--werror", "@duplicate-id.xml"}, 1},
                      StatusCase{"ErrorAmongCleanFiles",
                                 {"@unknown-option.xml", "@not-a-number.xml"}, 1},
                      StatusCase{"Help", {"--help"}, 0},
                      StatusCase{"NoFile", {"--json"}, 2},
                      StatusCase{"IsaAndAllTargets",
                                 {"--isa", "ARM9", "--all-targets", "@duplicate-id.xml"}, 2},
                      StatusCase{"IsaWithoutName", {"--isa"}, 2},
                      StatusCase{"OptionWithoutValue", {"--option", "x", "@duplicate-id.xml"}, 2},
                      StatusCase{"UnknownSwitch", {"--strict", "@duplicate-id.xml"}, 2}),
    TestSupport::ByName());

// --json prints the same diagnostics, notes nested under the one they belong to.
TEST(CheckOutput, JsonHoldsWhatTheTextHolds) {
  const std::string path = FixtureDir() + "duplicate-id.xml";
  const CheckRun text = Check({path});
  const CheckRun json = Check({"--json", path});
  EXPECT_EQ(json.status, text.status);
  const nlohmann::json array = nlohmann::json::parse(json.out);
  ASSERT_TRUE(array.is_array());
  std::vector<Printed> fromJson;
  for (const nlohmann::json& d : array) {
    const std::string place = d.at("file").get<std::string>() + ":" +
                              std::to_string(d.at("line").get<int>()) + ":" +
                              std::to_string(d.at("column").get<int>());
    fromJson.push_back({place, d.at("severity"), d.at("code")});
    for (const nlohmann::json& note : d.at("notes")) {
      fromJson.push_back({note.at("file").get<std::string>() + ":" +
                              std::to_string(note.at("line").get<int>()) + ":" +
                              std::to_string(note.at("column").get<int>()),
                          "note", d.at("code")});
    }
  }
  const std::vector<Printed> fromText = Parse(text.out);
  ASSERT_EQ(fromJson.size(), fromText.size()) << text.out << json.out;
  for (std::size_t i = 0; i < fromText.size(); ++i) {
    EXPECT_EQ(fromJson[i].place, fromText[i].place);
    EXPECT_EQ(fromJson[i].severity, fromText[i].severity);
    EXPECT_EQ(fromJson[i].code, fromText[i].code);
  }
  EXPECT_EQ(array.at(0).at("code"), "duplicate-id");
  EXPECT_EQ(array.at(0).at("notes").size(), 1u);
}

// The same id for two targets that never meet in one set is no duplicate; for the target
// where both are built it is, and the finding names that target alone.
TEST(CheckTargets, DuplicatesAreJudgedPerTargetAndNameTheirTargets) {
  const std::string path = Scratch("per-target.xml", R"(<?xml version="1.0"?>
<PropertiesDB>
  <node id="Node"><name>Node</name><children><child>A</child><child>B</child></children></node>
  <property id="A"><target>ARVENQ</target><name>A</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
  <property id="A"><target>ARVENC</target><name>A</name><valueType>Boolean</valueType><defaultValue>1</defaultValue></property>
  <property id="B"><target>ARVENQ</target><target>ARVENC</target><name>B</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
  <property id="B"><target>ARVENC</target><name>B</name><valueType>Boolean</valueType><defaultValue>1</defaultValue></property>
</PropertiesDB>
)");
  const CheckRun run = Check({path});
  std::vector<std::string> duplicates;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("[duplicate-id]") != std::string::npos &&
        line.find(": warning: ") != std::string::npos) {
      duplicates.push_back(line);
    }
  }
  ASSERT_EQ(duplicates.size(), 1u) << run.out;
  EXPECT_EQ(duplicates[0].rfind(path + ":7:3: warning: ", 0), 0u) << duplicates[0];
  EXPECT_NE(duplicates[0].find("(target ARVENC) [duplicate-id]"), std::string::npos)
      << duplicates[0];
}

// --isa builds the one set the host gets for the name; --option reaches the library, here
// the probe option that brings the VLX77 node into an ARVENQ set.
TEST(CheckTargets, IsaAndOptionsBuildTheSetTheHostGets) {
  const std::string path = TestSupport::SourceDir() + "data/propertyDB/PropertiesDB.xml";
  const CheckRun plain = Check({"--isa", "Cortex_M4", path});
  const CheckRun probe = Check({"--isa", "Cortex_M4", "--option", "interface=VLX77", path});
  EXPECT_NE(plain.out.find("note: target ARVENQ builds nodes: 6 "), std::string::npos) << plain.out;
  EXPECT_NE(probe.out.find("note: target ARVENQ builds nodes: 7 "), std::string::npos) << probe.out;
  EXPECT_EQ(plain.out.find("target ARVENC"), std::string::npos) << plain.out;
}

// The line:column of the first occurrence of marker in text.
std::string PlaceOf(const std::string& path, const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  const std::size_t lineStart = text.rfind('\n', at) + 1;  // npos + 1 is 0
  const auto line = std::count(text.begin(), text.begin() + at, '\n') + 1;
  return path + ":" + std::to_string(line) + ":" + std::to_string(at - lineStart + 1);
}

// A node or group read before the container that lists it is listed there unless the listing
// would close a loop: the checker tells each listing the library leaves out, where it is
// written, and says of a listing it keeps only that the entry has no parent.
TEST(CheckListings, EveryListingTheLibraryLeavesOutIsToldAndNoOther) {
  const std::string text = R"(<?xml version="1.0"?>
<PropertiesDB>
  <node id="Late"><name>Late</name><children><child>a</child></children></node>
  <group id="Early"><name>Early</name><children><child>b</child></children></group>
  <node id="Holder"><name>Holder</name><children><child>Late</child><child>Early</child><child>c</child></children></node>
  <node id="A"><name>A</name><children><child>C</child><child>x</child></children></node>
  <group id="B"><name>B</name><children><child>A</child><child>y</child></children></group>
  <group id="C"><name>C</name><children><child>B</child><child>C</child></children></group>
  <property id="a"><target>ARVENQ</target><name>a</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
  <property id="b"><target>ARVENQ</target><name>b</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
  <property id="c"><target>ARVENQ</target><name>c</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
  <property id="x"><target>ARVENQ</target><name>x</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
  <property id="y"><target>ARVENQ</target><name>y</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>
</PropertiesDB>
)";
  const std::string path = Scratch("listings.xml", text);
  const CheckRun run = Check({path});
  std::set<std::string> leftOut, neverSeen, listedThere;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    const std::string place = line.substr(0, line.find(": ", path.size() + 1));
    if (line.find("leaves it out") != std::string::npos ||
        line.find("leaves this listing out") != std::string::npos) {
      leftOut.insert(place);
    }
    if (line.find("never sees it in the tree") != std::string::npos) neverSeen.insert(place);
    if (line.find("it is listed there") != std::string::npos) listedThere.insert(place);
  }
  // B's listing of A and C's of B and of itself close loops; Holder's listings close none.
  EXPECT_EQ(leftOut, (std::set<std::string>{PlaceOf(path, text, "<child>A</child><child>y"),
                                            PlaceOf(path, text, "<child>B</child><child>C"),
                                            PlaceOf(path, text, "<child>C</child></children></group>")}))
      << run.out;
  EXPECT_EQ(neverSeen, (std::set<std::string>{PlaceOf(path, text, "<group id=\"B\">")})) << run.out;
  EXPECT_EQ(listedThere, (std::set<std::string>{PlaceOf(path, text, "<node id=\"Late\">"),
                                                PlaceOf(path, text, "<group id=\"Early\">")}))
      << run.out;
}

// The sample installation is what authors copy: it checks clean, warnings counted as errors,
// with every target, and with the flash-programmer and probe files the options bring in.
TEST(CheckSample, TheSampleInstallationChecksClean) {
  Strings files;
  for (const char* name : {"PropertiesDB.xml", "ARVQ2100_FlashProperties.xml",
                           "ARVQ3300_FlashProperties.xml", "Serial_FlashProperties.xml",
                           "FlashPropertiesTranslator.xml"}) {
    files.push_back(TestSupport::SourceDir() + "data/propertyDB/" + name);
  }
  for (const Strings& options :
       {Strings{"--all-targets"},
        Strings{"--isa", "Cortex_M4", "--option", "partnum=ARVQ2100F256", "--option",
                "interface=VLX77", "--option", "ConnectionClass=serial"}}) {
    Strings args = options;
    args.push_back("--werror");
    args.insert(args.end(), files.begin(), files.end());
    const CheckRun run = Check(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const Printed& p : Parse(run.out)) {
      EXPECT_EQ(p.severity, "note") << p.place << " [" << p.code << "]";
    }
  }
}

// A database and the flash files beside it are read into one set: ids that the one defines
// and the other names are no dangling names, while an id that neither defines is.
TEST(CheckInstallation, FilesReadIntoOneSetSeeEachOthersIds) {
  const std::string dir = TestSupport::ScratchDir() + "installation/propertyDB/";
  const std::string database = TestSupport::WriteFile(dir + "PropertiesDB.xml", R"(<?xml version="1.0"?>
<PropertiesDB>
  <node id="Node"><name>Node</name><children><child>FlashProgrammerNode</child><child>A</child></children></node>
  <property id="A"><target>ARVENQ</target><name>A</name><valueType>Boolean</valueType><defaultValue>1</defaultValue></property>
</PropertiesDB>
)");
  const std::string perPart = TestSupport::WriteFile(dir + "PART_FlashProperties.xml", R"(<?xml version="1.0"?>
<PropertiesDB>
  <node id="FlashProgrammerNode"><name>Flash</name><children><child>B</child></children></node>
  <property id="B"><target>ARVENQ</target><name>B</name><valueType>Boolean</valueType><defaultValue>0</defaultValue>
    <enableIf><property id="A">1</property><property id="Gone">1</property></enableIf></property>
</PropertiesDB>
)");
  const CheckRun run = Check({"--werror", database, perPart});
  std::vector<std::string> findings;
  for (const Printed& p : Parse(run.out)) {
    if (p.severity != "note") findings.push_back(p.place + " [" + p.code + "]");
  }
  EXPECT_EQ(findings, Strings{perPart + ":5:44 [dangling-rule-source]"}) << run.out;
}

// The reference host hands check (and why, rules, reset) to varelle-check beside it, with
// the same arguments, output and exit status.
TEST(CheckHost, TheReferenceHostForwardsTheWord) {
  const std::string fixture = FixtureDir() + "duplicate-id.xml";
  const TestSupport::ProcessResult host =
      TestSupport::RunProcess({TestSupport::StageBin() + "varelle", "check", "--werror", fixture});
  const TestSupport::ProcessResult tool = TestSupport::RunProcess(
      {TestSupport::StageBin() + "varelle-check", "check", "--werror", fixture});
  EXPECT_EQ(host.exitCode, 1) << host.err;
  EXPECT_EQ(host.exitCode, tool.exitCode);
  EXPECT_EQ(host.out, tool.out);
  EXPECT_NE(host.out.find(fixture + ":16:3: warning: "), std::string::npos) << host.out;
  const TestSupport::ProcessResult usage =
      TestSupport::RunProcess({TestSupport::StageBin() + "varelle", "check"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("usage: varelle check"), std::string::npos) << usage.err;
}

}  // namespace
