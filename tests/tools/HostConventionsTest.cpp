// The reference host's command-line conventions: options parsed as getopt_long parses them,
// per-command help and the version, refusals and warnings on standard error with the exit
// status they give, JSON alone on standard output and always valid, --db with any path, the
// family mapping, the slow-build line and saves that never cut a file short.
#include "HostRun.h"
#include "shell/FamilyNames.h"
#include "support/LocalText.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

#ifdef _WIN32
#  include "os/WindowsApi.h"
#endif

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using HostTests::Contains;
using HostTests::HostOptions;
using HostTests::RunHost;
using HostTests::Strings;
using Json = nlohmann::json;
using TestSupport::ProcessResult;

using HostTests::Describe;

// The project's version, as the top-level CMakeLists.txt declares it.
std::string ProjectVersion() {
  // The version is cut out of the build file's own text, so the tests need no second copy of it.
  // The key ends with the blank after VERSION, and the version runs from there to the next blank,
  // so a blank has to follow it in CMakeLists.txt. If the key is missing, "?" comes back and the
  // comparisons fail with a readable text.
  const std::string text = TestSupport::ReadFile(std::string(VARELLE_SOURCE_DIR) + "/CMakeLists.txt");
  const std::string key = "project(Varelle VERSION ";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "?";
  const std::size_t start = at + key.size();
  return text.substr(start, text.find(' ', start) - start);
}

// Standard output parsed strictly: anything but one JSON value, or bytes that are not UTF-8,
// fail the test.
Json ParseJson(const ProcessResult& run, const std::string& what) {
  // The parser reports bad input by throwing. Catching it here lets the failure show what was run
  // and the whole output.
  try {
    return Json::parse(run.out);
  } catch (const Json::exception& e) {
    // ADD_FAILURE is used because ASSERT_ macros cannot return from a function with a result. The
    // caller runs on with a null value, and a later value() call on that throws, which GoogleTest
    // counts against the same test.
    ADD_FAILURE() << what << ": standard output is not JSON: " << e.what() << "\n" << run.out;
    return Json();
  }
}

// The entry of the set's JSON with that id, found with a work list.
Json FindEntry(const Json& set, const std::string& id) {
  // The list holds pointers into the caller's set, so nothing is copied until an entry matches.
  // The set must be an object with a "nodes" array, as a const lookup of a missing key is not
  // allowed.
  std::vector<const Json*> work{&set["nodes"]};
  while (!work.empty()) {
    const Json* list = work.back();
    work.pop_back();
    for (const Json& item : *list) {
      // A whole list is compared before the children found in it are searched, so if an id stood
      // both in a list and below one of its earlier entries, the one in the list would be
      // returned. The entry is returned as a copy, so callers may pass a temporary set.
      if (item.value("id", "") == id) return item;
      if (item.contains("children")) work.push_back(&item["children"]);
    }
  }
  // For an unknown id the result is null. Indexing it with ["value"] then yields another null, so
  // a comparison fails with both sides printed.
  return Json();
}

// Counts the direct entries of a folder, a subfolder as one, and throws if the folder does not
// exist. Comparing this count is how the tests find a leftover temporary file without knowing what
// name it would have.
std::size_t EntriesIn(const std::string& dir) {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// ---- Options, help and version ----

TEST(HostCommandLine, VersionIsTheProjectVersion) {
  const std::string line = "varelle " + ProjectVersion() + "\n";
  // The version is given also after a command whose required options are missing: show has neither
  // --isa nor --generic here and still exits with 0.
  for (const Strings& arguments :
       {Strings{"--version"}, Strings{"show", "--version"}, Strings{"families", "--version"}}) {
    const ProcessResult run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 0) << Describe(arguments);
    EXPECT_EQ(run.out, line) << Describe(arguments);
    EXPECT_EQ(run.err, "") << Describe(arguments);
  }
  const ProcessResult info = RunHost({"info"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // rfind with position 0 can match at the first character alone, so it gives 0 when the text
  // starts with the line and npos otherwise. The same idiom tests for a beginning throughout these
  // tests.
  EXPECT_EQ(info.out.rfind("version:             " + ProjectVersion() + "\n", 0), 0u) << info.out;
}

// Help goes to standard output with status 0, and it takes precedence over running the command, as
// the case with a complete --isa ARM9 before --help shows.
TEST(HostCommandLine, EachCommandHasItsOwnHelp) {
  // The start has to stand at the very first byte of the output, while the other text may appear
  // anywhere in it. The rest of the help can be reworded without touching these cases.
  struct Case {
    Strings arguments;
    std::string start;
    std::string mentions;
  } cases[] = {
      {{"--help"}, "usage: varelle <command> [options]\n", "families [NAME...]"},
      {{"-h"}, "usage: varelle <command> [options]\n", "'varelle <command> --help'"},
      {{"show", "--help"}, "usage: varelle show (--isa NAME | --generic) [options]\n", "--db PATH"},
      {{"show", "--isa", "ARM9", "--help"}, "usage: varelle show ", "--save-subtree ID FILE"},
      {{"set", "--help"}, "usage: varelle set (--isa NAME | --generic) [options] ID=VALUE...\n", "read-only"},
      {{"info", "--help"}, "usage: varelle info\n", "live objects"},
      {{"families", "--help"}, "usage: varelle families [--json] [NAME...]\n", "--json"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunHost(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << Describe(c.arguments);
    EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << Describe(c.arguments) << "\n" << run.out;
    EXPECT_TRUE(Contains(run.out, c.mentions)) << Describe(c.arguments) << "\n" << run.out;
    EXPECT_EQ(run.err, "") << Describe(c.arguments);
  }
}

// The same settings are given once with separate values and once joined, and both runs must agree.
// In --option=partnum=ARVQ2100F256 the first equals sign ends the option's name and the rest, with
// its own equals sign, is the value. --save-subtree takes two values: even when the first is
// joined, the second is the next argument. An assignment may stand between options.
TEST(HostCommandLine, AnOptionTakesItsValueAfterAnEqualsSignOrAsTheNextArgument) {
  const std::string dir = TestSupport::ScratchDir();
  const ProcessResult apart = RunHost({"set", "--isa", "Cortex_M4", "--option", "partnum=ARVQ2100F256",
                                       "--name", "core1", "SWOEnable=true", "--save", dir + "apart.xml",
                                       "--save-subtree", "TraceNode", dir + "apart-trace.xml"});
  const ProcessResult joined =
      RunHost({"set", "--isa=Cortex_M4", "--option=partnum=ARVQ2100F256", "--name=core1", "SWOEnable=true",
               "--save=" + dir + "joined.xml", "--save-subtree=TraceNode", dir + "joined-trace.xml"});
  ASSERT_EQ(apart.exitCode, 0) << apart.err;
  ASSERT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_TRUE(Contains(apart.out, "property set \"core1\" for target ARVENQ")) << apart.out;
  EXPECT_TRUE(Contains(apart.out, "[FlashProgrammerNode] Node")) << apart.out;
  // The two runs save to differently named files, so their outputs are compared just up to the
  // first "saved". If that word were missing, find would give npos and the whole outputs would be
  // compared.
  EXPECT_EQ(apart.out.substr(0, apart.out.find("saved")), joined.out.substr(0, joined.out.find("saved")));
  // The files must agree byte for byte, which covers settings that the printed text might not
  // show.
  EXPECT_EQ(TestSupport::ReadFile(dir + "apart.xml"), TestSupport::ReadFile(dir + "joined.xml"));
  EXPECT_TRUE(Contains(TestSupport::ReadFile(dir + "joined-trace.xml"), "SWOEnable"));
}

// Usage errors exit with 2, apart from the 1 of refusals and failed reads or writes. The hint
// names the command's own help once the command is known, and the general help otherwise. An
// unknown option is quoted as typed, --bogus=1 with its value, whereas --json=1 is known and is
// named without the value.
TEST(HostCommandLine, UnknownOptionsAreUsageErrorsOnStandardError) {
  struct Case {
    Strings arguments;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "varelle: unknown option '--bogus'\n(see varelle --help)\n"},
      {{"show", "--isa", "ARM9", "--bogus"},
       "varelle: unknown option '--bogus' for show\n(see varelle show --help)\n"},
      {{"show", "--isa", "ARM9", "--bogus=1"},
       "varelle: unknown option '--bogus=1' for show\n(see varelle show --help)\n"},
      {{"show", "-x", "--generic"}, "varelle: unknown option '-x' for show\n(see varelle show --help)\n"},
      {{"info", "--all"}, "varelle: unknown option '--all' for info\n(see varelle info --help)\n"},
      {{"show", "--isa"}, "varelle: option '--isa' needs a value\n(see varelle show --help)\n"},
      {{"show", "--generic", "--json=1"},
       "varelle: option '--json' takes no value\n(see varelle show --help)\n"},
      {{"frobnicate"}, "varelle: unknown command 'frobnicate'\n(see varelle --help)\n"},
  };
  // Standard error is compared whole, so a second message or a changed line end fails as well, and
  // standard output has to stay empty.
  for (const Case& c : cases) {
    const ProcessResult run = RunHost(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << Describe(c.arguments);
    EXPECT_EQ(run.err, c.message) << Describe(c.arguments);
    EXPECT_EQ(run.out, "") << Describe(c.arguments);
  }
}

// ---- Refusals, warnings and JSON ----

TEST(HostJson, StandardOutputHoldsOnlyJsonWhateverStandardErrorSays) {
  struct Case {
    Strings arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"show", "--isa", "Cortex_M4", "--json"}, 0, ""},
      {{"show", "--generic", "--json", "--all"}, 0, ""},
      {{"set", "--isa", "Cortex_M4", "--json", "DebugInterface=USB"},
       0,
       "varelle: warning: DebugInterface=USB: \"USB\" is not among the choices (SWD, JTAG, cJTAG); the "
       "library took "
       "it all the same\n"
       "varelle: nothing saved: use --values FILE or --save FILE\n"},
      {{"families", "--json"}, 0, ""},
      {{"families", "--json", "Cortex_M4"}, 0, ""},
  };
  // A warning does not change the exit status: the set case writes two lines to standard error and
  // still gives 0 and complete JSON.
  for (const Case& c : cases) {
    const ProcessResult run = RunHost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(c.arguments);
    EXPECT_EQ(run.err, c.err) << Describe(c.arguments);
    const Json json = ParseJson(run, Describe(c.arguments));
    // The fallback of 0 stands for a missing "format", so output without that key fails here in
    // the same way as output with a wrong number.
    EXPECT_EQ(json.value("format", 0), 1) << Describe(c.arguments);
  }
  // A refusal leaves standard output empty, JSON or not.
  const ProcessResult refused =
      RunHost({"set", "--isa", "Cortex_M4", "--json", "InterfaceClockKHz=99999", "DebugInterface=USB"});
  // 99999 is above the upper limit of 50000 that the JSON below reports for InterfaceClockKHz, so
  // the run ends with 1. DebugInterface=USB beside it would by itself draw just a warning, but one
  // refused assignment is enough to withhold the whole output.
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  const ProcessResult set = RunHost({"set", "--isa", "Cortex_M4", "--json", "DebugInterface=USB"});
  const Json json = ParseJson(set, "set --json");
  EXPECT_EQ(json["target"], "ARVENQ");
  // Values are compared with their JSON types: numbers and booleans have to arrive as such, not as
  // the strings "4000" or "false". The clock was not assigned in this run, so it shows its value
  // from the database.
  EXPECT_EQ(FindEntry(json, "InterfaceClockKHz")["value"], 4000);
  EXPECT_EQ(FindEntry(json, "InterfaceClockKHz")["upper"], 50000);
  EXPECT_EQ(FindEntry(json, "DebugInterface")["value"], "USB");
  // The default stays beside the changed value, so a reader of the JSON can tell that USB was set.
  EXPECT_EQ(FindEntry(json, "DebugInterface")["default"], "SWD");
  EXPECT_EQ(FindEntry(json, "SWOEnable")["value"], false);
  ASSERT_TRUE(json["events"].is_array());
  // at(0) throws on an empty array, where a const [0] would read past its end. The changed
  // property's event has to be the first one.
  EXPECT_EQ(json["events"].at(0), (Json{{"event", "property changed"}, {"id", "DebugInterface"}}));
}

TEST(HostJson, BytesThatAreNotUtf8AreReplacedAndTheOutputStaysValid) {
  // 0xFF cannot occur in UTF-8 at all, and 0xC3 announces a second byte that the following
  // parenthesis cannot be. Both kinds of invalid input are thus covered, a stray byte and a broken
  // sequence.
  const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "--json", "InitScriptPath=a\xff\xc3(b"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json json = ParseJson(run, "set --json with invalid UTF-8");
  const std::string value = FindEntry(json, "InitScriptPath").value("value", "");
#ifdef _WIN32
  // The ANSI code page (Windows-1252) reads both bytes: y with diaeresis and A with tilde.
  EXPECT_EQ(value, "a\xC3\xBF\xC3\x83(b");
#else
  EXPECT_EQ(value.front(), 'a');
  EXPECT_EQ(value.back(), 'b');
  // What is fixed is that the letters at both ends survive and that a replacement character stands
  // in the text. How many of them replace the two bytes is left open.
  EXPECT_TRUE(Contains(value, "\xEF\xBF\xBD")) << value;  // U+FFFD
  EXPECT_FALSE(Contains(value, "\xff"));
#endif
}

// Each case checks the warning against the value really kept. USB and the read-only 4 are shown
// afterwards, so the library took them, while ResetPulseMs still shows 20 after an attempt to set
// 30.
TEST(HostSet, WarnsAboutChangesTheLibraryTakesOrIgnoresSilently) {
  struct Case {
    std::string assignment;
    std::string shown;    // the property's line after the change
    std::string warning;  // the whole of standard error
  } cases[] = {
      {"DebugInterface=USB", "[DebugInterface] ChoiceList = \"USB\"",
       "varelle: warning: DebugInterface=USB: \"USB\" is not among the choices (SWD, JTAG, cJTAG); the "
       "library "
       "took it all the same\n"},
      {"HardwareBreakpointUnits=4", "[HardwareBreakpointUnits] Numeric = 4",
       "varelle: warning: HardwareBreakpointUnits=4: the property is read-only; the library took the change "
       "all "
       "the same\n"},
      {"ResetPulseMs=30", "[ResetPulseMs] Numeric = 20",
       "varelle: warning: ResetPulseMs=30: the property is disabled; the library ignored the change and "
       "keeps 20\n"},
      {"SemihostingLogFile=x.log", "[SemihostingLogFile] String = \"semihosting.log\"",
       "varelle: warning: SemihostingLogFile=x.log: the property is disabled; the library ignored the change "
       "and "
       "keeps \"semihosting.log\"\n"},
      // What a host may offer draws nothing: a choice, a value of a StringList's free text, a
      // disabled property given the value it has.
      {"DebugInterface=JTAG", "[DebugInterface] ChoiceList = \"JTAG\"", ""},
      {"StartupSymbol=app_main", "[StartupSymbol] StringList = \"app_main\"", ""},
      {"ResetPulseMs=20", "[ResetPulseMs] Numeric = 20", ""},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "--all", c.assignment});
    EXPECT_EQ(run.exitCode, 0) << c.assignment;
    // No case gives --values or --save, so the "nothing saved" line ends standard error every
    // time. A case with an empty warning therefore demands that this line stands alone.
    EXPECT_EQ(run.err, c.warning + "varelle: nothing saved: use --values FILE or --save FILE\n") << c.assignment;
    EXPECT_TRUE(Contains(run.out, c.shown)) << c.assignment << "\n" << run.out;
  }
}

// ---- --db with any path ----

// A database folder of the test's own: copies of the staged installation's database files,
// with the per-part file's boot-sector setting renamed so that a set shows which copy it read.
class HostDatabasePath : public ::testing::Test {
protected:
  // Builds the folders that Run and the tests use. "elsewhere" stays empty and serves as a working
  // directory from which the database is reached through "..".
  void SetUp() override {
    scratch_ = TestSupport::ScratchDir();
    folder_ = scratch_ + "mydb/";
    fs::create_directories(folder_);
    fs::create_directories(scratch_ + "elsewhere");
    // The assignment inside the call sets temp_ and creates the folder in one step. It has to be
    // empty when the host starts, since the tests expect no entries in it afterwards.
    fs::create_directories(temp_ = scratch_ + "tmp/");
    for (const fs::directory_entry& e : fs::directory_iterator(TestSupport::StageDatabaseDir())) {
      // copy_file throws if the target exists or the source is a folder, so this relies on a fresh
      // target folder and on a database directory without subfolders.
      fs::copy_file(e.path(), folder_ + e.path().filename().string());
    }
    const std::string part = folder_ + "ARVQ2100_FlashProperties.xml";
    std::string text = TestSupport::ReadFile(part);
    // The old label is the beginning of the new one: "Keep the Boot Sector (first 8 KB)" becomes
    // "Keep the Boot Sector Beside (first 8 KB)". To tell the copies apart a test must look for
    // the text with "Beside"; the shorter text is found in both.
    const std::string from = "Keep the Boot Sector", to = "Keep the Boot Sector Beside";
    // Without this check a changed label in the database would make replace throw at npos. A fatal
    // failure in SetUp also keeps the test body from running on a half-prepared folder.
    ASSERT_NE(text.find(from), std::string::npos);
    TestSupport::WriteFile(part, text.replace(text.find(from), from.size(), to));
  }

  // Runs the host in the given working directory, against which the relative --db and --save paths
  // of the tests are resolved. Tests of this fixture should use this rather than RunHost, as their
  // checks of temp_ mean something only if the host was pointed to it.
  ProcessResult Run(const Strings& arguments, const std::string& directory) const {
    HostOptions options;
    options.directory = directory;
    // A folder of the test's own for temporary files ($TMPDIR, on Windows what GetTempPath
    // reads): the host reads a database anywhere in place and writes nothing there.
    options.env = {{"TMPDIR", temp_}, {"TMP", temp_}, {"TEMP", temp_}};
    return RunHost(arguments, options);
  }

  // All three are set by SetUp and read by Run and the tests. folder_ and temp_ end in a slash, so
  // file names are appended directly.
  std::string scratch_, folder_, temp_;
};

// Finding the label with "Beside" proves two things at once: the given database was read, and the
// per-part file was taken from the same folder and not from the installation.
TEST_F(HostDatabasePath, ARelativeOrAbsolutePathReadsTheFileAndThePerPartFileBesideIt) {
  // Each case pairs a working directory with a spelling of the path. Starting in "/" shows that
  // the absolute path does not lean on the working directory. The option is a list, because the
  // joined form is one argument and the separate form two.
  struct Case {
    std::string directory;
    Strings db;
  } cases[] = {
      {scratch_, {"--db", "mydb/PropertiesDB.xml"}},
      {scratch_ + "elsewhere", {"--db", "../mydb/PropertiesDB.xml"}},
      {"/", {"--db", folder_ + "PropertiesDB.xml"}},
      {scratch_, {"--db=./mydb/PropertiesDB.xml"}},
  };
  for (const Case& c : cases) {
    Strings arguments{"show", "--isa", "Cortex_M4", "--verbose", "--option", "partnum=ARVQ2100F256"};
    arguments.insert(arguments.end(), c.db.begin(), c.db.end());
    const ProcessResult run = Run(arguments, c.directory);
    EXPECT_EQ(run.exitCode, 0) << Describe(arguments) << "\n" << run.err;
    EXPECT_TRUE(Contains(run.out, "Keep the Boot Sector Beside (first 8 KB) Unchanged [FlashKeepBootSector]"))
        << Describe(arguments) << "\n"
        << run.out;
    // With --verbose the count of live objects is the one line expected on standard error. It has
    // to be 0, so a library object left unreleased fails this test too.
    EXPECT_EQ(run.err, "live objects after release: 0\n") << Describe(arguments);
    EXPECT_EQ(EntriesIn(temp_), 0u) << "the host wrote into the folder for temporary files";
  }
}

#ifdef _WIN32
// Another process reading the installation's schema holds it open as the XML parser does,
// sharing it for reading only. A database elsewhere is read with the installation's schema
// in place: nothing of the installation is linked, copied or removed around the run.
TEST_F(HostDatabasePath, ADatabaseElsewhereIsReadWhileAnotherProcessReadsTheSchemas) {
  const std::string schema = TestSupport::StageSchemasDir() + "PropertiesDB.xsd";
  // FILE_SHARE_READ without write or delete sharing makes Windows refuse to write, rename or
  // delete the schema while this handle is open. A run that tried to move or replace it would hit
  // a sharing violation.
  HANDLE reader = ::CreateFileA(schema.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << schema;
  // The handle stays open for the whole run and is closed before the checks, so a failed check
  // cannot leave it open.
  const ProcessResult run = Run({"show", "--isa", "Cortex_M4", "--db", "mydb/PropertiesDB.xml"}, scratch_);
  ::CloseHandle(reader);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(EntriesIn(temp_), 0u) << "the host wrote into the folder for temporary files";
}
#endif

// The library's refusal of a broken database names the file the user gave, not a copy.
TEST_F(HostDatabasePath, ABrokenDatabaseIsRefusedNamingThePathGiven) {
  // The property is declared Numeric but has the default "ten", so the file is well-formed XML
  // with content the library has to reject.
  TestSupport::WriteFile(folder_ + "Broken.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertiesDB>\n"
                         "<property id=\"Broken\"><name>b</name><valueType>Numeric</valueType>"
                         "<defaultValue>ten</defaultValue><target>arvenq</target></property>\n"
                         "</PropertiesDB>\n");
  const ProcessResult run = Run({"show", "--isa", "Cortex_M4", "--db", "mydb/Broken.xml"}, scratch_);
  EXPECT_EQ(run.exitCode, 1);
  // The path is expected in the relative form in which it was given.
  EXPECT_TRUE(Contains(run.err, "mydb/Broken.xml")) << run.err;
  EXPECT_TRUE(Contains(run.err, "varelle: the library could not build the property set")) << run.err;
  EXPECT_EQ(EntriesIn(temp_), 0u);
}

TEST_F(HostDatabasePath, AnotherFileNameIsReadFromItsFolderAndSavedValuesStayWhereTheyAre) {
  // This database stands alone: its one property and node occur in no installed file, so finding
  // MineFlag in the output proves which file was read.
  TestSupport::WriteFile(folder_ + "Mine.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertiesDB>\n"
                         "<node id=\"MineNode\"><name>Mine</name><children><child>MineFlag</child>"
                         "</children></node>\n<property id=\"MineFlag\"><name>Mine Flag</name>"
                         "<valueType>Boolean</valueType><target>arvenq</target>"
                         "<defaultValue>0</defaultValue></property>\n</PropertiesDB>\n");
  // --save names a bare file while the database lies in mydb. The values must land in the working
  // directory, scratch_, which is where they are read back from below, and not beside the
  // database.
  const ProcessResult run =
      Run({"set", "--isa", "Cortex_M4", "--db", "mydb/Mine.xml", "MineFlag=true", "--save", "values.xml"},
          scratch_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Mine Flag [MineFlag] Boolean = true")) << run.out;
  EXPECT_TRUE(Contains(TestSupport::ReadFile(scratch_ + "values.xml"), "MineFlag"));
  EXPECT_EQ(EntriesIn(temp_), 0u);
}

// A bare file name is looked for in the working directory first, then, as --db always took
// it, in the installation's database directory.
TEST_F(HostDatabasePath, ABareNameIsTheWorkingDirectorysFileOrElseTheInstallations) {
  // folder_ holds a PropertiesDB.xml of its own, so that copy is read. scratch_ has none directly
  // in it, so the search goes on to the installation. In the last case the working directory is
  // the installation's database directory itself.
  struct Case {
    std::string directory;
    bool beside;  // the test's copy is read, not the installation's
  } cases[] = {
      {folder_, true},
      {scratch_, false},
      {TestSupport::StageDatabaseDir(), false},
  };
  for (const Case& c : cases) {
    const ProcessResult run =
        Run({"show", "--isa", "Cortex_M4", "--option", "partnum=ARVQ2100F256", "--db", "PropertiesDB.xml"},
            c.directory);
    ASSERT_EQ(run.exitCode, 0) << c.directory << "\n" << run.err;
    EXPECT_EQ(Contains(run.out, "Keep the Boot Sector Beside"), c.beside) << c.directory << "\n" << run.out;
    // The per-part setting must appear whichever copy is read. Without this check, a missing
    // "Beside" could also mean that no per-part file was read at all.
    EXPECT_TRUE(Contains(run.out, "[FlashKeepBootSector]")) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// These are failures to read, with status 1, not usage errors: the option has a value, even if
// that value is empty. The message repeats the path as typed, so the empty path leaves nothing
// between "file" and the colon.
TEST_F(HostDatabasePath, APathThatNamesNoReadableFileIsAClearFailure) {
  struct Case {
    std::string db;
    std::string message;
  } cases[] = {
      {"mydb/Missing.xml",
       "varelle: cannot read the database file mydb/Missing.xml: No such file or directory\n"},
      {"mydb", "varelle: the database file mydb is not a regular file\n"},
#ifdef _WIN32
      // Windows tells a file used as a folder from a missing one no more than by "not found".
      {"mydb/PropertiesDB.xml/x",
       "varelle: cannot read the database file mydb/PropertiesDB.xml/x: No such file or directory\n"},
#else
      {"mydb/PropertiesDB.xml/x",
       "varelle: cannot read the database file mydb/PropertiesDB.xml/x: Not a directory\n"},
#endif
      {"", "varelle: cannot read the database file : No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = Run({"show", "--isa", "Cortex_M4", "--db", c.db}, scratch_);
    EXPECT_EQ(run.exitCode, 1) << c.db;
    EXPECT_EQ(run.err, c.message) << c.db;
    EXPECT_EQ(run.out, "") << c.db;
  }
  EXPECT_EQ(EntriesIn(temp_), 0u);
}

// ---- Families ----

TEST(HostFamilies, ListsTheLibrarysRulesWithTheFamiliesTheMappingGives) {
  const ProcessResult run = RunHost({"families", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json json = ParseJson(run, "families --json");
  ASSERT_TRUE(json["rules"].is_array() && !json["rules"].empty()) << run.out;
  // Incremented before each comparison, so the orders must run 1, 2, 3 and on without a gap or
  // repetition, in the sequence in which the rules are listed.
  int order = 0;
  for (const Json& rule : json["rules"]) {
    EXPECT_EQ(rule["order"], ++order);
    const std::string pattern = rule["pattern"];
    // Each rule's own pattern is a name that reaches it.
    if (rule["family"].is_null()) {
      // A null family marks a rule that settles nothing by itself but passes the name on to the
      // second list, which is checked below.
      EXPECT_EQ(rule["then"], "cortexRules") << pattern;
    } else {
      // NormaliseIsaName is called here directly and compared with what the host printed. This
      // also catches an earlier rule that takes the name first and gives another family.
      EXPECT_EQ(Orvane::NormaliseIsaName(pattern), rule["family"].get<std::string>()) << pattern;
    }
  }
  ASSERT_FALSE(json["cortexRules"].empty());
  for (const Json& rule : json["cortexRules"]) {
    // The patterns of the second list cover what follows the word CORTEX, so the prefix is put
    // back to make a full name.
    const std::string name = "CORTEX" + rule["pattern"].get<std::string>();
    EXPECT_EQ(Orvane::NormaliseIsaName(name), rule["family"].get<std::string>()) << name;
  }
  const ProcessResult text = RunHost({"families"});
  ASSERT_EQ(text.exitCode, 0);
  // This fixes the place of the ARM9 rule in the printed list. A rule added before it moves the
  // number and needs a change here.
  EXPECT_TRUE(Contains(text.out, " 11  equals ARM9 ")) << text.out;
  EXPECT_TRUE(Contains(text.out, "no rule matches")) << text.out;

  const ProcessResult names = RunHost({"families", "Cortex_M4", "arm9", "Xyra5"});
  ASSERT_EQ(names.exitCode, 0);
  // The answers keep the order of the arguments and repeat each name as typed. arm9 in lower case
  // still finds its family, and Xyra5 comes back in upper case.
  EXPECT_EQ(names.out, "Cortex_M4 gives ARVENQ\narm9 gives ARVENC\nXyra5 gives XYRA5\n");
}

TEST_F(HostDatabasePath, AnIsaThatMapsToNoFamilyOfTheDatabaseDrawsAWarning) {
  // The two properties name arvenq and ARVENC, and ARVENB stands on the node alone. That makes
  // ARM7, which maps to ARVENB, the isa without a matching property.
  TestSupport::WriteFile(folder_ + "Two.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertiesDB>\n"
                         "<node id=\"N\"><name>N</name><children><child>A</child><child>C</child>"
                         "</children><target>ARVENB</target></node>\n"
                         "<property id=\"A\"><name>A</name><valueType>Boolean</valueType>"
                         "<target>arvenq</target><defaultValue>0</defaultValue></property>\n"
                         "<property id=\"C\"><name>C</name><valueType>Boolean</valueType>"
                         "<target>ARVENC</target><defaultValue>0</defaultValue></property>\n"
                         "</PropertiesDB>\n");
  // The expected text shows how the host words it: the database by file name without its folder,
  // and the families in upper case and in alphabetical order, although the file has arvenq first
  // and in lower case.
  const std::string arm7 =
      "varelle: warning: --isa ARM7 maps to the family ARVENB, which no property of Two.xml names (it names "
      "ARVENC, ARVENQ); see varelle families\n";
  // The warning goes to standard error with --json as well. The isa "all" and --generic name no
  // single family, so they draw none.
  struct Case {
    Strings arguments;
    std::string err;
  } cases[] = {
      {{"show", "--isa", "ARM9", "--db", "mydb/Two.xml"}, ""},
      {{"show", "--isa", "Cortex_M4", "--db", "mydb/Two.xml"}, ""},  // named in lower case
      {{"show", "--isa", "ARM7", "--db", "mydb/Two.xml"}, arm7},     // a node's target is not read
      {{"show", "--isa", "ARM7", "--db", "mydb/Two.xml", "--json"}, arm7},
      {{"show", "--isa", "all", "--db", "mydb/Two.xml"}, ""},
      {{"show", "--generic"}, ""},
      {{"show", "--isa", "Cortex_M4"}, ""},
  };
  for (const Case& c : cases) {
    const ProcessResult run = Run(c.arguments, scratch_);
    // The mapping warning is advice: the set is still shown and the status stays 0.
    EXPECT_EQ(run.exitCode, 0) << Describe(c.arguments);
    EXPECT_EQ(run.err, c.err) << Describe(c.arguments);
  }
  // No --db is given, so the warning speaks of the installation's PropertiesDB.xml. The check ends
  // before the list of families, so a family added there does not break it.
  const ProcessResult sample = Run({"show", "--isa", "Xyra5", "--uncached"}, scratch_);
  EXPECT_EQ(sample.exitCode, 0);
  EXPECT_TRUE(Contains(sample.err,
                       "varelle: warning: --isa Xyra5 maps to the family XYRA5, which no property of "
                       "PropertiesDB.xml names (it names "))
      << sample.err;
}

// ---- Progress ----

TEST(HostProgress, ABuildOverTheThresholdSaysHowLongItTook) {
  // Runs a show with the threshold passed as text through the environment, so that a value that is
  // no number can be tried too. The extra arguments go after the common ones.
  auto run = [](const std::string& threshold, const Strings& extra = {}) {
    HostOptions options;
    options.env = {{"VARELLE_SLOW_BUILD_SECONDS", threshold}};
    Strings arguments{"show", "--isa", "Cortex_M4"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunHost(arguments, options);
  };
  const std::string line = "varelle: building the property set from PropertiesDB.xml took ";
  // A threshold of 0 makes any build count as slow, so the test does not depend on the speed of
  // the machine.
  const ProcessResult slow = run("0");
  ASSERT_EQ(slow.exitCode, 0) << slow.err;
  // This check is fatal because the next one counts back from the end of the text: on an empty
  // text, size() - 3 would wrap round and substr would throw.
  ASSERT_EQ(slow.err.rfind(line, 0), 0u) << slow.err;
  // The time itself differs from run to run, so just the text before it and the unit after it are
  // fixed.
  EXPECT_EQ(slow.err.substr(slow.err.size() - 3), " s\n") << slow.err;
  // If the first line break is also the last character, the text is exactly one line.
  EXPECT_EQ(slow.err.find('\n'), slow.err.size() - 1) << "one line";

  const ProcessResult json = run("0", {"--json"});
  EXPECT_EQ(json.err.rfind(line, 0), 0u) << json.err;
  EXPECT_EQ(ParseJson(json, "show --json").value("format", 0), 1);

  // No build comes near this threshold, so the line must be absent altogether.
  EXPECT_EQ(run("100000").err, "");
  EXPECT_TRUE(Contains(run("soon").err, "varelle: warning: VARELLE_SLOW_BUILD_SECONDS=soon is not a number"));
}

// ---- Saving ----

TEST(HostSave, TheFileIsReplacedWholeWithItsPermissionsAndLinksKept) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions and links: on Windows a file has attributes instead (checked by "
                  "HostSave.TheFileIsReplacedWholeWithItsAttributesKept), and making a link needs a "
                  "privilege a user seldom has";
#else
  const std::string dir = TestSupport::ScratchDir() + "save/";
  fs::create_directories(dir);
  const std::string file = TestSupport::WriteFile(dir + "values.xml", "old values\n");
  // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
  // replacement created without copying the old mode would be noticed.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // The link's target is relative and is resolved from the link's own folder, so it names the
  // values.xml beside it.
  fs::create_symlink("values.xml", dir + "link.xml");
  // The first round saves to the file by its name, the second through the link. Both have to
  // change the same file, which is why it is the file that is read each time.
  for (const std::string& target : {file, dir + "link.xml"}) {
    const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save", target});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(TestSupport::ReadFile(file), "<property id=\"SWOEnable\">")) << target;
    // The word struct is needed, because stat is also the name of the function called on the next
    // line.
    struct ::stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the bits for the file type and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u) << target;
    // Renaming a new file onto the link's path would turn the link into a plain file. This check
    // shows that the save went to the file behind it.
    EXPECT_TRUE(fs::is_symlink(dir + "link.xml")) << target;
    EXPECT_EQ(EntriesIn(dir), 2u) << "a temporary file is left behind";
    // The old text is put back so that the second round cannot pass on what the first one saved.
    TestSupport::WriteFile(file, "old values\n");
  }
#endif
}

TEST(HostSave, AFailedWriteLeavesTheOldFileWholeAndExitsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX only; on Windows a file in use makes the "
                  "save fail (HostSave.AFileInUseIsLeftWholeAndTheSaveFails)";
#else
  const std::string dir = TestSupport::ScratchDir() + "save/";
  const std::string old = "<PropertyValues>the values saved before</PropertyValues>\n";
  const std::string file = TestSupport::WriteFile(dir + "values.xml", old);
  // Files may not grow past 512 bytes (writes past it fail with EFBIG); the saved text is
  // longer, with a value of 2000 characters.
  HostOptions options;
  // The status 98 sets a shell that cannot apply the limit apart from the host's own 1. Ignoring
  // XFSZ matters because the signal would otherwise kill the host at the limit; an ignored signal
  // stays ignored in the started program, whose write then returns an error it can report.
  options.shellSetup = "ulimit -f 1 || exit 98; trap '' XFSZ;";
  // The limit holds for each regular file the host writes, so standard output sent to a file could
  // reach it too. A device is not subject to it.
  options.stdoutPath = "/dev/null";
  const ProcessResult run = RunHost(
      {"set", "--isa", "Cortex_M4", "InitScriptPath=" + std::string(2000, 'x'), "--save", file}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "varelle: cannot write " + file + ": File too large\n");
  // The write fails partway through the new text, so the old text can survive whole only if the
  // new one was not written over it directly.
  EXPECT_EQ(TestSupport::ReadFile(file), old);
  EXPECT_EQ(EntriesIn(dir), 1u) << "the temporary file is left behind";
#endif
}

// A file that is read-only for the user (mode 0444 on POSIX, as root too; the read-only
// attribute on Windows) is refused by every command that saves, naming the file and --force;
// with --force it is replaced and stays read-only.
TEST(HostSave, AReadOnlyFileIsRefusedUnlessForcedAndStaysReadOnly) {
  const std::string dir = TestSupport::ScratchDir() + "readonly/";
  fs::create_directories(dir);
  const std::string file = dir + "values.xml";
  // The three helpers hold file by reference and hide the platform's way of marking it: an
  // attribute on Windows, the mode bits elsewhere.
  const auto makeReadOnly = [&file] {
#ifdef _WIN32
    return ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
#else
    return ::chmod(file.c_str(), 0444) == 0;
#endif
  };
  const auto isReadOnly = [&file] {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesA(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct ::stat status;
    // The mode must be exactly 0444, so a replacement with any additional bit fails. A file that
    // is missing or cannot be queried counts as not read-only.
    return ::stat(file.c_str(), &status) == 0 && (status.st_mode & 07777) == 0444;
#endif
  };
  // The result is not checked on purpose of use: in the first round the file does not exist yet,
  // and the call then simply has no effect.
  const auto makeWritable = [&file] {
#ifdef _WIN32
    ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    ::chmod(file.c_str(), 0644);
#endif
  };
  struct Case {
    Strings arguments;
    std::string prefix;  // of the refusal's message
  };
  // The two commands word the start of the refusal differently, so the prefix is part of the case.
  // The reset case loads saved.xml, which has to be written before the loop runs.
  const std::vector<Case> cases = {
      {{"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save", file}, "varelle: "},
      {{"reset", "--isa", "Cortex_M4", "--load", dir + "saved.xml", "--save", file, "SWOBaudRate"},
       "varelle reset: "},
  };
  // saved.xml gets two values so that the reset of SWOBaudRate still leaves SWOEnable to be saved.
  // That lets the check after --force look for the same property for both commands.
  ASSERT_EQ(RunHost({"set", "--isa", "Cortex_M4", "SWOEnable=true", "SWOBaudRate=1000000", "--save",
                     dir + "saved.xml"})
                .exitCode,
            0);
  const std::string old = "<PropertyValues>the values saved before</PropertyValues>\n";
  for (const Case& c : cases) {
    // The order matters: the round before leaves the file read-only, so it is first made writable,
    // then given the old text again, and marked read-only last.
    makeWritable();
    TestSupport::WriteFile(file, old);
    ASSERT_TRUE(makeReadOnly());
    const ProcessResult refused = RunHost(c.arguments);
    EXPECT_EQ(refused.exitCode, 1) << Describe(c.arguments);
    const std::string start = c.prefix + "cannot write " + file + ": it is read-only (";
    EXPECT_EQ(refused.err.rfind(start, 0), 0u) << refused.err;
    // The words in the brackets are not fixed here; just the beginning and the end of the message
    // are compared.
    const std::string end = "); --force replaces it\n";
    // The size is tested first, since subtracting the longer length from a shorter text would wrap
    // round and make compare throw.
    EXPECT_TRUE(refused.err.size() > end.size() &&
                refused.err.compare(refused.err.size() - end.size(), end.size(), end) == 0)
        << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "one line: " << refused.err;
    EXPECT_EQ(TestSupport::ReadFile(file), old);

    Strings forced = c.arguments;
    // The first argument is the command, so --force goes in directly behind it.
    forced.insert(forced.begin() + 1, "--force");
    const ProcessResult replaced = RunHost(forced);
    EXPECT_EQ(replaced.exitCode, 0) << Describe(forced) << ": " << replaced.err;
    EXPECT_TRUE(Contains(TestSupport::ReadFile(file), "<property id=\"SWOEnable\">")) << Describe(forced);
    // Forcing replaces the content and nothing more: the next save without --force would be
    // refused again.
    EXPECT_TRUE(isReadOnly()) << Describe(forced);
    // The two entries are values.xml and the saved.xml made above.
    EXPECT_EQ(EntriesIn(dir), 2u) << "a temporary file is left behind";
  }
  // Windows refuses to delete a read-only file, so the file is left writable for whoever clears
  // the scratch folder.
  makeWritable();
}

#ifndef _WIN32
// Another user's link in a sticky folder all may write to, such as /tmp, is not followed: the
// file it names keeps its text. Built as root, with the link given to another user.
TEST(HostSave, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string dir = TestSupport::ScratchDir();
  const std::string precious = TestSupport::WriteFile(dir + "precious.txt", "precious\n");
  const std::string shared = dir + "shared/";
  fs::create_directories(shared);
  // 01777 is the mode of /tmp: all may create entries, and the sticky bit lets just the owner of
  // an entry, the folder's owner or root remove it.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string link = shared + "values.xml";
  fs::create_symlink(precious, link);
  // lchown changes the owner of the link itself. chown would follow it and give precious.txt away
  // instead, leaving a link that still belongs to root.
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  // --force is given to show that it overrides the read-only refusal and not this one. Running as
  // root, the host would be allowed by the system to write the file, so the refusal has to be its
  // own decision.
  const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "SWOEnable=true", "--force", "--save", link});
  EXPECT_EQ(run.exitCode, 1);
  // The link's path appears twice, first as the file to be saved and then as the link that was
  // refused; here they are the same.
  EXPECT_EQ(run.err, "varelle: cannot write " + link + ": the link " + link +
                         " belongs to user 65534 in a sticky folder all may write to, and is not followed\n");
  EXPECT_EQ(TestSupport::ReadFile(precious), "precious\n");
  // The one entry is the link itself, so it was neither removed nor joined by another file.
  EXPECT_EQ(EntriesIn(shared), 1u) << "a temporary file is left behind";
}
#endif

#ifdef _WIN32
// Windows: the new file keeps the old one's attributes (hidden here), and a new file is plain.
TEST(HostSave, TheFileIsReplacedWholeWithItsAttributesKept) {
  const std::string dir = TestSupport::ScratchDir() + "save/";
  const std::string file = TestSupport::WriteFile(dir + "values.xml", "old values\n");
  ASSERT_TRUE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  const std::string fresh = dir + "fresh.xml";
  // One target exists and is hidden, the other does not exist yet, so both replacing and creating
  // are covered.
  for (const std::string& target : {file, fresh}) {
    const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save", target});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(TestSupport::ReadFile(target), "<property id=\"SWOEnable\">")) << target;
  }
  const DWORD kept = ::GetFileAttributesA(file.c_str());
  ASSERT_NE(kept, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(kept & FILE_ATTRIBUTE_HIDDEN, 0u) << std::hex << kept;
  // Other attributes, such as the archive bit that Windows sets by itself, are left out of the
  // comparison. If the file were missing, the call would return a value with all bits set and the
  // check would fail.
  EXPECT_EQ(::GetFileAttributesA(fresh.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
  EXPECT_EQ(EntriesIn(dir), 2u) << "a temporary file is left behind";
}

// Windows: a file another program holds open without leave to delete it cannot be replaced;
// the save fails, names the file, and the old text stays whole with no temporary file left.
TEST(HostSave, AFileInUseIsLeftWholeAndTheSaveFails) {
  const std::string dir = TestSupport::ScratchDir() + "save/";
  const std::string old = "<PropertyValues>the values saved before</PropertyValues>\n";
  const std::string file = TestSupport::WriteFile(dir + "values.xml", old);
  // Sharing for reading lets the host look at the old file, but without FILE_SHARE_DELETE it can
  // be neither deleted nor replaced by a rename until this handle is closed.
  HANDLE held = ::CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProcessResult run = RunHost({"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save", file});
  ::CloseHandle(held);
  EXPECT_EQ(run.exitCode, 1);
  // Just the beginning is compared, as the reason after the colon comes in wording that is not
  // fixed here.
  EXPECT_EQ(run.err.rfind("varelle: cannot write " + file + ": ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(TestSupport::ReadFile(file), old);
  EXPECT_EQ(EntriesIn(dir), 1u) << "the temporary file is left behind";
}
#endif

}  // namespace

namespace {

// A saved-values file is read up to the library's bound only: an endless one is refused
// rather than held whole.
TEST(HostSavedValues, AFileLongerThanASavedTextMayBeIsRefusedUnread) {
#ifdef _WIN32
  // Windows has no endless device file: a file longer than the bound (sparse, so cheap) is.
  const std::string path = TestSupport::WriteFile(TestSupport::ScratchDir() + "long.xml", "<PropertyValues>");
  // The file is made 4096 bytes longer than the bound in the message below, and the two numbers
  // have to change together. The added part reads as zero bytes.
  fs::resize_file(path, 268435456u + 4096u);
#else
  // The device delivers zero bytes without end and has no useful size to ask for, so the bound has
  // to be applied while reading.
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  const std::string path = "/dev/zero";
#endif
  const ProcessResult run = RunHost({"show", "--isa", "Cortex_M4", "--load", path});
  EXPECT_EQ(run.exitCode, 1);
  // The message gives the bound and not the length of the file, which for an endless one could not
  // be known.
  EXPECT_EQ(run.err,
            "varelle: " + path + " holds more than the 268435456 bytes a saved-values text may hold; nothing "
            "was loaded\n");
}

}  // namespace

namespace {

// ---- The local code page ----

// The host's strings are in the local code page: UTF-8 on Linux, the ANSI code page on
// Windows (Windows-1252 where the tests run). Saved files and JSON are UTF-8 all the same.
class HostCodePage : public HostDatabasePath {
protected:
  void SetUp() override {
#ifdef _WIN32
    ASSERT_EQ(::GetACP(), 1252u) << "the tests' ANSI texts are Windows-1252";
#endif
    // This override hides the fixture's own SetUp, so it has to be called for the folders and the
    // database copy to exist. The code page is checked first, and a failure there returns before
    // anything is set up.
    HostDatabasePath::SetUp();
  }
};

TEST_F(HostCodePage, AValueSavedAndLoadedGivesTheSameFileBackAndShowsInTheLocalCodePage) {
  // Local is given the same word twice, as UTF-8 and as Windows-1252: the e acute is C3 A9 in the
  // first and E9 in the second.
  const std::string cafe = TestSupport::Local("caf\xC3\xA9", "caf\xE9");
  const std::string first = scratch_ + "F.xml";
  const std::string second = scratch_ + "G.xml";
  const ProcessResult set =
      Run({"set", "--isa", "Cortex_M4", "SemihostingRoot=" + cafe, "--save", first}, scratch_);
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err, "");
  const std::string saved = TestSupport::ReadFile(first);
  // The file must hold the two UTF-8 bytes on either platform, although on Windows the host was
  // given the single byte E9.
  EXPECT_TRUE(Contains(saved, "<property id=\"SemihostingRoot\">\n    <curValue>caf\xC3\xA9</curValue>"))
      << saved;

  const ProcessResult shown =
      Run({"show", "--isa", "Cortex_M4", "--load", first, "--save", second}, scratch_);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  EXPECT_TRUE(Contains(shown.out, "[SemihostingRoot] String = \"" + cafe + "\"")) << shown.out;
  // Loading and saving again has to give the same bytes, so neither step may convert the text
  // twice or lose a character.
  EXPECT_EQ(TestSupport::ReadFile(second), saved);

  const ProcessResult json = Run({"show", "--isa", "Cortex_M4", "--load", first, "--json"}, scratch_);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The JSON is compared with the UTF-8 bytes and not with cafe, since its encoding does not
  // follow the local code page.
  EXPECT_EQ(FindEntry(ParseJson(json, "show --json"), "SemihostingRoot")["value"], "caf\xC3\xA9");
}

TEST_F(HostCodePage, TheDatabasesNamesAndValuesReachTheHostInTheLocalCodePage) {
  // The literal is split after \x9F because a hexadecimal escape takes in every hex digit that
  // follows, and the e of the name is one. In \xBCn no split is needed, as n is not a hex digit.
  TestSupport::WriteFile(folder_ + "Names.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertiesDB>\n"
                         "<node id=\"N\"><name>Caf\xC3\xA9</name><children><child>S</child></children>"
                         "<target>ARVENQ</target></node>\n"
                         "<property id=\"S\"><name>Stra\xC3\x9F" "e</name><valueType>String</valueType>"
                         "<target>ARVENQ</target><defaultValue>gr\xC3\xBCn</defaultValue></property>\n"
                         "</PropertiesDB>\n");
  const Strings arguments{"show", "--isa", "Cortex_M4", "--db", "mydb/Names.xml"};
  const ProcessResult text = Run(arguments, scratch_);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The leading blanks are part of the check: the node is indented by two and its property by
  // four.
  EXPECT_TRUE(Contains(text.out, "  " + TestSupport::Local("Caf\xC3\xA9", "Caf\xE9") + " [N] Node\n"))
      << text.out;
  EXPECT_TRUE(Contains(text.out, "    " + TestSupport::Local("Stra\xC3\x9F" "e", "Stra\xDF" "e") +
                                     " [S] String = \"" + TestSupport::Local("gr\xC3\xBCn", "gr\xFCn") + "\""))
      << text.out;

  Strings asJson = arguments;
  asJson.push_back("--json");
  const ProcessResult run = Run(asJson, scratch_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json json = ParseJson(run, "show --json");
  // Names and values both have to be converted, for a node as well as for a property, so each is
  // checked in the JSON too.
  EXPECT_EQ(FindEntry(json, "N")["name"], "Caf\xC3\xA9");
  EXPECT_EQ(FindEntry(json, "S")["name"], "Stra\xC3\x9F" "e");
  EXPECT_EQ(FindEntry(json, "S")["value"], "gr\xC3\xBCn");
}

TEST_F(HostCodePage, AValueXmlCannotCarryIsLeftOutOfTheSaveWithItsMessage) {
  const std::string file = scratch_ + "F.xml";
  // The control character follows caf and the e acute. Counted from 0, caf takes 0 to 2; in UTF-8
  // the e acute takes 3 and 4, which puts the character at 5, and in Windows-1252 it takes 3
  // alone, which puts it at 4.
  const ProcessResult set = Run({"set", "--isa", "Cortex_M4", "SWOEnable=true",
                                 "SemihostingRoot=" + TestSupport::Local("caf\xC3\xA9\x01", "caf\xE9\x01"),
                                 "--save", file},
                                scratch_);
  // One value that cannot be saved does not make the save fail: the status is 0, and the message
  // is the sign that something is missing from the file.
  EXPECT_EQ(set.exitCode, 0);
  // The offset counts the bytes the host gave: e acute is two in UTF-8, one in Windows-1252.
  EXPECT_EQ(set.err, "Varelle: the value of \"SemihostingRoot\" is left out of the saved values: it holds "
                     "the control character 0x01 at offset " + TestSupport::Local("5", "4") +
                     ", which XML cannot carry\n");
  const std::string saved = TestSupport::ReadFile(file);
  EXPECT_TRUE(Contains(saved, "<property id=\"SWOEnable\">")) << saved;
  // The property is left out altogether, so loading the file gives it no shortened or altered
  // value.
  EXPECT_FALSE(Contains(saved, "SemihostingRoot")) << saved;
}

}  // namespace
