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

// <build>/stage/Halcyra/ with its directories, each ending in '/'.
std::string StageHost();
std::string StageBin();
std::string StageDatabaseDir();
std::string StageSchemasDir();
// The staged installation's directories, as a property set is built with them.
Orvane::Installation StagedInstallation();
// The source tree's data/, and a scratch directory of the running test's own (named after the
// test and the process, ending in '/'), so tests that run in parallel never share a file. It is
// removed when the test passes and kept for a look when it fails. Outside a test it is a
// directory of the process's own.
std::string SourceDir();
std::string ScratchDir();

// Writes text to a file, creating its directory; returns the path.
std::string WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// Runs a program to its end with the test's environment changed by env (a name with a value
// sets it, a name without one removes it); stdout and stderr are captured whole.
struct ProcessResult {
  int exitCode = -1;  // -1 when the program could not be started or did not exit normally
  std::string out;
  std::string err;
};
using EnvChange = std::pair<std::string, std::optional<std::string>>;
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<EnvChange>& env = {});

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
