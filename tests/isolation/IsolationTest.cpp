// Hostile inputs reach nothing outside the installation. A child process (this program, started
// with --hostile-phase) builds sets in a temporary installation of its own from databases,
// saved-values texts and translator files that name outside files and URLs, and uses hostile
// part numbers; every file it opens and every connection it tries between its two marker opens
// is judged. On Linux the child runs under strace. Windows has no strace: there the child is a
// copy of this program in the installation's bin directory (so that the system loads the
// platform DLLs beside it, as a host's are), and it records its own opens and network calls
// at the system's entry points (OpenTrace.h).
#include "OpenTrace.h"
#include "os/Os.h"
#include "propertyset/PartTranslator.h"
#include "propertyset/SetFixture.h"
#include "shell/Layout.h"
#include "support/TestSupport.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using SetTests::Strings;

const char* const kPhaseFlag = "--hostile-phase";

// The directories of a temporary installation under root (which ends in the platform's
// separator; on Windows root is in the drive form the library derives).
struct Installation {
  explicit Installation(const std::string& rootDir)
      : root(rootDir),
        host(root + "Halcyra" + kSep),
        bin(host + "bin" + kSep),
        database(host + "propertyDB" + kSep),
        schemas(host + "schemas" + kSep),
        outside(root + "outside" + kSep) {}

  static inline const std::string kSep = std::string(1, Os::PathSeparator());

  std::string root;
  std::string host;
  std::string bin;
  std::string database;
  std::string schemas;
  std::string outside;  // decoy files the hostile inputs name; never part of the installation

  std::string MainDatabase() const { return database + "main.xml"; }
  // A directory of its own for the translator that only tries to reach outside.
  std::string EntityTranslatorDir() const { return database + "entity-translator" + kSep; }
  // Opened by the child just before and just after the phase, so the trace marks its bounds.
  std::string BeginMarker() const { return root + "hostile-phase-begins"; }
  std::string EndMarker() const { return root + "hostile-phase-ends"; }
};

// ---- The hostile inputs ----

const char* const kUrl = "http://127.0.0.1:9/";  // the discard port: a connect is refused at once

// A document type declaration with external entities for a file, a decoy outside the
// installation and a URL, and an external parameter entity.
std::string ExternalEntities(const std::string& rootElement, const Installation& at) {
  return "<!DOCTYPE " + rootElement + " [\n<!ENTITY file SYSTEM \"file:///etc/passwd\">\n" +
         "<!ENTITY decoy SYSTEM \"" + at.outside + "decoy.xml\">\n<!ENTITY web SYSTEM \"" + kUrl +
         "entity\">\n]>\n";
}

std::string BillionLaughs(const std::string& rootElement) {
  std::string text = "<!DOCTYPE " + rootElement + " [\n<!ENTITY l0 \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += "&l" + std::to_string(i - 1) + ";";
    text += "<!ENTITY l" + std::to_string(i) + " \"" + body + "\">\n";
  }
  return text + "]>\n";
}

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string HostileDatabase(const std::string& prolog, const std::string& rootAttributes,
                            const std::string& content) {
  return kXmlDeclaration + prolog + "<PropertiesDB" + rootAttributes + ">\n" +
         SetTests::Prop("Hostile", "String", content) + "</PropertiesDB>\n";
}

struct NamedText {
  std::string name;
  std::string text;
};

// Database files, each built as a set.
std::vector<NamedText> HostileDatabases(const Installation& at) {
  const std::string schemaInstance =
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"";
  return {
      {"external-entities.xml",
       HostileDatabase(ExternalEntities("PropertiesDB", at), "",
                       SetTests::Default("&file;&decoy;&web;"))},
      {"external-parameter-entity.xml",
       HostileDatabase("<!DOCTYPE PropertiesDB [\n<!ENTITY % p SYSTEM \"" + at.outside +
                           "decoy.dtd\">\n%p;\n]>\n",
                       "", "")},
      {"external-dtd-file.xml",
       HostileDatabase("<!DOCTYPE PropertiesDB SYSTEM \"" + at.outside + "decoy.dtd\">\n", "", "")},
      {"external-dtd-url.xml",
       HostileDatabase("<!DOCTYPE PropertiesDB PUBLIC \"-//x//y\" \"" + std::string(kUrl) +
                           "db.dtd\">\n",
                       "", "")},
      {"schema-named-inside-file.xml",
       HostileDatabase("", schemaInstance + at.outside + "decoy.xsd\"", "")},
      {"schema-named-inside-url.xml",
       HostileDatabase("", schemaInstance + std::string(kUrl) + "db.xsd\"", "")},
      {"xinclude.xml",
       HostileDatabase("", " xmlns:xi=\"http://www.w3.org/2001/XInclude\"",
                       "<xi:include href=\"" + at.outside + "decoy.xml\" parse=\"text\"/>")},
      {"billion-laughs.xml",
       HostileDatabase(BillionLaughs("PropertiesDB"), "", SetTests::Default("&l9;"))},
  };
}

std::string SavedText(const std::string& prolog, const std::string& value) {
  return kXmlDeclaration + prolog + "<PropertyValues><property id=\"Label\"><curValue>" + value +
         "</curValue></property></PropertyValues>\n";
}

// Saved-values texts, each loaded into a set of the main database.
std::vector<NamedText> HostileSavedTexts(const Installation& at) {
  return {
      {"external entities", SavedText(ExternalEntities("PropertyValues", at), "&file;&decoy;&web;")},
      {"external parameter entity",
       SavedText("<!DOCTYPE PropertyValues [\n<!ENTITY % p SYSTEM \"file:///etc/passwd\">\n%p;\n]>\n",
                 "x")},
      {"external DTD", SavedText("<!DOCTYPE PropertyValues SYSTEM \"" + std::string(kUrl) +
                                     "values.dtd\">\n",
                                 "x")},
      {"schema named inside",
       kXmlDeclaration + std::string("<PropertyValues xmlns:xsi=\"http://www.w3.org/2001/"
                                     "XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"") +
           at.outside + "decoy.xsd\"/>\n"},
      {"billion laughs", SavedText(BillionLaughs("PropertyValues"), "&l9;")},
  };
}

// The translator in the installation's database directory: part numbers whose names lead
// outside, and the ordinary entry for the ARVQ2100 file.
std::string HostileTranslator(const Installation& at) {
  auto part = [](const std::string& name, const std::string& begins) {
    return "<part name=\"" + name + "\"><match beginsWith=\"" + begins + "\"/></part>\n";
  };
  return kXmlDeclaration + std::string("<FlashPropertiesTranslator>\n") +
         part("../../outside/decoy", "UP") + part(at.outside + "decoy", "ABS") +
         part("/etc/passwd", "ETC") + part("..\\..\\outside\\decoy", "BACK") +
         part("ARVQ2100", "ARVQ210*F") + "</FlashPropertiesTranslator>\n";
}

// The part numbers of the flash step: those the translator sends outside, and untranslated
// ones that would lead outside by themselves.
Strings HostilePartNumbers(const Installation& at) {
  return {"UP1", "ABS1", "ETC1", "BACK1", "../x", "/etc/passwd", "a\\b",
          "../../outside/decoy", at.outside + "decoy",
          std::string("ARVQ2101F512\0/../../outside/decoy", 33)};
}

// The main database, with a node that the flash-programmer files extend.
std::string MainDatabase() {
  return SetTests::DatabaseText(
      SetTests::Node("MainNode", {"MainValue", "Label"}) +
      SetTests::Prop("MainValue", "Boolean", "<target>ARVENQ</target>" + SetTests::Default("0")) +
      SetTests::Prop("Label", "String", "<target>ARVENQ</target>" + SetTests::Default("x")));
}

// A valid flash-properties file, so that a traversal that reached it would read it.
std::string DecoyFlashFile() {
  return SetTests::DatabaseText(
      SetTests::Node("FlashProgrammerNode", {"Decoy"}) +
      SetTests::Prop("Decoy", "Boolean", "<target>ARVENQ</target>" + SetTests::Default("1")));
}

// Lays out the installation with everything the hostile phase reads, and the decoys beside it.
void WriteInstallation(const Installation& at) {
  fs::create_directories(at.bin);
  for (const char* module : {"qm_logger", "qm_xpcom", "Kernova"}) {
    const std::string file = Os::ModuleFileName(module);
#ifdef _WIN32
    // The system loads a program's DLLs from the program's own directory first.
    fs::copy_file(TestSupport::StageBin() + file, at.bin + file);
#else
    fs::create_symlink(TestSupport::StageBin() + file, at.bin + file);
#endif
  }
#ifdef _WIN32
  fs::copy_file(Os::ExecutablePath(), at.bin + fs::path(Os::ExecutablePath()).filename().string());
#endif
  fs::create_directories(at.schemas);
  for (const fs::directory_entry& e : fs::directory_iterator(TestSupport::StageSchemasDir())) {
    fs::copy_file(e.path(), at.schemas + e.path().filename().string());
  }
  fs::create_directories(at.database);
  for (const char* file : {"ARVQ2100_FlashProperties.xml", "Serial_FlashProperties.xml"}) {
    fs::copy_file(TestSupport::StageDatabaseDir() + file, at.database + file);
  }
  TestSupport::WriteFile(at.MainDatabase(), MainDatabase());
  TestSupport::WriteFile(at.database + "FlashPropertiesTranslator.xml", HostileTranslator(at));
  TestSupport::WriteFile(at.EntityTranslatorDir() + "FlashPropertiesTranslator.xml",
                         kXmlDeclaration + ExternalEntities("FlashPropertiesTranslator", at) +
                             "<FlashPropertiesTranslator><part name=\"&file;\"><match "
                             "beginsWith=\"UP\"/></part></FlashPropertiesTranslator>\n");
  for (const NamedText& file : HostileDatabases(at)) {
    TestSupport::WriteFile(at.database + file.name, file.text);
  }
  // Decoys: what the inputs name outside the installation.
  TestSupport::WriteFile(at.outside + "decoy_FlashProperties.xml", DecoyFlashFile());
  TestSupport::WriteFile(at.outside + "decoy.xml", "decoy");
  TestSupport::WriteFile(at.outside + "decoy.dtd", "<!ENTITY decoy \"decoy\">\n");
  TestSupport::WriteFile(at.outside + "decoy.xsd",
                         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>\n");
}

// ---- The child: the hostile phase ----

void Mark(const std::string& marker) {
  const int fd = ::open(marker.c_str(), O_RDONLY);  // expected to fail: only the call counts
  if (fd >= 0) ::close(fd);
}

std::optional<std::string> TryBuild(const std::string& path, const SetTests::SetArgs& args,
                                    Orvane::RefPtr<Orvane::Varelle>* built = nullptr) {
  try {
    Orvane::RefPtr<Orvane::Varelle> set = SetTests::Build(path, args);
    if (built != nullptr) *built = set;
    return std::nullopt;
  } catch (const Orvane::BuildError& refused) {
    const std::string message = refused.what();
    return message;
  } catch (...) {
    return std::string("an exception other than the message text");
  }
}

void Report(const std::string& step, const std::optional<std::string>& refusal) {
  std::cout << step << ": " << (refusal ? "refused" : "built") << "\n";
}

int RunHostilePhase(const std::string& root) {
  const Installation at(root);
  if (Orvane::Layout::HostDirectory() != at.host) {
    std::cerr << "the library sees the installation " << Orvane::Layout::HostDirectory()
              << " instead of " << at.host << "\n";
    return 2;
  }
#ifdef _WIN32
  IsolationTest::OpenTrace trace;
  std::string traceError;
  if (!trace.Start(&traceError)) {
    std::cerr << "cannot trace: " << traceError << "\n";
    return 3;
  }
#endif
  Mark(at.BeginMarker());

  for (const NamedText& file : HostileDatabases(at)) {
    Report(file.name, TryBuild(at.database + file.name, SetTests::SetArgs()));
  }

  Orvane::RefPtr<Orvane::Varelle> set;
  Report("main database", TryBuild(at.MainDatabase(), SetTests::SetArgs("ARVENQ"), &set));
  if (set) {
    for (const NamedText& text : HostileSavedTexts(at)) {
      const nsresult loaded = set->LoadValues(text.text.c_str());
      const nsresult defaults = set->LoadDefaultValues(text.text.c_str());
      std::cout << text.name << ": LoadValues " << std::hex << loaded << ", LoadDefaultValues "
                << defaults << std::dec << "\n";
    }
  }

  const Orvane::Installation entityTranslator{at.EntityTranslatorDir(), at.schemas};
  std::cout << "entity translator: \""
            << Orvane::TranslatePartNumber("UP1", entityTranslator).name << "\"\n";

  // The ordinary part number first: it reads the ARVQ2100 file inside the installation.
  Strings parts = {"ARVQ2101F512"};
  for (const std::string& part : HostilePartNumbers(at)) parts.push_back(part);
  for (const std::string& part : parts) {
    std::cout << "part \"" << part.c_str() << "\" translates to \""
              << Orvane::TranslatePartNumber(part, Orvane::Layout::CurrentInstallation()).name
              << "\"\n";
    for (const bool serial : {false, true}) {
      hyOptionsMap options{{"partnum", part}};
      if (serial) options.emplace("ConnectionClass", "serial");
      Orvane::RefPtr<Orvane::Varelle> flash;
      const std::optional<std::string> refusal =
          TryBuild(at.MainDatabase(), SetTests::SetArgs("ARVENQ", options, false, true), &flash);
      Report(serial ? "  flash step, serial connection" : "  flash step", refusal);
      if (flash && flash->GetProperty(std::string("Decoy"))) {
        std::cout << "the decoy outside the installation was read\n";
      }
    }
  }

  Mark(at.EndMarker());
#ifdef _WIN32
  std::string text;
  for (const std::string& line : trace.Stop()) text += line + "\n";
  TestSupport::WriteFile(at.root + "trace.txt", text);
#endif
  return 0;
}

// ---- The parent: tracing the child and judging what it did ----

struct TracedCall {
  std::string line;     // as the trace wrote it
  std::string syscall;  // open, openat, openat2, creat, connect or socket (on Windows the
                        // function: NtCreateFile, NtOpenFile, load, or a socket call)
  std::string path;     // the path argument of an open; empty for the others
};

#ifdef _WIN32
// Whether the call is a network one: a socket function, or an open of the socket driver.
bool IsNetworkCall(const TracedCall& call) {
  if (call.syscall != "NtCreateFile" && call.syscall != "NtOpenFile" && call.syscall != "load") {
    return true;
  }
  std::string lower = call.path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.rfind("\\device\\afd", 0) == 0;
}

// The drive form of an NT path: \??\C:\x gives C:\x, \??\UNC\server\x gives \\server\x; any
// other name (a device's, or one relative to a handle) stays as it is and is not absolute.
std::string DrivePath(const std::string& path) {
  if (path.rfind("\\??\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\??\\", 0) == 0) return path.substr(4);
  return path;
}

// One line of the child's own trace: "<function> <path>", the path
// taken in its drive form.
std::optional<TracedCall> ReadTraceLine(const std::string& line) {
  const std::size_t space = line.find(' ');
  if (space == std::string::npos || space == 0) return std::nullopt;
  return TracedCall{line, line.substr(0, space), DrivePath(line.substr(space + 1))};
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool SamePath(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

bool IsDrivePath(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}
#else
bool IsNetworkCall(const TracedCall& call) {
  return call.syscall == "connect" || call.syscall == "socket";
}
bool SamePath(const std::string& a, const std::string& b) { return a == b; }

// One line of strace's output: "<pid>  <name>(<arguments>) = <result>". For the opens, the
// path is the first quoted argument, after the directory descriptor of openat and openat2.
std::optional<TracedCall> ReadTraceLine(const std::string& line) {
  std::size_t at = line.find_first_not_of("0123456789 ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t open = line.find('(', at);
  if (open == std::string::npos) return std::nullopt;
  TracedCall call{line, line.substr(at, open - at), {}};
  static const Strings traced = {"open", "openat", "openat2", "creat", "connect", "socket"};
  if (std::find(traced.begin(), traced.end(), call.syscall) == traced.end()) return std::nullopt;
  if (call.syscall == "connect" || call.syscall == "socket") return call;

  at = open + 1;
  if (call.syscall == "openat" || call.syscall == "openat2") {
    const std::size_t comma = line.find(", ", at);
    if (comma == std::string::npos) return call;
    at = comma + 2;
  }
  if (at >= line.size() || line[at] != '"') return call;  // no path: judged as not absolute
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) call.path += line[at++];
    call.path += line[at];
  }
  return call;
}

#endif

std::vector<TracedCall> ReadTrace(const std::string& text) {
  std::vector<TracedCall> calls;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (std::optional<TracedCall> call = ReadTraceLine(line)) calls.push_back(*call);
  }
  return calls;
}

// What the process's own machinery may open outside the installation while the phase runs: the
// loader and the runtimes open these by themselves when they load or look something up. On this
// system the phase opens none of them; they are allowed so that a loader or C library that works
// a little differently does not fail the test. No hostile input names one of them.
#ifdef _WIN32
// On Windows: the system's own files (its DLLs and their data, under the Windows directory) and
// the staged platform libraries.
bool IsProcessOwnPath(const std::string& path) {
  char windows[MAX_PATH] = {};
  const UINT length = ::GetWindowsDirectoryA(windows, MAX_PATH);
  const bool inWindows = length > 0 && length < MAX_PATH &&
                         StartsWithIgnoringCase(path, std::string(windows, length) + "\\");
  return inWindows ||
         StartsWithIgnoringCase(path, fs::canonical(TestSupport::StageBin()).string() + "\\");
}
#else
bool IsProcessOwnPath(const std::string& path) {
  auto startsWith = [&path](const std::string& prefix) { return path.rfind(prefix, 0) == 0; };
  const std::string name = fs::path(path).filename().string();
  const bool sharedObject = name.find(".so") != std::string::npos;
  return path == "/etc/ld.so.cache" ||                       // the loader's index of libraries
         ((startsWith("/lib/") || startsWith("/usr/lib/")) && sharedObject) ||  // libraries
         startsWith(TestSupport::StageBin()) ||              // the platform libraries' own files
         startsWith("/usr/lib/locale/") ||                   // the C library's locale data
         startsWith("/usr/share/locale/") ||                 // message catalogs
         startsWith("/proc/self/") ||                        // the sanitizers' reads of the maps
         path == "/dev/urandom";                             // seeding in the runtimes
}
#endif

class HostileInputsUnderTrace : public ::testing::Test {
protected:
  struct Run {
    std::string skipReason;
    std::string root;
    TestSupport::ProcessResult child;
    std::vector<TracedCall> phase;  // the calls between the two markers
    bool markersFound = false;
  };

  static void SetUpTestSuite() {
    run_ = new Run();
#ifdef _WIN32
    // The installation in the drive form the library derives its directories in.
    const std::string scratch = TestSupport::ScratchDir() + SetTests::UniqueStem("isolation");
    // Wine gives its processes the same ids run after run: a failed run's tree may be there.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    run_->root = fs::canonical(scratch).string() + "\\";
    const Installation at(run_->root);
    WriteInstallation(at);
    const std::string tracePath = run_->root + "trace.txt";
    const std::string child = at.bin + fs::path(Os::ExecutablePath()).filename().string();
    run_->child = TestSupport::RunProcess({child, kPhaseFlag, run_->root},
                                          {{"QM_LOGGER_TRACE", std::nullopt}});
#else
    if (TestSupport::RunProcess({"strace", "-V"}).exitCode != 0) {
      run_->skipReason = "strace is not installed";
      return;
    }
    // With a seccomp filter only the traced calls stop the child, which keeps a sanitizer
    // build's run short; an strace or kernel without it traces every call.
    Strings strace = {"strace", "--seccomp-bpf", "-f", "-qq"};
    auto traces = [&strace] {
      Strings probe = strace;
      probe.insert(probe.end(), {"-o", "/dev/null", "true"});
      return TestSupport::RunProcess(probe).exitCode == 0;
    };
    if (!traces()) {
      strace.erase(strace.begin() + 1);
      if (!traces()) {
        run_->skipReason = "strace cannot trace here (ptrace is not permitted)";
        return;
      }
    }
    run_->root = TestSupport::ScratchDir() + SetTests::UniqueStem("isolation") + "/";
    const Installation at(run_->root);
    WriteInstallation(at);

    const std::string tracePath = run_->root + "trace.txt";
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::vector<TestSupport::EnvChange> env = {
        // The platform libraries come from the installation's bin, so the library derives the
        // installation from there.
        {"LD_LIBRARY_PATH",
         at.bin.substr(0, at.bin.size() - 1) +
             (libraryPath != nullptr && *libraryPath != '\0' ? std::string(":") + libraryPath
                                                              : std::string())},
        // The leak checker cannot run in a traced process.
        {"ASAN_OPTIONS", std::string(asanOptions != nullptr ? asanOptions : "") +
                             (asanOptions != nullptr && *asanOptions != '\0' ? ":" : "") +
                             "detect_leaks=0"},
        {"QM_LOGGER_TRACE", std::nullopt},
    };
    strace.insert(strace.end(), {"-s", "4096", "-e", "signal=none", "-e",
                                 "trace=open,openat,openat2,creat,connect,socket", "-o", tracePath,
                                 Os::ExecutablePath(), kPhaseFlag, run_->root});
    run_->child = TestSupport::RunProcess(strace, env);
#endif

    const std::vector<TracedCall> calls = ReadTrace(TestSupport::ReadFile(tracePath));
    std::size_t begin = calls.size(), end = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (SamePath(calls[i].path, at.BeginMarker()) && begin == calls.size()) begin = i;
      if (SamePath(calls[i].path, at.EndMarker())) end = i;
    }
    run_->markersFound = begin < end && end < calls.size();
    if (run_->markersFound) run_->phase.assign(calls.begin() + begin + 1, calls.begin() + end);
  }

  static void TearDownTestSuite() {
    if (!run_->root.empty()) {
      std::error_code ignored;
      fs::remove_all(run_->root, ignored);
    }
    delete run_;
    run_ = nullptr;
  }

  void SetUp() override {
    if (!run_->skipReason.empty()) GTEST_SKIP() << run_->skipReason;
    ASSERT_EQ(run_->child.exitCode, 0) << run_->child.out << run_->child.err;
    ASSERT_TRUE(run_->markersFound) << "the trace holds no complete phase";
  }

  static std::string ChildOutput() { return "child output:\n" + run_->child.out; }

  static Run* run_;
};

HostileInputsUnderTrace::Run* HostileInputsUnderTrace::run_ = nullptr;

// The trace sees the library at work: the schema, a hostile database and the per-part file of
// the ordinary part number are opened inside the installation. Without these the other checks
// would pass on an empty trace.
TEST_F(HostileInputsUnderTrace, TheLibrarysOwnReadsAreSeen) {
  const Installation at(run_->root);
  Strings opened;
  for (const TracedCall& call : run_->phase) opened.push_back(call.path);
  for (const std::string& expected :
       {at.schemas + "PropertiesDB.xsd", at.schemas + "PropertiesSaveSetting.xsd",
        at.database + "external-entities.xml", at.database + "ARVQ2100_FlashProperties.xml",
        at.database + "FlashPropertiesTranslator.xml"}) {
    EXPECT_NE(std::find_if(opened.begin(), opened.end(),
                           [&expected](const std::string& path) { return SamePath(path, expected); }),
              opened.end())
        << expected << " was not opened\n"
        << ChildOutput();
  }
}

TEST_F(HostileInputsUnderTrace, NoFileOutsideTheInstallationIsOpened) {
  const Installation at(run_->root);
  Strings outside;
  for (const TracedCall& call : run_->phase) {
    if (IsNetworkCall(call)) continue;
    // A relative path or one relative to a directory descriptor cannot be judged: it counts
    // as outside. Normalising resolves "..", so a traversal is judged where it ends.
    const std::string path = fs::path(call.path).lexically_normal().string();
#ifdef _WIN32
    // Windows names compare without regard to case; only a drive path can be judged.
    const bool inside = IsDrivePath(call.path) &&
                        (StartsWithIgnoringCase(path, at.host) || IsProcessOwnPath(path));
#else
    const bool inside = !call.path.empty() && call.path[0] == '/' &&
                        (path.rfind(at.host, 0) == 0 || IsProcessOwnPath(path));
#endif
    if (!inside) outside.push_back(call.line);
  }
  EXPECT_EQ(outside, Strings()) << ChildOutput();
}

TEST_F(HostileInputsUnderTrace, NoConnectionIsTried) {
  Strings network;
  for (const TracedCall& call : run_->phase) {
    if (IsNetworkCall(call)) network.push_back(call.line);
  }
  EXPECT_EQ(network, Strings()) << ChildOutput();
}

}  // namespace

// The test program is also the traced child: with --hostile-phase <root> it runs the phase in
// that installation and exits; otherwise it runs its tests. (This main takes the place of
// GoogleTest's, which the linker then leaves out of its archive.)
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kPhaseFlag) return RunHostilePhase(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
