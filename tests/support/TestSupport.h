// Shared pieces of the tests: paths of the staged installation, leak checks, owned host
// strings, trace capture and allocation-failure control.
#pragma once

#include "Kernova/LeakDetection.h"
#include "VarelleClient.h"
#include "base/Installation.h"
#include "qm_logger/Logger.h"
#include "xpcom/Memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// A path of the build machine ("/work/main/...") as this platform's programs name it: the path
// itself on Linux; on Windows, where the tests run under Wine and the build machine's root is
// drive Z:, a drive path with backslashes ("Z:\work\main\...").
std::string PlatformPath(const std::string& path);
// The reverse: a path of the platform's form as the build machine names it.
std::string BuildMachinePath(const std::string& path);
// The platform's path separator as text: "/" or "\\".
std::string Separator();

// <build>/stage/Halcyra/ with its directories, each ending in the platform's separator, in the
// platform's form (PlatformPath).
std::string StageHost();
std::string StageBin();
std::string StageDatabaseDir();
std::string StageSchemasDir();
// The staged installation's directories, as a property set is built with them.
Orvane::Installation StagedInstallation();
// The source tree's data/, and a scratch directory of the running test's own (named after the
// test, ending in the separator; both in the platform's form), so tests that run in parallel
// never share a file. Scratch directories lie in a short folder of the process's own under the
// build machine's temporary directory, never in the build tree, so their paths do not grow
// with the checkout's depth: a test that needs a path of some length builds it from there.
// It is removed when the test passes and kept for a look (its path printed) when it fails.
// Outside a test it is a directory of the process's own.
std::string SourceDir();
std::string ScratchDir();

// Writes text to a file, creating its directory; returns the path.
std::string WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
// The lines of a text split at each "\n"; a text ending in one gives an empty last line.
std::vector<std::string> SplitLines(const std::string& text);

// Runs a program to its end with the test's environment changed by env (a name with a value
// sets it, a name without one removes it); stdout and stderr are captured whole. A program
// that cannot be started gives at once started false and the reason at the end of err.
struct ProcessResult {
  int exitCode = -1;  // -1 when the program could not be started or did not exit normally
  bool started = true;
  std::string out;
  std::string err;
};
using EnvChange = std::pair<std::string, std::optional<std::string>>;
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<EnvChange>& env = {});

// Runs a program of the build machine (argv[0] a path such as "/usr/bin/xmllint"; arguments
// that are paths in the build machine's form) as RunProcess does. On Windows, Wine starts such
// a program but hands it neither the standard streams nor its exit code back, so a shell of
// the machine runs it with both streams and the code going to files.
ProcessResult RunBuildMachineProgram(const std::vector<std::string>& argv);

// Runs "xmllint --noout --nonet --schema <schema> <file>" (the build machine's xmllint, with
// paths of the platform's form); exit code 0 when xmllint finds the file valid.
ProcessResult RunXmllint(const std::string& schemaPath, const std::string& filePath);

// A "file:" URL of a local path in the platform's form.
std::string FileUrl(const std::string& path);

// Makes a symbolic link at link to target (a file or a folder; target is taken as written, so
// a relative one is relative to the link's folder). On Windows the link is made by the build
// machine's "ln": Wine's own call for links reports success and makes none, while Wine follows
// the machine's links as Windows follows its own.
::testing::AssertionResult MakeLink(const std::string& target, const std::string& link);

// Removes a directory with everything below it, links included (not what they point to).
// On Windows the build machine's "rm" does it: Wine shows the machine's links to folders as
// folders, which the C++ library's removal would follow.
void RemoveAll(const std::string& path);

// Runs the running test again in a new process of this same program (with a filter for that
// test alone), with the environment changed by env: Windows' way to give a part of a test a
// fresh process of its own, where Linux forks. The child tells its part by an environment
// variable of env (ChildPart), runs it and reports through its output or files.
ProcessResult RunThisTestAgain(const std::vector<EnvChange>& env);
// The value of the variable in such a child; empty in any other process.
std::string ChildPart(const char* variable);
// Ends such a child at once, without the rest of the test: its scratch directory is removed
// and the process exits with the code.
[[noreturn]] void EndChildPart(int exitCode);

// A string block received from the library, freed with QM_HY_NS_Free.
using HostString = VarelleClient::HostString;

// Runs body to its end on a new thread whose stack has that many bytes, as a host thread may
// have (1 MiB is Windows' default); false when the thread could not be made.
bool RunOnStack(std::size_t stackBytes, const std::function<void()>& body);

// Captures trace lines while alive.
class TraceCapture {
public:
  TraceCapture();
  ~TraceCapture();
  std::vector<Logging::TraceLine> Lines() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

// Makes the next count allocations of QM_HY_NS_Alloc fail while alive.
class FailAllocations {
public:
  explicit FailAllocations(int count) { QM_HY_NS_FailNextAllocations(count); }
  ~FailAllocations() { QM_HY_NS_FailNextAllocations(0); }
};

// A test that checks that every component created during it was released and every string
// block freed.
class LeakCheckedTest : public ::testing::Test {
protected:
  void SetUp() override {
    liveAtStart_ = LeakDetection::LiveObjectCount();
    blocksAtStart_ = QM_HY_NS_OutstandingAllocations();
  }
  void TearDown() override {
    EXPECT_EQ(LeakDetection::LiveObjectCount(), liveAtStart_) << "components left alive";
    EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), blocksAtStart_) << "string blocks not freed";
  }

private:
  long liveAtStart_ = 0;
  long blocksAtStart_ = 0;
};

}  // namespace TestSupport
