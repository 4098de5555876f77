// The reference host's commands for scripts: get prints a value alone, list the ids, an
// unknown id names the nearest one and prints nothing, --values keeps a settings file,
// --strict refuses what set otherwise warns about, and the database tool's commands take the
// same options in the same forms through varelle.
#include "HostRun.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using HostTests::Contains;
using HostTests::RunHost;
using HostTests::Strings;
using Json = nlohmann::json;
using TestSupport::ProcessResult;

using HostTests::Describe;

// Runs the host program through RunHost, a new run for each command, and judges it by exit code,
// standard output and standard error. Results go to standard output and complaints to standard
// error, so most tests check both streams, often by whole text, and a stray line on either one
// fails them. Nothing carries over between runs except what a settings file holds. The expected
// values come from the staged sample database for Cortex_M4, so a change to its defaults, ids or
// conditions has to be matched here.
const char* const kNothingSaved = "varelle: nothing saved: use --values FILE or --save FILE\n";

// Each row is one run. The exit code separates a request that cannot be answered (1: an unknown
// id, or one that holds no value) from a command line that is incomplete (2: no ID given).
TEST(HostGet, PrintsTheValueAloneOrRefusesWithNothingOnStandardOutput) {
  struct Case {
    Strings arguments;
    int exitCode;
    std::string out;
    std::string err;  // a part of standard error; "" for none at all
  } cases[] = {
      {{"get", "--isa", "Cortex_M4", "SWOEnable"}, 0, "false\n", ""},
      {{"get", "--isa=Cortex_M4", "SWOBaudRate"}, 0, "2000000\n", ""},
      {{"get", "--isa", "Cortex_M4", "DebugInterface"}, 0, "SWD\n", ""},  // no quotes
      {{"get", "--isa", "Cortex_M4", "SWOBaudrate"}, 1, "", "did you mean 'SWOBaudRate'?"},
      {{"get", "--isa", "Cortex_M4", "NoSuchThingAtAll"}, 1, "", "no property with the id 'NoSuchThingAtAll'\n"},
      {{"get", "--isa", "Cortex_M4", "SWOGroup"}, 1, "", "which holds no value"},
      {{"get", "--isa", "Cortex_M4"}, 2, "", "get needs exactly one ID"},
      // --db alone: every property of the file, as --isa ALL.
      {{"get", "--db", TestSupport::StageBin() + "../propertyDB/PropertiesDB.xml", "SWOBaudRate"}, 0, "2000000\n", ""},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunHost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(c.arguments) << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << Describe(c.arguments);
    // Silence needs its own comparison: a search for an empty part would succeed whatever the host
    // had written.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << Describe(c.arguments);
    } else {
      EXPECT_TRUE(Contains(run.err, c.err)) << Describe(c.arguments) << "\n" << run.err;
    }
  }
}

// Checks list against show --json rather than against a fixed list of ids, so the test survives
// additions to the database as long as both commands walk the tree alike.
TEST(HostList, PrintsTheIdsInTreeOrderAndTheHiddenOnesWithAll) {
  // The order of the JSON listing's entries, read with a work list.
  auto idsOf = [](const Json& set) {
    Strings ids;
    std::vector<const Json*> work;
    // The work list is a stack, so siblings are pushed last to first and come off in document
    // order, each parent before its children. With A holding B and C, followed by D: D and A are
    // pushed, A comes off and pushes C and B, and the result is A, B, C, D.
    for (auto it = set["nodes"].rbegin(); it != set["nodes"].rend(); ++it) work.push_back(&*it);
    while (!work.empty()) {
      // The reference is to the JSON entry, not to the stack's slot, so it stays valid after
      // pop_back and the pushes below.
      const Json& e = *work.back();
      work.pop_back();
      ids.push_back(e["id"]);
      if (e.contains("children")) {
        for (auto it = e["children"].rbegin(); it != e["children"].rend(); ++it) work.push_back(&*it);
      }
    }
    return ids;
  };
  for (const bool all : {false, true}) {
    Strings list{"list", "--isa", "Cortex_M4"}, show{"show", "--isa", "Cortex_M4", "--json"};
    if (all) {
      list.push_back("--all");
      show.push_back("--all");
    }
    const ProcessResult listed = RunHost(list);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    std::string expected;
    // The parsed JSON is a temporary that is gone before the loop body runs; this works because
    // idsOf returns copies of the ids, not references into it.
    for (const std::string& id : idsOf(Json::parse(RunHost(show).out))) expected += id + "\n";
    EXPECT_EQ(listed.out, expected) << Describe(list);
  }
  const ProcessResult shown = RunHost({"list", "--isa", "Cortex_M4"});
  const ProcessResult all = RunHost({"list", "--isa", "Cortex_M4", "--all"});
  // Guards the loop above, which would also pass if --all changed nothing in either command.
  EXPECT_LT(shown.out.size(), all.out.size()) << "the sample database has hidden properties";
}

// One story told in order on a single file: each step relies on what the earlier ones saved, so
// steps cannot be moved or dropped alone.
TEST(HostValues, ASettingsFileIsReadWhenThereAndSetSavesIntoIt) {
  const std::string file = TestSupport::ScratchDir() + "settings.xml";
  std::error_code ec;
  // The error_code form does not throw, and a file that is already absent is no error.
  std::filesystem::remove(file, ec);
  // A file that is not there yet is a new one: get reads the defaults.
  ProcessResult run = RunHost({"get", "--isa", "Cortex_M4", "--values", file, "SWOEnable"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "false\n");
  run = RunHost({"set", "--isa", "Cortex_M4", "--values=" + file, "SWOEnable=true"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(Contains(run.out, "saved")) << run.out;
  // The second set starts from what the first one kept.
  run = RunHost({"set", "--isa", "Cortex_M4", "--values", file, "SWOBaudRate=115200"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // SWOEnable was set only by the first run, so it reads true here only if the second set loaded
  // the file before saving it again.
  for (const auto& [id, value] : {std::pair<std::string, std::string>{"SWOEnable", "true\n"}, {"SWOBaudRate", "115200\n"}}) {
    run = RunHost({"get", "--isa", "Cortex_M4", "--values", file, id});
    EXPECT_EQ(run.out, value) << id << "\n" << run.err;
  }
  run = RunHost({"show", "--isa", "Cortex_M4", "--values", file});
  EXPECT_TRUE(Contains(run.out, "[SWOBaudRate] Numeric = 115200")) << run.out;
  // reset through varelle, in the same dialect, with JSON alone on standard output.
  run = RunHost({"reset", "--isa=Cortex_M4", "--values=" + file, "--json", "SWOBaudRate"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Parsing is itself a check: any text besides the JSON makes parse throw and the test fail.
  const Json reset = Json::parse(run.out);
  EXPECT_EQ(reset["reset"][0]["id"], "SWOBaudRate");
  run = RunHost({"get", "--isa", "Cortex_M4", "--values", file, "SWOBaudRate"});
  EXPECT_EQ(run.out, "2000000\n");
  // The reset named SWOBaudRate alone, so the other saved value must survive it.
  run = RunHost({"get", "--isa", "Cortex_M4", "--values", file, "SWOEnable"});
  EXPECT_EQ(run.out, "true\n");
}

TEST(HostValues, WithoutAFileSetSaysOnceThatNothingIsKept) {
  const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "SWOEnable=true", "InterfaceClockKHz=7"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Two assignments but one notice: the whole text is compared, so a notice per assignment would
  // fail.
  EXPECT_EQ(run.err, kNothingSaved);
}

// Unlike --values, which takes an absent file as a new one, these two options require the file to
// exist, and nothing is shown when it does not.
TEST(HostLoad, AMissingFileSaysWhy) {
  const std::string file = TestSupport::ScratchDir() + "missing.xml";
  for (const char* option : {"--load", "--load-defaults"}) {
    const ProcessResult run = RunHost({"show", "--isa", "Cortex_M4", option, file});
    EXPECT_EQ(run.exitCode, 1) << option;
    EXPECT_EQ(run.err, "varelle: cannot read " + file + ": No such file or directory\n") << option;
    EXPECT_EQ(run.out, "") << option;
  }
}

// Each row is refused for a different reason: a value outside the choices, a read-only property,
// and a disabled one.
TEST(HostStrict, TurnsSetsWarningsIntoRefusals) {
  struct Case {
    std::string assignment;
    std::string reason;
  } cases[] = {
      {"DebugInterface=USB", "\"USB\" is not among the choices"},
      {"HardwareBreakpointUnits=4", "the property is read-only"},
      {"ResetPulseMs=30", "the property is disabled"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "--strict", c.assignment});
    EXPECT_EQ(run.exitCode, 1) << c.assignment;
    EXPECT_TRUE(Contains(run.err, "varelle: " + c.assignment + " refused (--strict): " + c.reason)) << run.err;
    EXPECT_EQ(run.out, "") << c.assignment;
  }
  // What a host may offer passes.
  const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "--strict", "DebugInterface=JTAG"});
  // Without this accepted value, a --strict that refused every assignment would pass the loop
  // above.
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The id given differs from the real one only in the case of one letter (r for R), so this also
// shows that ids are matched case-sensitively and not silently corrected.
TEST(HostUnknownId, EveryCommandNamesTheNearestIdAndPrintsNothing) {
  const Strings commands[] = {
      {"set", "--isa", "Cortex_M4", "SWOBaudrate=5"},
      {"get", "--isa", "Cortex_M4", "SWOBaudrate"},
      {"show", "--isa", "Cortex_M4", "--save-subtree", "SWOBaudrate", TestSupport::ScratchDir() + "sub.xml"},
      {"describe", "--isa", "Cortex_M4", "SWOBaudrate"},
      {"reset", "--isa", "Cortex_M4", "SWOBaudrate"},
  };
  for (const Strings& arguments : commands) {
    const ProcessResult run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 1) << Describe(arguments);
    EXPECT_EQ(run.out, "") << Describe(arguments);
    EXPECT_TRUE(Contains(run.err, "did you mean 'SWOBaudRate'?")) << Describe(arguments) << "\n" << run.err;
  }
}

TEST(HostToolCommands, TakeTheHostsOptionForms) {
  // StageBin ends in a separator, so the relative part can be appended directly.
  const std::string db = TestSupport::StageBin() + "../propertyDB/PropertiesDB.xml";
  ProcessResult run = RunHost({"check", "--isa=Cortex_M4", db});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "[summary]")) << run.err;  // diagnostics go to standard error
  run = RunHost({"describe", "--isa=Cortex_M4", "SWOBaudRate"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "SWOBaudRate: Numeric")) << run.out;
  // No --db is given to describe, so the host has to find this database by itself.
  EXPECT_TRUE(Contains(run.out, "PropertiesDB.xml:")) << run.out;
  EXPECT_TRUE(Contains(run.out, ": enableIf SWOEnable = \"1\"")) << run.out;
}

}  // namespace
