// The reference host on input that would take a careless host down: children lists that form
// cycles, a very deep chain of nodes, and output files that cannot be written. Each test gets
// an installation of its own, so its databases (and, where the test needs one, a stand-in
// library) never touch the staged one.
#include "HostRun.h"
#include "os/Os.h"
#include "propertyset/SetFixture.h"
#include "support/TestSupport.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#endif

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using SetTests::Strings;

// The stand-in library whose containers list their children exactly as the database names
// them, cycles included (tests/tools/doubles/ListingLibrary.cpp).
std::string ListingLibrary() {
  return std::string(VARELLE_TEST_BINARY_DIR) + "/doubles/" + Os::ModuleFileName("ListingDouble");
}

using HostTests::HostOptions;
using HostTests::RunHost;

// <scratch>/<unique>/Halcyra/ with the staged bin and schemas (on Linux hard links where the
// file system allows, copies elsewhere) and a propertyDB directory for the test's databases. With
// a library given, that file is the installation's library (libVarelle.so, Varelle.dll).
// Removed at the end.
class Installation {
public:
  explicit Installation(const std::string& library = "") {
#ifdef _WIN32
    // Short: a Windows installation must lie within the 259 characters of a module path.
    static int count = 0;
    root_ = TestSupport::ScratchDir() + "i" + std::to_string(++count) + "/";
#else
    root_ = TestSupport::ScratchDir() + SetTests::UniqueStem("installation") + "/";
#endif
    host_ = root_ + "Halcyra/";
    for (const char* dir : {"bin", "schemas"}) {
      fs::create_directories(host_ + dir);
      for (const fs::directory_entry& e : fs::directory_iterator(TestSupport::StageHost() + dir)) {
        Place(e.path().string(), host_ + dir + "/" + e.path().filename().string());
      }
    }
    fs::create_directories(host_ + "propertyDB");
    if (!library.empty()) {
      EXPECT_TRUE(fs::exists(library)) << library;
      const std::string own = host_ + "bin/" + Os::ModuleFileName("Varelle");
      fs::remove(own);
      Place(library, own);
    }
  }
  ~Installation() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Writes a database of these entries into the installation; returns its path, for --db.
  std::string AddDatabase(const std::string& entries) const {
    const std::string name = SetTests::UniqueStem("db") + ".xml";
    return TestSupport::WriteFile(host_ + "propertyDB/" + name, SetTests::DatabaseText(entries));
  }

  TestSupport::ProcessResult Run(const Strings& arguments) const {
    HostOptions options;
    options.binary = host_ + "bin/" + fs::path(HostTests::StagedHost()).filename().string();
    return RunHost(arguments, options);
  }

private:
  static void Place(const std::string& from, const std::string& to) {
    std::error_code linkError;
#ifdef _WIN32
    // Copies: a link to a DLL this process has mapped could not be removed afterwards.
    linkError = std::make_error_code(std::errc::not_supported);
#else
    fs::create_hard_link(from, to, linkError);
#endif
    if (linkError) fs::copy_file(from, to);
  }

  std::string root_;
  std::string host_;
};

// A Boolean of the Cortex-M family, which --isa Cortex_M4 builds.
std::string Flag(const std::string& id, const std::string& defaultValue = "0") {
  return SetTests::Prop(id, "Boolean", "<target>ARVENQ</target>" + SetTests::Default(defaultValue));
}

Strings Lines(const std::string& text) {
  Strings lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const char* const kReference = "  (already shown above)";

// What the text and the JSON of a tree show of each id: lines or objects in full, and
// references to a container shown above.
struct Shown {
  std::map<std::string, int> full;
  std::map<std::string, int> references;
  int totalReferences = 0;
};

Shown FromText(const std::string& out) {
  Shown shown;
  for (const std::string& line : Lines(out)) {
    const std::size_t open = line.find(" ["), close = line.find("] ");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string id = line.substr(open + 2, close - open - 2);
    const std::size_t tail = std::strlen(kReference);
    const bool reference =
        line.size() >= tail && line.compare(line.size() - tail, tail, kReference) == 0;
    ++(reference ? shown.references : shown.full)[id];
    if (reference) ++shown.totalReferences;
  }
  return shown;
}

// Parses the JSON and walks its nodes with a work list.
Shown FromJson(const std::string& out) {
  Shown shown;
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << out;
    return shown;
  }
  EXPECT_EQ(root.value("format", 0), 1);
  std::vector<const nlohmann::json*> work;
  if (root.contains("nodes")) work.push_back(&root["nodes"]);
  while (!work.empty()) {
    const nlohmann::json* list = work.back();
    work.pop_back();
    for (const nlohmann::json& item : *list) {
      const std::string id = item.value("id", "");
      const bool reference = item.value("shownAbove", false);
      ++(reference ? shown.references : shown.full)[id];
      if (reference) ++shown.totalReferences;
      if (item.contains("children")) work.push_back(&item["children"]);
    }
  }
  return shown;
}

// ---- Cyclic children lists ----

struct CycleCase {
  const char* name;
  std::string entries;
  Strings containers;
  Strings values;
  int references;  // reference entries when every child is listed as named
};

std::vector<CycleCase> CycleCases() {
  using SetTests::Group;
  using SetTests::Node;
  std::vector<CycleCase> cases = {
      {"a node that lists itself",
       Node("Loop", {"Loop", "LoopFlag"}) + Flag("LoopFlag"), {"Loop"}, {"LoopFlag"}, 1},
      {"two groups that list each other",
       Node("Pair", {"PairA"}) + Group("PairA", {"PairB", "FlagA"}) +
           Group("PairB", {"PairA", "FlagB"}) + Flag("FlagA") + Flag("FlagB"),
       {"Pair", "PairA", "PairB"}, {"FlagA", "FlagB"}, 1},
      {"three groups in a ring",
       Node("Ring", {"Ring1"}) + Group("Ring1", {"Ring2", "Flag1"}) +
           Group("Ring2", {"Ring3", "Flag2"}) + Group("Ring3", {"Ring1", "Flag3"}) +
           Flag("Flag1") + Flag("Flag2") + Flag("Flag3"),
       {"Ring", "Ring1", "Ring2", "Ring3"}, {"Flag1", "Flag2", "Flag3"}, 1},
      {"a group that lists its node",
       Node("Top", {"Middle"}) + Group("Middle", {"Top", "MiddleFlag"}) + Flag("MiddleFlag"),
       {"Top", "Middle"}, {"MiddleFlag"}, 1},
      {"a group listed under two nodes",
       Node("Left", {"Common"}) + Node("Right", {"Common"}) + Group("Common", {"CommonFlag"}) +
           Flag("CommonFlag"),
       {"Left", "Right", "Common"}, {"CommonFlag"}, 1},
  };
  CycleCase all{"all of them in one database", "", {}, {}, 0};
  for (const CycleCase& c : cases) {
    all.entries += c.entries;
    all.containers.insert(all.containers.end(), c.containers.begin(), c.containers.end());
    all.values.insert(all.values.end(), c.values.begin(), c.values.end());
    all.references += c.references;
  }
  cases.push_back(all);
  return cases;
}

// Both libraries: the real one (which leaves cycles out of its listings) and the stand-in that
// lists them. Either way every property shows, each container once in full, and the output
// stays small; with the stand-in each listing that closes a cycle or repeats a container is
// one reference entry.
void CheckCycles(bool listedAsNamed) {
  for (const CycleCase& c : CycleCases()) {
    Installation installation(listedAsNamed ? ListingLibrary() : "");
    const std::string db = installation.AddDatabase(c.entries);
    for (const bool json : {false, true}) {
      for (const bool all : {false, true}) {
        Strings arguments{"show", "--isa", "Cortex_M4", "--db", db};
        if (json) arguments.push_back("--json");
        if (all) arguments.push_back("--all");
        const TestSupport::ProcessResult run = installation.Run(arguments);
        const std::string what = std::string(c.name) + (json ? ", JSON" : ", text") + (all ? ", --all" : "");
        ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.err << run.out;
        EXPECT_LT(run.out.size(), 64u * 1024) << what;
        const Shown shown = json ? FromJson(run.out) : FromText(run.out);
        for (const std::string& id : c.containers) {
          const int full = shown.full.count(id) ? shown.full.at(id) : 0;
          // The real library leaves out a node with no value beneath it of its own.
          if (listedAsNamed) {
            EXPECT_EQ(full, 1) << what << ": " << id << "\n" << run.out;
          } else {
            EXPECT_LE(full, 1) << what << ": " << id << "\n" << run.out;
          }
        }
        for (const std::string& id : c.values) {
          EXPECT_GE(shown.full.count(id) ? shown.full.at(id) : 0, 1) << what << ": " << id << "\n" << run.out;
        }
        for (const auto& [id, n] : shown.references) {
          EXPECT_EQ(shown.full.count(id), 1u) << what << ": a reference to " << id << ", never shown";
        }
        if (listedAsNamed) {
          EXPECT_EQ(shown.totalReferences, c.references) << what << "\n" << run.out;
        } else {
          EXPECT_LE(shown.totalReferences, c.references) << what << "\n" << run.out;
        }
      }
    }
  }
}

TEST(HostCycles, ListingsThatRepeatAContainerPrintItOnceAndAReferenceAfter) { CheckCycles(true); }

TEST(HostCycles, CyclicDatabasesPrintEveryPropertyWithTheLibrary) { CheckCycles(false); }

TEST(HostCycles, AReferenceNamesTheContainerAndLeavesItsChildrenOut) {
  Installation installation(ListingLibrary());
  const std::string db = installation.AddDatabase(
      SetTests::Node("Pair", {"PairA"}) + SetTests::Group("PairA", {"PairB", "FlagA"}) +
      SetTests::Group("PairB", {"PairA", "FlagB"}) + Flag("FlagA") + Flag("FlagB"));
  const TestSupport::ProcessResult text = installation.Run({"show", "--isa", "Cortex_M4", "--db", db});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "property set \"core0\" for target ALL\n"
            "  Pair [Pair] Node\n"
            "    PairA [PairA] Group\n"
            "      PairB [PairB] Group\n"
            "        PairA [PairA] Group  (already shown above)\n"
            "        FlagB [FlagB] Boolean = false  default false\n"
            "      FlagA [FlagA] Boolean = false  default false\n");
  const TestSupport::ProcessResult json =
      installation.Run({"show", "--isa", "Cortex_M4", "--db", db, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\n        {\"id\":\"PairA\",\"name\":\"PairA\",\"type\":\"Group\","
                          "\"shownAbove\":true},\n"),
            std::string::npos)
      << json.out;
}

// ---- A very deep chain ----

// True when the brackets and braces outside strings pair up and every string ends. An
// iterative check, for output too deep for a recursive parser.
bool Balanced(const std::string& text) {
  std::string open;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      open.push_back(c);
    } else if (c == ']' || c == '}') {
      if (open.empty() || open.back() != (c == ']' ? '[' : '{')) return false;
      open.pop_back();
    }
  }
  return open.empty() && !inString;
}

// Deep enough that a host recursing once per level overflows its 2 MB stack several times
// over; the library's own cost grows with the square of the depth (each property's
// disabled state walks its ancestors), which is why this is not deeper.
constexpr int kDepth = 20000;

std::string DeepChain() {
  std::string entries;
  for (int i = 0; i < kDepth; ++i) {
    const std::string child = i + 1 < kDepth ? "N" + std::to_string(i + 1) : "Leaf";
    entries += SetTests::Node("N" + std::to_string(i), {child});
  }
  return entries + Flag("Leaf", "1");
}

TEST(HostDeepTree, ADeepChainPrintsEveryLevelAsText) {
  Installation installation;
  const std::string db = installation.AddDatabase(DeepChain());
  const TestSupport::ProcessResult run = installation.Run({"show", "--isa", "Cortex_M4", "--db", db});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Strings lines = Lines(run.out);
  // The set's line, one per level, the leaf.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kDepth) + 2);
  std::size_t longest = 0;
  for (int i = 0; i < kDepth; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i) + 1];
    const std::string id = "N" + std::to_string(i);
    ASSERT_NE(line.find(id + " [" + id + "] Node"), std::string::npos) << line;
    longest = std::max(longest, line.size());
  }
  const std::string leaf = "(level " + std::to_string(kDepth + 1) + ") Leaf [Leaf] Boolean = true";
  EXPECT_NE(lines[kDepth + 1].find(leaf), std::string::npos)
      << lines[kDepth + 1];
  // The indentation stops growing, so the output stays linear in the depth.
  EXPECT_LT(longest, 200u);
}

TEST(HostDeepTree, ADeepChainPrintsAsJson) {
  Installation installation;
  const std::string db = installation.AddDatabase(DeepChain());
  const TestSupport::ProcessResult run =
      installation.Run({"show", "--isa", "Cortex_M4", "--db", db, "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Balanced(run.out));
  EXPECT_EQ(Count(run.out, "\"children\":["), kDepth);
  EXPECT_EQ(Count(run.out, "{\"id\":\"Leaf\",\"name\":\"Leaf\",\"type\":\"Boolean\",\"value\":true"), 1);
  ASSERT_GE(run.out.size(), 4u);
  EXPECT_EQ(run.out.substr(run.out.size() - 4), "\n]}\n");
}

// ---- Output that cannot be written ----

TEST(HostOutput, AFullDiskIsAFailureThatNamesTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no always-full device; HostOutput.AnOutputThatCannotBeWrittenIsAFailure "
                  "checks the same for an output Windows refuses";
#else
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    Strings arguments;
    std::string stdoutPath;
    std::string message;
  } cases[] = {
      {{"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save", "/dev/full"}, "",
       "varelle: cannot write /dev/full: No space left on device\n"},
      {{"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save-subtree", "ConnectionNode", "/dev/full"}, "",
       "varelle: cannot write /dev/full: No space left on device\n"},
      {{"show", "--isa", "Cortex_M4"}, "/dev/full",
       "varelle: cannot write standard output: No space left on device\n"},
      {{"show", "--isa", "Cortex_M4", "--json"}, "/dev/full",
       "varelle: cannot write standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.arguments) what += a + " ";
    HostOptions options;
    options.stdoutPath = c.stdoutPath;
    const TestSupport::ProcessResult run = RunHost(c.arguments, options);
    EXPECT_EQ(run.exitCode, 1) << what << run.out;
    EXPECT_EQ(run.err, c.message) << what;
  }
#endif
}

#ifdef _WIN32
// Runs the staged host with a standard output handle that refuses writes (a file opened for
// reading only), as a closed or broken console would; standard error goes to a file.
TestSupport::ProcessResult RunWithRefusingStdout(const Strings& arguments) {
  TestSupport::ProcessResult result;
  const std::string dir = TestSupport::ScratchDir();
  const std::string outPath = TestSupport::WriteFile(dir + "refusing.out", "");
  const std::string errPath = dir + "refusing.err";
  std::string line = "\"" + HostTests::StagedHost() + "\"";
  for (const std::string& a : arguments) line += " " + a;  // none holds a space or a quote
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = ::CreateFileA(outPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE err = ::CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open the output files in " << dir;
    return result;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << line;
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  result.err = HostTests::WithUnixLineEnds(TestSupport::ReadFile(errPath));
  return result;
}

// Windows: a standard output that refuses writes, and a save into a folder that is not there,
// are failures that say which output, with exit status 1, never a silent success.
TEST(HostOutput, AnOutputThatCannotBeWrittenIsAFailure) {
  for (const Strings& arguments : {Strings{"show", "--isa", "Cortex_M4"}, Strings{"show", "--isa", "Cortex_M4", "--json"}}) {
    const TestSupport::ProcessResult run = RunWithRefusingStdout(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments.back();
    EXPECT_EQ(run.err.rfind("varelle: cannot write standard output: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
  const std::string missing = TestSupport::ScratchDir() + "missing\\values.xml";
  for (const Strings& arguments :
       {Strings{"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save", missing},
        Strings{"set", "--isa", "Cortex_M4", "SWOEnable=true", "--save-subtree", "ConnectionNode", missing}}) {
    const TestSupport::ProcessResult run = RunHost(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments[4];
    EXPECT_EQ(run.err.rfind("varelle: cannot write " + missing + ": ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(TestSupport::ScratchDir() + "missing"));
  }
}
#endif

}  // namespace
