// One construction of the sample Cortex-M set with its flash-programmer node, with each of its
// operator-new allocations made to fail in turn. Every point runs in a child process: the child
// builds the set through the manager (what a host sees) and directly, and reports whether each
// construction failed cleanly or gave the complete set. A crash, a success with an incomplete
// set, anything left alive after a failure, or a failed request spoiling the next one is a
// fault. On Linux each point gets a forked child; Windows has no fork, so there a few children
// (this program again, for this test alone) run a range of points each, one after another, and
// a child that crashes is followed by one that starts at the next point.
//
// VARELLE_SWEEP_POINT=<n> runs that one point in this process instead: under gdb, or in the
// sanitizer build, whose leak report at exit then gives the stacks of the blocks left.
#include "CountingNew.h"
#include "SampleSet.h"

#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringListProperty.h"
#include "model/Model.h"
#include "propertyset/Varelle.h"
#include "base/RefPtr.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#  include <cxxabi.h>
#  include <execinfo.h>
#  include <fcntl.h>
#  include <signal.h>
#  include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#  include "os/WindowsApi.h"
#  include <mutex>
#endif

namespace AllocationTests {
namespace {

using Orvane::QueryTo;
using Orvane::RefPtr;
using Orvane::Varelle;
using TestSupport::HostString;
using Strings = std::vector<std::string>;

const char* const kSetName = "sweep";
// A bound on the sweep, far above any count seen, so a miscounting child cannot run forever.
const long kMaxPoints = 200000;
// Children running at once, at most.
const unsigned kMaxChildren = 4;
// A child's report is cut to this size, well below what a pipe holds, so that a child never
// waits on its pipe for a parent that waits for the child.
const std::size_t kMaxReport = 16 * 1024;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build checks the failing paths for memory errors and skips the second request
// after a failure, a normal construction the plain build checks at every point: each child
// stays at two constructions.
constexpr bool kRequestAgainAfterFailure = false;
#else
constexpr bool kRequestAgainAfterFailure = true;
#endif

// ---- The set as a host sees it ----

// What is wrong with a listing compared with the reference; empty when they agree.
std::string Difference(const Strings& actual, const Strings& reference, hyIVarelle* set) {
  std::string text;
  for (const std::string& id : kFlashSettings) {
    hyIProperty* found = nullptr;
    set->GetProperty(id.c_str(), &found);
    if (found == nullptr) text += "no " + id + "; ";
    if (found != nullptr) found->Release();
  }
  std::size_t i = 0;
  while (i < actual.size() && i < reference.size() && actual[i] == reference[i]) ++i;
  if (i < actual.size() || i < reference.size()) {
    text += "listing line " + std::to_string(i + 1) + ": expected \"" +
            (i < reference.size() ? reference[i] : "<end>") + "\", got \"" +
            (i < actual.size() ? actual[i] : "<end>") + "\" (" + std::to_string(actual.size()) +
            " lines, reference " + std::to_string(reference.size()) + ")";
  }
  return text;
}

// ---- One point ----

nsresult RequestSet(hyIVarelleManager& manager, RefPtr<hyIVarelle>& set) {
  return RequestSampleSet(manager, kSetName, set);
}

// The arguments of the direct construction, made before any allocation is counted.
struct DirectArguments : SampleArguments {
  DirectArguments() { name = kSetName; }
};

struct References {
  Strings manager;
  Strings direct;
};

struct PointResult {
  bool managerReached = false;  // the point lay inside the manager's construction
  bool directReached = false;   // and inside the direct one
  Strings faults;
};

void CheckNothingLeft(const char* path, const LiveCounts& before, Strings& faults) {
  const std::string left = LeftAlive(before);
  if (!left.empty()) faults.push_back(std::string(path) + ": left alive: " + left);
}

void RunManagerPath(long point, hyIVarelleManager& manager, const References& references,
                    PointResult& result) {
  const LiveCounts before;
  RefPtr<hyIVarelle> set;
  nsresult rv = NS_OK;
  {  // what it said is gone before the blocks left alive are counted
    testing::internal::CaptureStderr();
    {
      OperatorNewProbe probe(point);
      rv = RequestSet(manager, set);
      result.managerReached = probe.Failed();
    }
    const std::string message = testing::internal::GetCapturedStderr();
    const std::string code = ResultText(rv);
    const std::string said = message.empty() ? "nothing" : "\"" + FirstLine(message) + "\"";
    if (NS_SUCCEEDED(rv)) {
      if (!message.empty()) result.faults.push_back("manager: " + code + " but said " + said);
      if (!set) {
        result.faults.push_back("manager: " + code + " without a set");
      } else {
        const std::string difference =
            Difference(Listing(set.get()), references.manager, set.get());
        if (!difference.empty()) {
          result.faults.push_back("manager: " + code + " with an incomplete set: " + difference);
        }
      }
    } else {
      if (set) result.faults.push_back("manager: failed with " + code + " but handed out a set");
      // A set that cannot be built for want of memory fails as a build does, saying why (never
      // as a fault of the file); memory running out outside the build is the method's own
      // out-of-memory result.
      const bool memorySaid = message.find("memory ran out") != std::string::npos;
      if (rv == NS_ERROR_FAILURE ? !memorySaid
                                 : rv != NS_ERROR_OUT_OF_MEMORY || !(message.empty() || memorySaid)) {
        result.faults.push_back("manager: failed with " + code + " and said " + said);
      }
    }
  }
  set.Reset();
  manager.RemovePropertySet(kSetName);
  CheckNothingLeft("manager", before, result.faults);

  if (NS_FAILED(rv) && kRequestAgainAfterFailure) {
    // The failure leaves nothing behind that spoils the next request.
    testing::internal::CaptureStderr();
    rv = RequestSet(manager, set);
    std::string said = testing::internal::GetCapturedStderr();
    std::replace(said.begin(), said.end(), '\n', '|');
    if (NS_FAILED(rv) || !set) {
      result.faults.push_back("manager: the request after the failure failed too, with " +
                              ResultText(rv) + ": \"" + said + "\"");
    } else {
      const std::string difference = Difference(Listing(set.get()), references.manager, set.get());
      if (!difference.empty()) {
        result.faults.push_back("manager: the request after the failure gave an incomplete set: " +
                                difference);
      }
    }
    set.Reset();
    manager.RemovePropertySet(kSetName);
  }
}

void RunDirectPath(long point, const DirectArguments& args, const References& references,
                   PointResult& result) {
  const LiveCounts before;
  RefPtr<Varelle> set;
  {
    OperatorNewProbe probe(point);
    try {
      set = BuildSampleDirectly(args);
    } catch (const std::bad_alloc&) {
      // Failed cleanly, as what it is.
    } catch (const std::exception& error) {
      std::string what = error.what();  // on one line, as a fault is reported
      std::replace(what.begin(), what.end(), '\n', '|');
      result.faults.push_back("direct: threw \"" + what + "\", not std::bad_alloc");
    } catch (...) {
      result.faults.push_back("direct: threw something other than std::bad_alloc");
    }
    result.directReached = probe.Failed();
  }
  if (set) {
    const std::string difference = Difference(Listing(set.get()), references.direct, set.get());
    if (!difference.empty()) result.faults.push_back("direct: incomplete set: " + difference);
  }
  set.Reset();
  CheckNothingLeft("direct", before, result.faults);
}

PointResult RunPoint(long point, hyIVarelleManager& manager, const DirectArguments& args,
                     const References& references) {
  PointResult result;
  RunManagerPath(point, manager, references, result);
  RunDirectPath(point, args, references, result);
  return result;
}

// ---- The children ----

struct ChildOutcome {
  bool managerReached = false;
  bool directReached = false;
  Strings faults;  // empty when there is none
  Strings stack;   // of a crash
};

#ifndef _WIN32
// Without the address sanitizer, which reports crashes itself, a crashing child writes its
// stack to standard error before it dies of the signal.
#if !defined(__SANITIZE_ADDRESS__)
void WriteStackAndDie(int signalNumber) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}
#endif

void InstallCrashReporter() {
#if !defined(__SANITIZE_ADDRESS__)
  void* frames[1];
  backtrace(frames, 1);  // loads the unwinder now, not inside the handler
  for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(s, WriteStackAndDie);
#endif
}

const int kChildFaults = 3;  // the child's exit status when it found faults

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// The frame lines of a crash report on the child's standard error (the sanitizer's "#n"
// frames, or the crash reporter's lines) with the sanitizer's summary lines, at most 40.
Strings StackOf(const std::string& errorText) {
  std::istringstream in(errorText);
  Strings stack;
  for (std::string line; std::getline(in, line) && stack.size() < 40;) {
    const bool frame = line.find("    #") == 0 || line.find("[0x") != std::string::npos;
    const bool summary = line.find("ERROR: AddressSanitizer") != std::string::npos ||
                         line.find("runtime error") != std::string::npos ||
                         line.find("SUMMARY") == 0;
    if (frame || summary) stack.push_back(line);
  }
  return stack;
}

// The function of a frame line, demangled; empty when the line names none.
std::string FunctionOf(const std::string& frame) {
  std::string name;
  if (frame.find("    #") == 0) {  // the sanitizer's form: "#n 0x... in function file"
    const std::size_t in = frame.find(" in ");
    if (in == std::string::npos) return "";
    name = frame.substr(in + 4);
    name = name.substr(0, name.find(" /"));
    return name.substr(0, name.find(" ("));
  }
  // The crash reporter's form: "library(function+0x...)[0x...]".
  const std::size_t open = frame.find('(');
  const std::size_t plus = frame.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return "";
  name = frame.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (demangled != nullptr) {
    name = demangled;
    std::free(demangled);
  }
  return name;
}

// The innermost three named functions of a stack, innermost first, past the crash reporter,
// the C library's signal frames and the C++ runtime's unwinder.
std::string Signature(const Strings& stack) {
  std::string signature;
  int named = 0;
  for (const std::string& frame : stack) {
    bool runtime = false;
    for (const char* skipped : {"libc.so", "libstdc++.so", "libgcc_s.so", "WriteStackAndDie"}) {
      runtime = runtime || frame.find(skipped) != std::string::npos;
    }
    if (runtime) continue;
    const std::string function = FunctionOf(frame);
    if (function.empty()) continue;
    signature += (named > 0 ? " < " : "") + function.substr(0, function.find('('));
    if (++named == 3) break;
  }
  return signature.empty() ? "no stack" : signature;
}

// A child running one point: it writes its report to the pipe and its standard error to a
// file of its own.
struct Child {
  long point = 0;
  int report = -1;
  std::string errorPath;
};

// Starts the child for one point; pid 0 when it could not be started.
pid_t StartChild(long point, hyIVarelleManager& manager, const DirectArguments& args,
                 const References& references, const std::string& errorPath, Child& child) {
  int channel[2];
  if (pipe(channel) != 0) return 0;
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error >= 0) {
      dup2(error, STDERR_FILENO);
      close(error);
    }
    InstallCrashReporter();
    const PointResult result = RunPoint(point, manager, args, references);
    std::string report = std::string(result.managerReached ? "1" : "0") +
                         (result.directReached ? "1" : "0") + "\n";
    for (const std::string& fault : result.faults) report += fault + "\n";
    if (report.size() > kMaxReport) report = report.substr(0, kMaxReport) + "<report cut>\n";
    WriteAll(channel[1], report);
    close(channel[1]);
    _exit(result.faults.empty() ? 0 : kChildFaults);
  }
  close(channel[1]);
  if (pid < 0) {
    close(channel[0]);
    return 0;
  }
  child = {point, channel[0], errorPath};
  return pid;
}

// The outcome of a child that has ended with this status.
ChildOutcome Collect(const Child& child, int status) {
  ChildOutcome outcome;
  const std::string report = ReadAll(child.report);
  close(child.report);
  std::istringstream lines(report);
  std::string line;
  if (std::getline(lines, line) && line.size() == 2) {
    outcome.managerReached = line[0] == '1';
    outcome.directReached = line[1] == '1';
  }
  while (std::getline(lines, line)) outcome.faults.push_back(line);
  const bool cleanExit = WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
                                               WEXITSTATUS(status) == kChildFaults);
  if (!cleanExit) {
    // A crash: the point is taken as reached, so the sweep goes on past it.
    outcome.managerReached = true;
    outcome.stack = StackOf(TestSupport::ReadFile(child.errorPath));
    const std::string how =
        WIFSIGNALED(status) ? "crashed with signal " + std::to_string(WTERMSIG(status)) + " (" +
                                  strsignal(WTERMSIG(status)) + ")"
                            : "ended with status " + std::to_string(WEXITSTATUS(status));
    outcome.faults.push_back(how + (report.empty() ? " before it reported" : " after it reported") +
                             " in " + Signature(outcome.stack));
  }
  return outcome;
}

#endif  // !_WIN32

#ifdef _WIN32
// The variable that makes this program a child of the sweep: "<first> <last> <progress file>".
const char* const kRangeVariable = "VARELLE_SWEEP_RANGE";

// A crash in a child ends it with the exception's code, after a line on standard error that
// names the code and the module and offset where it struck.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  char module[MAX_PATH] = "?";
  HMODULE handle = nullptr;
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record.ExceptionAddress), &handle)) {
    ::GetModuleFileNameA(handle, module, sizeof module);
    offset -= reinterpret_cast<std::uintptr_t>(handle);
  }
  const char* name = std::strrchr(module, '\\');
  char line[MAX_PATH + 100];
  const int length = std::snprintf(line, sizeof line, "exception 0x%08lX in %s at +0x%lx\n",
                                   static_cast<unsigned long>(record.ExceptionCode),
                                   name != nullptr ? name + 1 : module,
                                   static_cast<unsigned long>(offset));
  DWORD written = 0;
  if (length > 0) {
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written,
                nullptr);
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

// The child's part: the points of its range in turn, each with a line in the progress file
// before it and its outcome after it, up to a point past both constructions.
void RunRange(const std::string& range, hyIVarelleManager& manager, const DirectArguments& args,
              const References& references) {
  std::istringstream words(range);
  long first = 0, last = 0;
  std::string path;
  if (!(words >> first >> last >> path)) return;
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(ReportCrash);
  std::FILE* progress = std::fopen(path.c_str(), "wb");
  if (progress == nullptr) return;
  for (long point = first; point <= last; ++point) {
    std::fprintf(progress, "start %ld\n", point);
    std::fflush(progress);
    const PointResult result = RunPoint(point, manager, args, references);
    for (const std::string& fault : result.faults) {
      std::fprintf(progress, "fault %s\n", fault.c_str());
    }
    std::fprintf(progress, "done %ld %d %d\n", point, result.managerReached ? 1 : 0,
                 result.directReached ? 1 : 0);
    std::fflush(progress);
    if (!result.managerReached && !result.directReached) break;
  }
  std::fprintf(progress, "end\n");
  std::fclose(progress);
}

// What one child wrote to its progress file.
struct Progress {
  std::map<long, ChildOutcome> done;  // by point
  long started = 0;                   // the point it was on when it ended; 0 between points
  bool finished = false;              // it came to the end of its part
};

Progress ReadProgress(const std::string& path) {
  Progress progress;
  std::istringstream lines(TestSupport::ReadFile(path));
  Strings faults;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "start") {
      words >> progress.started;
      faults.clear();
    } else if (tag == "fault") {
      faults.push_back(line.substr(tag.size() + 1));
    } else if (tag == "done") {
      long point = 0;
      int manager = 0, direct = 0;
      words >> point >> manager >> direct;
      ChildOutcome& outcome = progress.done[point];
      outcome.managerReached = manager != 0;
      outcome.directReached = direct != 0;
      outcome.faults = faults;
      faults.clear();
      progress.started = 0;
    } else if (tag == "end") {
      progress.finished = true;
    }
  }
  return progress;
}

// A crashed child's standard error, at most 40 lines: the crash line and what the runtime said.
Strings StackOf(const std::string& errorText) {
  std::istringstream in(errorText);
  Strings stack;
  for (std::string line; std::getline(in, line) && stack.size() < 40;) {
    if (!line.empty()) stack.push_back(line);
  }
  return stack;
}

// The crash line's exception and module, without the offset.
std::string Signature(const Strings& stack) {
  for (const std::string& line : stack) {
    if (line.compare(0, 10, "exception ") == 0) return line.substr(0, line.find(" at +"));
  }
  return "no crash report";
}

// What the sweep found: the points with faults and the first point past both constructions.
struct Sweep {
  std::map<long, ChildOutcome> faulty;  // by point
  long end = kMaxPoints + 1;
  std::string failure;  // what kept children from running their parts
};

// The points 1 to points split among a few children, the last running on until a point past
// both constructions; each range is run by children of this program one after another, a new
// one starting after a point whose child crashed.
Sweep SweepInChildren(long points) {
  const unsigned slots = std::max(1u, std::min(kMaxChildren, std::thread::hardware_concurrency()));
  const long size = (points + slots - 1) / slots;
  const std::string stem =
      TestSupport::ScratchDir() + "allocation-sweep-" + std::to_string(getpid()) + "-";
  std::mutex mutex;
  Sweep sweep;
  const auto runRange = [&](unsigned index, long first, long last) {
    const std::string path = stem + std::to_string(index) + ".progress";
    while (first <= last) {
      const std::string part = std::to_string(first) + " " + std::to_string(last) + " " + path;
      const TestSupport::ProcessResult child = TestSupport::RunThisTestAgain({{kRangeVariable, part}});
      const Progress progress = ReadProgress(path);
      std::remove(path.c_str());
      const std::string ended = child.exitCode >= 0
                                    ? "ended with code " + std::to_string(child.exitCode)
                                    : std::string("crashed");
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& [point, outcome] : progress.done) {
        if (!outcome.faults.empty()) sweep.faulty[point] = outcome;
        if (!outcome.managerReached && !outcome.directReached) sweep.end = std::min(sweep.end, point);
      }
      if (progress.finished && child.exitCode == 0) return;
      if (progress.finished || progress.started == 0) {
        sweep.failure += "the child for points " + part + " " + ended + " outside a point:\n" +
                         child.out + child.err + "\n";
        return;
      }
      // A crash: the point is taken as reached, so the sweep goes on past it.
      ChildOutcome crash;
      crash.managerReached = true;
      crash.stack = StackOf(child.err);
      crash.faults.push_back(ended + " before it reported in " + Signature(crash.stack));
      sweep.faulty[progress.started] = crash;
      first = progress.started + 1;
    }
  };
  std::vector<std::thread> children;
  for (unsigned i = 0; i < slots; ++i) {
    const long first = 1 + static_cast<long>(i) * size;
    children.emplace_back(runRange, i, first, i + 1 == slots ? kMaxPoints : first + size - 1);
  }
  for (std::thread& child : children) child.join();
  return sweep;
}
#endif  // _WIN32

// The faults of a sweep grouped by kind (a fault's text with its numbers left out), each with
// the points that show it, and with the stack of its first point for a crash.
class FaultTable {
public:
  void Add(long point, const ChildOutcome& outcome) {
    for (const std::string& fault : outcome.faults) {
      std::string kind;
      for (char c : fault) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
          kind += c;
        } else if (kind.empty() || kind.back() != '#') {
          kind += '#';
        }
      }
      Group& group = groups_[kind];
      if (group.points.empty()) {
        group.example = fault;
        group.stack = outcome.stack;
      }
      group.points.push_back(point);
    }
  }

  std::string Text() const {
    std::ostringstream text;
    for (const auto& [kind, group] : groups_) {
      text << "  " << group.points.size() << " points: " << group.example << "\n    N = "
           << Ranges(group.points) << "\n";
      if (!group.stack.empty()) {
        text << "    stack at N=" << group.points.front() << ":\n";
        for (const std::string& frame : group.stack) text << "      " << frame << "\n";
      }
    }
    return text.str();
  }

private:
  struct Group {
    std::vector<long> points;  // in increasing order
    std::string example;       // the fault at the first point
    Strings stack;
  };

  // "1-4, 9, 12-13", at most 80 ranges.
  static std::string Ranges(const std::vector<long>& points) {
    std::string text;
    std::size_t ranges = 0;
    for (std::size_t i = 0; i < points.size();) {
      std::size_t j = i;
      while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
      if (++ranges > 80) return text + ", ... (" + std::to_string(points.size() - i) + " more)";
      text += (text.empty() ? "" : ", ") + std::to_string(points[i]) +
              (j > i ? "-" + std::to_string(points[j]) : "");
      i = j + 1;
    }
    return text;
  }

  std::map<std::string, Group> groups_;
};

// ---- The test ----

class ConstructionSweep : public TestSupport::LeakCheckedTest {
protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    manager = Manager();
    ASSERT_TRUE(manager);
  }
  void TearDown() override {
    manager->RemovePropertySet(kSetName);
    manager.Reset();
    LeakCheckedTest::TearDown();
  }

  // The reference listings of unarmed constructions, checked for the flash settings.
  void MakeReferences() {
    RefPtr<hyIVarelle> set;
    ASSERT_EQ(RequestSet(*manager, set), NS_OK);
    ASSERT_TRUE(set);
    references.manager = Listing(set.get());
    ASSERT_EQ(Difference(references.manager, references.manager, set.get()), "");
    set.Reset();
    manager->RemovePropertySet(kSetName);

    RefPtr<Varelle> direct = BuildSampleDirectly(args);
    references.direct = Listing(direct.get());
    ASSERT_EQ(Difference(references.direct, references.direct, direct.get()), "");
    EXPECT_EQ(references.direct, references.manager) << "the two ways build the same set";
  }

  // The allocations of one unarmed construction on each path. An unarmed construction and
  // the release of its set leave nothing alive, or the children's checks would mean nothing.
  std::pair<long, long> CountAllocations() {
    long viaManager = 0, direct = 0;
    {
      const LiveCounts before;
      RefPtr<hyIVarelle> set;
      {
        OperatorNewProbe probe;
        EXPECT_EQ(RequestSet(*manager, set), NS_OK);
        viaManager = probe.Count();
      }
      set.Reset();
      manager->RemovePropertySet(kSetName);
      EXPECT_EQ(LeftAlive(before), "") << "through the manager";
    }
    {
      const LiveCounts before;
      RefPtr<Varelle> set;
      {
        OperatorNewProbe probe;
        set = BuildSampleDirectly(args);
        direct = probe.Count();
      }
      set.Reset();
      EXPECT_EQ(LeftAlive(before), "") << "directly";
    }
    return {viaManager, direct};
  }

  RefPtr<hyIVarelleManager> manager;
  const DirectArguments args;
  References references;
};

TEST_F(ConstructionSweep, EveryFailedAllocationFailsCleanlyOrGivesTheCompleteSet) {
  ASSERT_NO_FATAL_FAILURE(MakeReferences());
  const auto [viaManager, direct] = CountAllocations();
  ASSERT_GT(viaManager, 0) << "the replaced operator new does not count";
  const long points = std::max(viaManager, direct);

#ifdef _WIN32
  const std::string range = TestSupport::ChildPart(kRangeVariable);
  if (!range.empty()) {
    RunRange(range, *manager, args, references);
    TestSupport::EndChildPart(0);
  }
#endif

  if (const char* only = std::getenv("VARELLE_SWEEP_POINT")) {
    const long point = std::atol(only);
    const PointResult result = RunPoint(point, *manager, args, references);
    std::cout << "point " << point << " (manager reached " << result.managerReached
              << ", direct reached " << result.directReached << ")\n";
    for (const std::string& fault : result.faults) ADD_FAILURE() << fault;
    return;
  }

#ifdef _WIN32
  const Sweep sweep = SweepInChildren(points);
  ASSERT_EQ(sweep.failure, "");
  const std::map<long, ChildOutcome>& faulty = sweep.faulty;
  const long end = sweep.end;
#else
  // Points in increasing order, a few children at a time, until a child reports a point past
  // both constructions.
  const unsigned slots = std::max(1u, std::min(kMaxChildren, std::thread::hardware_concurrency()));
  const std::string errorStem =
      TestSupport::ScratchDir() + "allocation-sweep-" + std::to_string(getpid()) + "-";
  std::vector<std::string> freePaths;
  for (unsigned i = 0; i < slots; ++i) freePaths.push_back(errorStem + std::to_string(i) + ".err");
  const std::vector<std::string> errorPaths = freePaths;

  std::map<pid_t, Child> running;
  std::map<long, ChildOutcome> faulty;  // by point
  long next = 1;
  long end = kMaxPoints + 1;  // the first point past both constructions
  bool startFailed = false;
  while (true) {
    while (!startFailed && running.size() < slots && next < end && next <= kMaxPoints) {
      Child child;
      const pid_t pid = StartChild(next, *manager, args, references, freePaths.back(), child);
      if (pid == 0) {
        startFailed = true;
        break;
      }
      freePaths.pop_back();
      running[pid] = child;
      ++next;
    }
    if (running.empty()) break;
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      break;
    }
    auto found = running.find(pid);
    if (found == running.end()) continue;  // not one of the sweep's children
    const Child child = found->second;
    running.erase(found);
    freePaths.push_back(child.errorPath);
    const ChildOutcome outcome = Collect(child, status);
    if (!outcome.faults.empty()) faulty[child.point] = outcome;
    if (!outcome.managerReached && !outcome.directReached) end = std::min(end, child.point);
  }
  for (const std::string& path : errorPaths) std::remove(path.c_str());
  ASSERT_FALSE(startFailed) << "a child could not be started at point " << next;
#endif

  FaultTable table;
  long faultyPoints = 0;
  for (const auto& [point, outcome] : faulty) {
    if (point >= end) continue;
    ++faultyPoints;
    table.Add(point, outcome);
  }
  std::cout << "operator-new sweep: " << viaManager << " allocations through the manager, "
            << direct << " direct; " << end - 1 << " points run, " << faultyPoints
            << " with faults\n";
  EXPECT_EQ(end - 1, points) << "the children counted otherwise than the unarmed runs";
  EXPECT_EQ(faultyPoints, 0) << "faults by kind, with the failing allocations N that show them:\n"
                             << table.Text();
}

}  // namespace
}  // namespace AllocationTests
