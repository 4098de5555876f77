// The reference host, run as a user runs it: the staged binary on the staged installation.
#include "HostRun.h"
#include "os/Os.h"
#include "support/TestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using HostTests::Contains;

// Carries the exit code and the two output streams of one finished run. The streams stay apart
// because many tests require a text on one of them and its absence from the other.
struct HostRun {
  int status;
  std::string out;     // standard output
  std::string err;     // standard error
};

// A file name of this test process's own, so parallel test processes never share one.
std::string OwnName(const std::string& stem, const std::string& extension) {
  // The process id separates parallel processes and the counter separates calls within one: in
  // process 4711 the first call with "host_bad" and ".xml" gives "host_bad_4711_0.xml", the next
  // one with the same words "host_bad_4711_1.xml".
  static int counter = 0;
  return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + extension;
}

// Runs the staged host with the words of arguments (none holds a space).
HostRun Host(const std::string& arguments) {
  HostTests::Strings words;
  // Extraction splits at whitespace and knows no quoting, so an empty string gives no words and
  // runs the host with no arguments at all. A scratch or database path joined into the string must
  // hold no space either, or it arrives as two arguments.
  std::istringstream in(arguments);
  for (std::string word; in >> word;) words.push_back(word);
  const TestSupport::ProcessResult run = HostTests::RunHost(words);
  return HostRun{run.exitCode, run.out, run.err};
}

// Exit code 2 stands for a command line that is refused, 0 for a request for help or the version,
// also after a command. Only the status is compared, so wording may change without touching this
// table.
TEST(HostUsage, ExitCodes) {
  struct Case {
    const char* arguments;
    int status;
  } cases[] = {
      {"--help", 0},
      {"", 2},
      {"frobnicate", 2},
      {"info extra", 2},
      {"show", 2},                                 // neither --isa nor --generic
      {"show --isa ARM9 --generic", 2},
      {"show --isa ARM9 --bogus", 2},
      {"show --generic --option a=b", 2},          // options need a cached set
      {"set --isa ARM9", 2},                       // nothing to set
      {"show --isa ARM9 --option novalue", 2},
      {"--version", 0},
      {"show --version", 0},
      {"show --help", 0},
      {"--bogus", 2},
      {"info --json", 2},                          // an option of another command
      {"families --isa ARM9", 2},
      {"show --isa", 2},                           // no value
      {"show --generic --json=yes", 2},            // a value for an option that takes none
      {"set --isa ARM9 --save-subtree ConnectionNode", 2},  // no file
      {"show --isa ARM9 stray", 2},
  };
  for (const Case& c : cases) {
    // An expectation, not an assertion, so one wrong row does not hide the rows after it; the
    // message names the command line that failed.
    EXPECT_EQ(Host(c.arguments).status, c.status) << "varelle " << c.arguments;
  }
}

TEST(HostInfo, ReportsTheManagerAndReleasesEverything) {
  HostRun run = Host("info");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "/Varelle;1")) << run.out;
  // Only the end of the printed path is checked, from the last separator to the line break,
  // because the directory of the installation differs from machine to machine.
  EXPECT_TRUE(Contains(run.out, Os::PathSeparator() + Os::ModuleFileName("Varelle") + "\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "database file name:  PropertiesDB.xml")) << run.out;
  EXPECT_TRUE(Contains(run.out, "live objects:        0")) << run.out;
}

TEST(HostShow, PrintsTheSampleTreeForACortexMTarget) {
  HostRun run = Host("show --isa Cortex_M4 --verbose");
  ASSERT_EQ(run.status, 0) << run.err;
  // The set's name core0 is not on the command line: the host supplies it when no name is given.
  EXPECT_TRUE(Contains(run.out, "property set \"core0\" for target ARVENQ")) << run.out;
  // The count is standard error's: standard output holds the listing alone.
  EXPECT_EQ(run.err, "live objects after release: 0\n");
  EXPECT_FALSE(Contains(run.out, "live objects")) << run.out;
}

TEST(HostShow, JsonCarriesTheSameTree) {
  HostRun run = Host("show --isa Cortex_M4 --json");
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match only at the very start, so this is a prefix test: it gives 0
  // when the output begins with this text and npos otherwise.
  EXPECT_EQ(run.out.rfind("{\"format\":1,\"name\":\"core0\",\"target\":\"ARVENQ\"", 0), 0u) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"nodes\":[")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"explicitlySet\":false")) << run.out;
}

TEST(HostShow, MissingDatabaseFailsWithExitOne) {
  HostRun run = Host("show --isa Cortex_M4 --db NoSuchDatabase.xml");
  EXPECT_EQ(run.status, 1);
  // The whole stream is compared, so a second message or a changed system error text fails here.
  EXPECT_EQ(run.err,
            "varelle: cannot read the database file NoSuchDatabase.xml: No such file or directory\n");
  EXPECT_EQ(run.out, "");
}

TEST(HostShow, BrokenDatabasePrintsTheLibraryMessage) {
  const std::string name = OwnName("HostTestBroken", ".xml");
  // The root element is never closed. The file is therefore found and opened but fails in the
  // parser, which is a different path from the missing file above.
  const std::string path =
      TestSupport::WriteFile(TestSupport::StageDatabaseDir() + name, "<PropertiesDB><node id=\"a\"><name>A</name></node>");
  HostRun run = Host("show --isa Cortex_M4 --db " + path);
  std::remove(path.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "Error parsing file:\n")) << run.err;
}

TEST(HostSet, PrintsEventsInOrderAndGoesOnAfterAnIgnoredValue) {
  // In the sample database SWOEnable enables the core clock and the bit rate; before it, the
  // disabled core clock ignores a change.
  HostRun run = Host("set --isa Cortex_M4 CoreClockHz=5 SWOEnable=true InterfaceClockKHz=7");
  // An ignored change is only a warning, so the run still succeeds; a refused value or an unknown
  // id exits with 1.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "varelle: warning: CoreClockHz=5: the property is disabled; the library ignored the "
            "change and keeps 16000000\n"
            "varelle: nothing saved: use --values FILE or --save FILE\n");
  // Each find gives the first place of its event in the output, and comparing the places gives the
  // order: property changed, then value changed, then the dependent property enabled.
  const std::size_t changed = run.out.find("event: property changed SWOEnable");
  const std::size_t value = run.out.find("event: value changed SWOEnable");
  const std::size_t enabled = run.out.find("event: disable status changed CoreClockHz -> enabled");
  // These must be assertions: npos is the largest size_t, so a missing last event would pass the
  // order checks below.
  ASSERT_NE(changed, std::string::npos) << run.out;
  ASSERT_NE(value, std::string::npos) << run.out;
  ASSERT_NE(enabled, std::string::npos) << run.out;
  EXPECT_LT(changed, value);
  EXPECT_LT(value, enabled);
  // This assignment comes after the ignored one, so its new value shows that the host carried on
  // to the end of the list.
  EXPECT_TRUE(Contains(run.out, "Interface Clock (kHz) [InterfaceClockKHz] Numeric = 7")) << run.out;
  EXPECT_TRUE(Contains(run.out, "{explicitly set}")) << run.out;
}

// The order of the assignments decides the outcome. SWOEnable=1 comes first and enables
// CoreClockHz, so 5 is measured against the range and refused; with CoreClockHz=5 first, as in the
// test above, the property is still disabled and the value is merely ignored.
TEST(HostSet, RefusedValueNamesTheCodeAndTheRangeOnStandardErrorAndExitsOne) {
  HostRun run = Host("set --isa Cortex_M4 SWOEnable=1 CoreClockHz=5");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "varelle: CoreClockHz=5 refused: NS_ERROR_FAILURE: out of range 1000..1000000000\n"
            "varelle: nothing saved: use --values FILE or --save FILE\n");
  // No tree after a refusal: standard output holds only the events of what was applied.
  EXPECT_FALSE(Contains(run.out, "refused")) << run.out;
  EXPECT_FALSE(Contains(run.out, "property set")) << run.out;
  EXPECT_TRUE(Contains(run.out, "event: value changed SWOEnable")) << run.out;
}

// The unknown id stands first on purpose: the event of SWOEnable shows that later assignments are
// still applied, while the exit code keeps the failure.
TEST(HostSet, UnknownIdIsReportedAndExitsOne) {
  HostRun run = Host("set --isa Cortex_M4 NoSuchProperty=1 SWOEnable=1");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "no property with the id 'NoSuchProperty'")) << run.err;
  EXPECT_TRUE(Contains(run.out, "event: value changed SWOEnable")) << run.out;
}

TEST(HostTrace, WritesTheLibraryTraceLinesToStandardError) {
  // The assignment is needed to cause a value change, since one of the expected trace lines
  // reports exactly that.
  HostRun run = Host("set --isa Cortex_M4 --trace LogCommunication=true");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "Orvane::Varelle::OnPropertyValueChanged()")) << run.err;
  EXPECT_TRUE(Contains(run.err, "dlopen(")) << run.err;
}

}  // namespace

namespace {

// Saving and loading run in two separate host processes, so the values can pass from one to the
// other only through the file.
TEST(HostSavedValues, SaveThenLoadRestoresTheValuesInAFreshSet) {
  const std::string file = TestSupport::ScratchDir() + OwnName("host_saved", ".xml");
  HostRun saved = Host("set --isa Cortex_M4 LogCommunication=true ConnectTimeoutMs=1234 --save " + file);
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string text = TestSupport::ReadFile(file);
  EXPECT_TRUE(Contains(text, "<property id=\"ConnectTimeoutMs\">")) << text;

  HostRun loaded = Host("show --isa Cortex_M4 --load " + file);
  // Removed before the assertion, which would leave the test at once on failure and the file
  // behind.
  std::remove(file.c_str());
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  // The default 5000 beside 1234 shows that loading changed the value and left the default alone.
  EXPECT_TRUE(Contains(loaded.out, "[ConnectTimeoutMs] Numeric = 1234  default 5000")) << loaded.out;
  EXPECT_TRUE(Contains(loaded.out, "[LogCommunication] Boolean = true  default false  {explicitly set}"))
      << loaded.out;
}

TEST(HostSavedValues, RefusedTextPrintsAMessageAndExitsOne) {
  // The text breaks off with both elements open, so it cannot be read as a complete document.
  const std::string file =
      TestSupport::WriteFile(TestSupport::ScratchDir() + OwnName("host_bad", ".xml"),
                             "<PropertyValues><property id=\"x\">");
  HostRun run = Host("show --isa Cortex_M4 --load " + file);
  std::remove(file.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "were refused")) << run.err;
}

TEST(HostFlash, PartNumberFillsTheFlashProgrammerNode) {
  HostRun run = Host("show --isa Cortex_M4 --option partnum=ARVQ2100F256");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "[FlashProgrammerNode] Node")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Enable Verbose Output [FlashVerboseMode] Boolean = false")) << run.out;
  // The same command without the option is the counter-check: the node comes from the part number
  // and is not in the plain sample tree.
  EXPECT_FALSE(Contains(Host("show --isa Cortex_M4").out, "FlashProgrammerNode"));
}

}  // namespace
