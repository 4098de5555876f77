// varelle check: one small fixture per diagnostic code, with the exact place and code it
// must be reported at; the exit status; the JSON form; findings per target; the sample
// installation, which must check clean; and the reference host handing the word over.
#include "Check.h"
#include "NameHints.h"
#include "SourceLines.h"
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
#include <tuple>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Ends with a slash, so fixture names are appended as they are, including those with a
// subdirectory such as translator/missing-part-file.xml.
std::string FixtureDir() { return TestSupport::SourceDir() + "tests/check/fixtures-check/"; }

using CheckRun = CommandRun::Result;

// Calls the command function in this process, so args leave out the word check itself; the host
// test at the end starts the real programs and does pass the word.
CheckRun Check(const Strings& args) { return CommandRun::Run(VarelleCheck::RunCheck, args); }

// A printed diagnostic: place, severity and code.
struct Printed {
  std::string place;  // file:line:column
  std::string severity;
  std::string code;
};

// Whether a line is one of the two that show a diagnostic's source line and caret:
// " 12 | <text>" and "    | ^".
bool IsExcerpt(const std::string& row) {
  const std::size_t bar = row.find(" | ");
  return bar != std::string::npos && row.size() > 1 && row[0] == ' ' &&
         row.find_first_not_of(" 0123456789") == bar + 1;
}

std::vector<Printed> Parse(const std::string& text) {
  std::vector<Printed> printed;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    if (IsExcerpt(row)) continue;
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
  // Line and column must match the printed place exactly, so an edit to a fixture that moves the
  // reported element has to be followed here.
  int line;
  int column;
  Strings args;                    // before the file
  Strings alsoAllowed = {};        // further warning or error codes the fixture brings
  // Called inside the running test, not while the table is built. When it is set, its result is
  // the path to check and fixture serves only to name the test.
  std::function<std::string()> make = nullptr;  // a generated fixture's path
};

// GoogleTest finds this overload by argument type and uses it to show the parameter; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code; }

// Nests 1001 x elements on the third line of the file. Each opening tag takes three columns, so
// the 1000th starts at 3 * 999 + 1 = 2998, the column its row in the table expects; with
// PropertiesDB around them, that is the 1001st open element.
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
    {"id-white-space", "id-white-space.xml", "warning", 10, 3, {},
     {"undefined-child", "unlisted-entry"}},
    {"id-white-space", "id-inner-space.xml", "warning", 11, 3, {}, {"dangling-rule-source"}},
    {"undefined-child", "undefined-child.xml", "warning", 8, 7, {}},
    {"unlisted-entry", "unlisted-entry.xml", "warning", 16, 3, {}},
    {"parent-after-child", "parent-after-child.xml", "warning", 4, 3, {}},
    {"empty-container", "empty-container.xml", "warning", 10, 3, {}},
    // Rules.
    {"dangling-rule-source", "dangling-rule-source.xml", "warning", 16, 7, {}},
    // A source written with a value type the library does not know builds nothing.
    {"dangling-rule-source", "dangling-rule-source-unbuilt.xml", "warning", 23, 7, {},
     {"unknown-value-type"}},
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
    {"unknown-attribute", "unknown-attribute.xml", "warning", 4, 3, {}},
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
    {"unknown-target", "unknown-target.xml", "warning", 13, 5, {}},
    {"unknown-target", "unknown-target.xml", "warning", 13, 5, {"--isa", "Cortex_M4"}},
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
  const std::vector<Printed> printed = Parse(run.err);
  const std::string place = path + ":" + std::to_string(c.line) + ":" + std::to_string(c.column);
  bool found = false;
  for (const Printed& p : printed) {
    if (p.place == place && p.severity == c.severity && p.code == c.code) found = true;
    if (p.severity == "note" || p.code == c.code) continue;
    EXPECT_NE(std::find(c.alsoAllowed.begin(), c.alsoAllowed.end(), p.code), c.alsoAllowed.end())
        << "unexpected " << p.severity << " [" << p.code << "] at " << p.place;
  }
  EXPECT_TRUE(found) << "expected " << place << ": " << c.severity << ": ... [" << c.code
                     << "] in\n" << run.err;
  EXPECT_EQ(run.status, c.severity == "error" ? 1 : 0) << run.err;
  EXPECT_EQ(run.out, "") << "text diagnostics go to standard error alone";
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, CodeTest, ::testing::ValuesIn(kCodeCases),
    TestSupport::NamedBy([](const CodeCase& c) {
      // The code, and the fixture when it is not named after it.
      const std::string stem = std::filesystem::path(c.fixture).stem().string();
      const std::string name = stem == c.code ? c.code : c.code + "_" + stem;
      return c.args.empty() || c.args.front() != "--isa" ? name : name + "_isa";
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
  // --ignore takes exactly these codes.
  const std::vector<std::string>& known = VarelleCheck::Checker::KnownCodes();
  EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), documented);
}

struct StatusCase {
  const char* name;
  // An argument that starts with @ names a file in the fixture directory; the others reach the
  // command unchanged.
  Strings args;
  int status;
};

// Shows the case by its name in failure messages instead of as raw bytes.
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
  } else if (GetParam().args != Strings{"--help"}) {
    EXPECT_EQ(run.out, "");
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
                      StatusCase{"UnknownSwitch", {"--strict", "@duplicate-id.xml"}, 2},
                      // An ignored warning counts for nothing, --werror or not.
                      StatusCase{"IgnoredWarningWithWerror",
                                 {"--werror", "--ignore", "duplicate-id", "@duplicate-id.xml"}, 0},
                      StatusCase{"OtherCodeIgnoredWithWerror",
                                 {"--werror", "--ignore", "no-target", "@duplicate-id.xml"}, 1},
                      // The library refuses such a file: its error cannot be left out.
                      StatusCase{"IgnoredError", {"--ignore", "not-a-number", "@not-a-number.xml"}, 2},
                      StatusCase{"IgnoreUnknownCode", {"--ignore", "duplicate", "@duplicate-id.xml"}, 2},
                      StatusCase{"IgnoreWithoutCode", {"@duplicate-id.xml", "--ignore"}, 2},
                      StatusCase{"Quiet", {"--quiet", "@unknown-option.xml"}, 0}),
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
  const std::vector<Printed> fromText = Parse(text.err);
  ASSERT_EQ(fromJson.size(), fromText.size()) << text.err << json.out;
  EXPECT_EQ(json.err, "") << "with --json standard error stays empty";
  EXPECT_EQ(text.out, "");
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
  std::istringstream in(run.err);
  for (std::string line; std::getline(in, line);) {
    if (line.find("[duplicate-id]") != std::string::npos &&
        line.find(": warning: ") != std::string::npos) {
      duplicates.push_back(line);
    }
  }
  ASSERT_EQ(duplicates.size(), 1u) << run.err;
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
  EXPECT_NE(plain.err.find("note: target ARVENQ builds nodes: 6 "), std::string::npos) << plain.err;
  EXPECT_NE(probe.err.find("note: target ARVENQ builds nodes: 7 "), std::string::npos) << probe.err;
  EXPECT_EQ(plain.err.find("target ARVENC"), std::string::npos) << plain.err;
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
  std::istringstream in(run.err);
  for (std::string line; std::getline(in, line);) {
    if (IsExcerpt(line)) continue;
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
      << run.err;
  EXPECT_EQ(neverSeen, (std::set<std::string>{PlaceOf(path, text, "<group id=\"B\">")})) << run.err;
  EXPECT_EQ(listedThere, (std::set<std::string>{PlaceOf(path, text, "<node id=\"Late\">"),
                                                PlaceOf(path, text, "<group id=\"Early\">")}))
      << run.err;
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
    EXPECT_EQ(run.status, 0) << run.err;
    for (const Printed& p : Parse(run.err)) {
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
  for (const Printed& p : Parse(run.err)) {
    if (p.severity != "note") findings.push_back(p.place + " [" + p.code + "]");
  }
  EXPECT_EQ(findings, Strings{perPart + ":5:44 [dangling-rule-source]"}) << run.err;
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
  EXPECT_EQ(host.err, tool.err);
  EXPECT_EQ(host.out, "");
  EXPECT_NE(host.err.find(fixture + ":16:3: warning: "), std::string::npos) << host.err;
  const TestSupport::ProcessResult usage =
      TestSupport::RunProcess({TestSupport::StageBin() + "varelle", "check"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("usage: varelle check"), std::string::npos) << usage.err;
}

// ---- Hints ----

std::string Database(const std::string& entries) {
  return "<?xml version=\"1.0\"?>\n<PropertiesDB>\n" + entries + "</PropertiesDB>\n";
}

std::string Boolean(const std::string& id, const std::string& target = "ARVENQ",
                    const std::string& more = "") {
  return "  <property id=\"" + id + "\"><target>" + target + "</target><name>" + id +
         "</name><valueType>Boolean</valueType><defaultValue>0</defaultValue>" + more +
         "</property>\n";
}

std::string Holder(const Strings& children) {
  std::string text = "  <node id=\"Holder\"><name>Holder</name><children>";
  for (const std::string& child : children) text += "<child>" + child + "</child>";
  return text + "</children></node>\n";
}

struct HintCase {
  const char* name;
  std::string entries;
  std::string expected;  // a part of one diagnostic line: its code and its hint, or none
};

void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class HintTest : public ::testing::TestWithParam<HintCase> {};

// A misspelt name gets the nearest known name by edit distance; a name far from every known
// one gets none.
TEST_P(HintTest, NamesTheNearestKnownName) {
  const HintCase& c = GetParam();
  const std::string path = Scratch(std::string(c.name) + ".xml", Database(c.entries));
  const CheckRun run = Check({path});
  EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.expected << "\nin\n" << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Hints, HintTest,
    ::testing::Values(
        HintCase{"IdWithALetterTooMany", Holder({"AutoSpeeed"}) + Boolean("AutoSpeed"),
                 "no entry defines it (did you mean 'AutoSpeed'?) [undefined-child]"},
        HintCase{"IdInAnotherLetterCase", Holder({"autospeed"}) + Boolean("AutoSpeed"),
                 "(did you mean 'AutoSpeed'?) [undefined-child]"},
        HintCase{"RuleSourceWithTwoLettersSwapped",
                 Holder({"Chain", "B"}) + Boolean("Chain") +
                     Boolean("B", "ARVENQ", "<enableIf><property id=\"Chian\">1</property></enableIf>"),
                 "which no entry defines (did you mean 'Chain'?) [dangling-rule-source]"},
        HintCase{"IdFarFromEveryOther", Holder({"Zebra", "AutoSpeed"}) + Boolean("AutoSpeed"),
                 "'Zebra' is listed by 'Holder', but no entry defines it [undefined-child]"},
        HintCase{"ElementName",
                 Holder({"A"}) + "  <property id=\"A\"><target>ARVENQ</target><name>A</name>"
                                 "<valueType>Boolean</valueType><defaultValue>0</defaultValue>"
                                 "<readOnlyy/></property>\n",
                 "the reader skips it (did you mean <readOnly>?) [unknown-element]"},
        HintCase{"ValueType",
                 Holder({"A"}) + "  <property id=\"A\"><target>ARVENQ</target><name>A</name>"
                                 "<valueType>Numberic</valueType><defaultValue>0</defaultValue>"
                                 "</property>\n",
                 "(did you mean Numeric?) [unknown-value-type]"},
        HintCase{"TargetWithTwoLettersSwapped",
                 Holder({"A", "B", "C"}) + Boolean("A", "ARVNEQ") + Boolean("B") + Boolean("C"),
                 "(did you mean ARVENQ?) [unknown-target]"},
        HintCase{"OptionName",
                 Holder({"A"}) + Boolean("A", "ARVENQ", "<enableIf><interfce>JTAG</interfce></enableIf>"),
                 "declares it) (did you mean 'interface'?) [unknown-option]"},
        HintCase{"AttributeName",
                 Holder({"A"}) +
                     Boolean("A", "ARVENQ", "<uniqueDefault valeu=\"1\"><target>ARVENQ</target></uniqueDefault>"),
                 "the attribute valeu='1' on <uniqueDefault> in the property 'A' is not read: the "
                 "reader skips it (did you mean value?) [unknown-attribute]"},
        HintCase{"ElementWrittenAsAnAttribute",
                 Holder({"A"}) + "  <property id=\"A\" readOnly=\"true\"><target>ARVENQ</target>"
                                 "<name>A</name><valueType>Boolean</valueType>"
                                 "<defaultValue>0</defaultValue></property>\n",
                 "(did you mean the element <readOnly>?) [unknown-attribute]"},
        HintCase{"AttributeFarFromEveryName",
                 Holder({"A"}) + "  <property id=\"A\" type=\"Boolean\"><target>ARVENQ</target>"
                                 "<name>A</name><valueType>Boolean</valueType>"
                                 "<defaultValue>0</defaultValue></property>\n",
                 "the attribute type='Boolean' on the property 'A' is not read: the reader skips "
                 "it [unknown-attribute]"}),
    TestSupport::ByName());

struct DistanceCase {
  const char* a;
  const char* b;
  std::size_t limit;
  std::size_t distance;
};

// Swaps of two neighbours count one; letter case counts nothing; past the limit the answer is
// limit + 1 whatever the distance.
TEST(NameHints, EditDistanceWithACutOff) {
  using VarelleCheck::Checker::EditDistance;
  const DistanceCase cases[] = {
      {"Numberic", "Numeric", 2, 1}, {"ARVNEQ", "ARVENQ", 2, 1},  {"AutoSpeeed", "AutoSpeed", 2, 1},
      {"boolean", "Boolean", 2, 0},  {"abc", "abc", 0, 0},        {"kitten", "sitting", 3, 3},
      {"kitten", "sitting", 2, 3},   {"a", "abcdef", 2, 3},        {"", "ab", 2, 2},
      {"ca", "abc", 3, 3},
  };
  for (const DistanceCase& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b, c.limit), c.distance) << c.a << " / " << c.b;
  }
}

TEST(NameHints, NearestPrefersFewerEditsThenLetterCaseAndStopsWhenTheBudgetIsSpent) {
  using VarelleCheck::Checker::NameHints;
  NameHints hints;
  hints.AddAll(Strings{"Speed", "SPEEDS", "speed2", "Clock"});
  EXPECT_EQ(hints.Nearest("speed"), "Speed");
  EXPECT_EQ(hints.Nearest("Speeds"), "SPEEDS") << "letter case alone is nearer than an edit";
  EXPECT_EQ(hints.Nearest("Clk"), "") << "two edits are too many for three letters";
  // A name is no hint for itself; of two names one edit away, the one with fewer letter-case
  // differences.
  EXPECT_EQ(hints.Nearest("Speed"), "speed2");
  NameHints small(2);
  small.AddAll(Strings{"Alpha", "Bravo", "Delta"});
  EXPECT_EQ(small.Nearest("Deltaa"), "");
  EXPECT_TRUE(small.Exhausted());
}

// ---- Output ----

// Each diagnostic and each of its notes shows its source line and a caret under its column,
// as a compiler does; tabs before the column stay tabs, so that the caret lines up.
TEST(CheckOutput, SourceLineAndCaretFollowEachDiagnostic) {
  const std::string path = Scratch("caret.xml", "<?xml version=\"1.0\"?>\n<PropertiesDB>\n"
                                                "\t<node id=\"N\"><name>N</name><children>"
                                                "<child>A</child><child>A</child></children></node>\n" +
                                                Boolean("A") + "</PropertiesDB>\n");
  const CheckRun run = Check({"--quiet", path});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            path + ":3:55: warning: 'A' is listed twice by 'N': the host sees it twice "
                   "[duplicate-child]\n"
                   " 3 | \t<node id=\"N\"><name>N</name><children><child>A</child><child>A</child>"
                   "</children></node>\n"
                   "   | \t" + std::string(53, ' ') + "^\n");
}

TEST(CheckOutput, ALongLineIsShownAroundItsColumnAndOtherCharactersCountOnce) {
  using VarelleCheck::Checker::Position;
  using VarelleCheck::Checker::SourceLines;
  const std::string wide = "\xc3\xa9\xc3\xa9";  // two characters, four bytes
  const std::string path = Scratch(
      "long.xml", "x\n" + wide + "<a>\n" + std::string(200, 'a') + "<b>" + std::string(200, 'c') +
                      "\r\nlast");
  SourceLines sources;
  sources.Want(path, 2);
  sources.Want(path, 3);
  sources.Want(path, 4);
  sources.Want(path, 9);  // past the end: no line
  sources.Read();
  EXPECT_EQ(sources.Excerpt(path, Position{2, 3}), " 2 | " + wide + "<a>\n   |   ^\n");
  EXPECT_EQ(sources.Excerpt(path, Position{3, 201}),
            " 3 | ..." + std::string(80, 'a') + "<b>" + std::string(77, 'c') + "...\n" +
                "   | " + std::string(83, ' ') + "^\n");
  EXPECT_EQ(sources.Excerpt(path, Position{4, 1}), " 4 | last\n   | ^\n");
  EXPECT_EQ(sources.Excerpt(path, Position{9, 1}), "");
}

// The sample database with three slips an author makes: the checker names each at its place,
// with the name meant and a caret line, on standard error, and nothing on standard output.
TEST(CheckOutput, SlipsInACopyOfTheSampleAreNamedWithHintsAndCarets) {
  std::string text =
      TestSupport::ReadFile(TestSupport::SourceDir() + "data/propertyDB/PropertiesDB.xml");
  // The n-th occurrence of from, replaced; returns its place.
  const auto replace = [&](const std::string& from, const std::string& to, int nth) {
    std::size_t at = std::string::npos;
    for (int i = 0; i <= nth; ++i) at = text.find(from, at == std::string::npos ? 0 : at + 1);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    const std::size_t lineStart = text.rfind('\n', at) + 1;
    return std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1) + ":" +
           std::to_string(at - lineStart + 1);
  };
  const std::string target = replace("<target>ARVENQ</target>", "<target>ARVNEQ</target>", 11);
  const std::string type = replace("<valueType>Numeric</valueType>", "<valueType>Numberic</valueType>", 3);
  const std::string attribute = replace("<node id=", "<node hidden=\"true\" id=", 1);
  const std::string path = Scratch("slips/propertyDB/PropertiesDB.xml", text);
  const CheckRun run = Check({path});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const auto& [place, code, hint] :
       {std::tuple<std::string, std::string, std::string>{target, "unknown-target", "(did you mean ARVENQ?)"},
        {type, "unknown-value-type", "(did you mean Numeric?)"},
        {attribute, "unknown-attribute", "(<hidden> is an element, and a node does not read it"}}) {
    const std::size_t at = run.err.find(path + ":" + place + ": warning: ");
    ASSERT_NE(at, std::string::npos) << place << " in\n" << run.err;
    const std::size_t end = run.err.find('\n', at);
    const std::string line = run.err.substr(at, end - at);
    EXPECT_NE(line.find(hint), std::string::npos) << line;
    EXPECT_NE(line.find("[" + code + "]"), std::string::npos) << line;
    // Then the source line and the caret under the column.
    const std::size_t column = std::stoul(place.substr(place.find(':') + 1));
    const std::string number = place.substr(0, place.find(':'));
    const std::size_t caretLine = run.err.find('\n', end + 1) + 1;
    EXPECT_EQ(run.err.substr(caretLine, number.size() + 4 + column),
              std::string(number.size() + 1, ' ') + " | " + std::string(column - 1, ' ') + "^");
  }
}

// --ignore leaves a code's findings out, --quiet every note that stands alone; notes that
// belong to a finding stay with it.
TEST(CheckOutput, IgnoreAndQuietLeaveOutWhatTheyName) {
  const std::string path = FixtureDir() + "duplicate-id.xml";
  const CheckRun all = Check({path});
  const CheckRun ignored = Check({"--ignore", "duplicate-id", "--ignore", "summary", path});
  const CheckRun quiet = Check({"--quiet", path});
  const auto codes = [](const CheckRun& run) {
    std::vector<std::string> found;
    for (const Printed& p : Parse(run.err)) found.push_back(p.severity + " " + p.code);
    return found;
  };
  EXPECT_EQ(codes(all), (Strings{"warning duplicate-id", "note duplicate-id", "note summary"}));
  EXPECT_EQ(codes(ignored), Strings{});
  EXPECT_EQ(codes(quiet), (Strings{"warning duplicate-id", "note duplicate-id"}));
  const nlohmann::json json = nlohmann::json::parse(Check({"--json", "--quiet", path}).out);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json.at(0).at("notes").size(), 1u);
}

// An id with white space is its own finding, and each listing that writes it otherwise is a
// note on it.
TEST(CheckIds, WhiteSpaceIdsAreLinkedToTheListingsThatMissThem) {
  for (const auto& [fixture, listing] :
       {std::pair<std::string, int>{"id-white-space.xml", 7}, {"id-inner-space.xml", 23}}) {
    const nlohmann::json json = nlohmann::json::parse(Check({"--json", FixtureDir() + fixture}).out);
    bool found = false;
    for (const nlohmann::json& d : json) {
      if (d.at("code") != "id-white-space") continue;
      found = true;
      ASSERT_EQ(d.at("notes").size(), 1u) << d.dump();
      EXPECT_EQ(d.at("notes").at(0).at("line"), listing) << d.dump();
    }
    EXPECT_TRUE(found) << fixture;
  }
}

}  // namespace
