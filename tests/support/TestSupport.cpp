#include "support/TestSupport.h"

#include "os/Os.h"

#ifdef _WIN32
#  include "os/CommandLine.h"
#  include "os/WindowsApi.h"
#else
#  include <pthread.h>
#  include <spawn.h>
#  include <sys/wait.h>
#endif
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
extern char** environ;
#endif

namespace TestSupport {

// On Windows "/work/a" becomes "Z:\work\a", while a relative "a/b" becomes "a\b" without a drive.
// The test for a leading slash reads the untouched path, because the copy has only backslashes by
// then.
std::string PlatformPath(const std::string& path) {
#ifdef _WIN32
  std::string windows = path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return path.compare(0, 1, "/") == 0 ? "Z:" + windows : windows;
#else
  return path;
#endif
}

// "Z:\work\a" becomes "/work/a". Only an upper-case "Z:" is cut off; a path on another drive keeps
// its letter and just has its slashes turned.
std::string BuildMachinePath(const std::string& path) {
#ifdef _WIN32
  std::string machine = path;
  for (char& c : machine) {
    if (c == '\\') c = '/';
  }
  return machine.compare(0, 2, "Z:") == 0 ? machine.substr(2) : machine;
#else
  return path;
#endif
}

// A relative path gets no drive in front, so the separator is at index 1 on both platforms.
std::string Separator() { return PlatformPath("a/b").substr(1, 1); }

// The slash is added before the conversion, so the trailing separator takes the platform's form
// too; the directories below rely on it being there.
std::string StageHost() { return PlatformPath(std::string(VARELLE_STAGE_HOST) + "/"); }
std::string StageBin() { return StageHost() + "bin" + Separator(); }
std::string StageDatabaseDir() { return StageHost() + "propertyDB" + Separator(); }
std::string StageSchemasDir() { return StageHost() + "schemas" + Separator(); }
std::string SourceDir() { return PlatformPath(std::string(VARELLE_SOURCE_DIR) + "/"); }
namespace {

// This process's part of the scratch folders' names: its id, and on Windows also its start
// time, since Wine gives the same small ids out again from run to run and a failed run's
// folders are kept.
const std::string& ProcessTag() {
  // Made once and then fixed: a tag that changed during the run would make the cleaner look for
  // folders under another name.
  static const std::string tag = [] {
    std::string text = std::to_string(getpid());
#ifdef _WIN32
    FILETIME created{}, exited{}, kernel{}, user{};
    if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
      char start[16];
      // The low 32 bits of the start time as eight hex digits, which fit the 16-byte buffer with
      // their terminator.
      std::snprintf(start, sizeof start, "%08lx", static_cast<unsigned long>(created.dwLowDateTime));
      text += std::string("-") + start;
    }
#endif
    return text;
  }();
  return tag;
}

// The root of this process's scratch folders: a folder of its own directly under the build
// machine's temporary directory (TMPDIR, else /tmp; on Windows its Z:\ form), so that no
// test's paths grow with the depth of the checkout or the build tree. The folder is claimed by
// making it: a name that is taken (by another process, or by a failed run's kept folders) is
// passed over. Empty, with the reason in failure, when none could be made.
struct Root {
  std::string dir;
  std::string failure;
};

const Root& ScratchRoot() {
  static const Root root = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += '/';
    std::error_code error;
    for (int n = 0; n < 1000; ++n) {
      const std::string dir =
          PlatformPath(base + "vt" + ProcessTag() + (n > 0 ? "-" + std::to_string(n) : ""));
      if (std::filesystem::create_directory(dir, error)) return Root{dir + Separator(), {}};
      if (error) break;
    }
    return Root{{}, "cannot make a scratch folder under " + PlatformPath(base) + ": " +
                        (error ? error.message() : "every name is taken")};
  }();
  return root;
}

std::string ScratchDirOf(const ::testing::TestInfo* test) {
  std::string name = "process";
  if (test != nullptr) {
    name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    }
#ifdef _WIN32
    // Windows paths stay within MAX_PATH (260 characters) unless they are written in the long
    // form, and the tests' files lie a few levels below: the folder name is kept short, with a
    // hash of the whole name keeping it apart from others.
    if (name.size() > 40) {
      char hash[16];
      std::snprintf(hash, sizeof hash, "%08zx", std::hash<std::string>{}(name));
      name = name.substr(0, 31) + "-" + hash;
    }
#else
    // Parameterised names can be long; keep the folder name within what file systems take.
    if (name.size() > 150) name.resize(150);
#endif
  }
  const Root& root = ScratchRoot();
  if (root.dir.empty()) throw std::runtime_error(root.failure);
  return root.dir + name + Separator();
}

// Removes the scratch directory of a test that passed or was skipped when it ends.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (ScratchRoot().dir.empty()) return;
    std::error_code error;
    const std::string dir = ScratchDirOf(&test);
    if (!std::filesystem::exists(dir, error)) return;
    if (test.result()->Failed()) {
      std::cout << "scratch folder kept: " << dir << std::endl;
      return;
    }
    // Under Wine a program that a test ran may still hold its files for a moment after it
    // ended: such a folder is tried again when the tests are done. (A tree deeper than
    // MAX_PATH is for its test to remove: the C++ library's walk on Windows stops there.)
    std::filesystem::remove_all(dir, error);
    if (error) pending_.push_back(dir);
  }
  // The process's own folders go when they were left empty.
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (ScratchRoot().dir.empty()) return;
    std::error_code error;
    for (const std::string& dir : pending_) {
      std::filesystem::remove_all(dir, error);
      if (error) std::cout << "scratch folder not removed: " << dir << ": " << error.message() << std::endl;
    }
    std::filesystem::remove(ScratchDirOf(nullptr), error);
    std::filesystem::remove(ScratchRoot().dir, error);
  }

  std::vector<std::string> pending_;
};

// Runs during static initialisation, so the listener is in place before the first test. GoogleTest
// owns the listener from Append on and deletes it.
const bool scratchCleanerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
  return true;
}();

}  // namespace

// Creates the folder on every call, which does nothing when it exists already. Code running in the
// same test gets the same folder each time, so file names within it must differ.
std::string ScratchDir() {
  (void)scratchCleanerInstalled;
  const std::string dir = ScratchDirOf(::testing::UnitTest::GetInstance()->current_test_info());
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  // Binary mode keeps line ends as given on Windows. The stream closes on return, so the caller
  // can read the file or hand it to a child at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
// RunBuildMachineProgram uses this to tell that no exit code was written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// The calling process's environment with the changes applied: an unset value removes the name.
std::vector<std::string> ChangedEnvironment(const std::vector<EnvChange>& env) {
  std::vector<std::string> current;
#ifdef _WIN32
  char* block = ::GetEnvironmentStringsA();
  // The block is a row of NUL-terminated strings ended by an empty one, so each step skips one
  // string and its terminator.
  for (const char* e = block; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
    if (*e != '=') current.push_back(e);  // "=C:=C:\\dir" entries are the drives' folders
  }
  if (block != nullptr) ::FreeEnvironmentStringsA(block);
#else
  for (char** e = environ; *e != nullptr; ++e) current.push_back(*e);
#endif
  std::vector<std::string> environment;
  // Every name mentioned in env is dropped here, and the loop below adds back those with a value.
  // With A=1 and B=2 in the process, the changes A=3 and B unset leave just A=3.
  for (std::string& entry : current) {
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const EnvChange& change : env) changed = changed || change.first == name;
    if (!changed) environment.push_back(std::move(entry));
  }
  for (const EnvChange& change : env) {
    if (change.second) environment.push_back(change.first + "=" + *change.second);
  }
  return environment;
}

#ifdef _WIN32
// An inheritable handle for one of the child's standard streams.
HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts argv with its output in the two files and waits for it; the exit code, or -1 (with
// the reason in failure when it could not be started).
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& outPath, const std::string& errPath, std::string& failure) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    Os::AppendQuotedArgument(line, a);
  }
  std::string block;
  for (const std::string& e : environment) block += e + '\0';
  block += '\0';
  // A child inherits every inheritable handle of the process: while one thread starts a child,
  // no other may hold the streams of its own child open, or that child would keep them too.
  static std::mutex starting;
  PROCESS_INFORMATION process{};
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(starting);
    // The first stream that does not open names the reason.
    const auto open = [&failure](const std::string& path, DWORD access, DWORD disposition) {
      HANDLE h = InheritableFile(path, access, disposition);
      if (h == INVALID_HANDLE_VALUE && failure.empty()) {
        failure = "cannot open " + path + ": " + Os::SystemErrorText(::GetLastError());
      }
      return h;
    };
    HANDLE in = open("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    if (failure.empty()) {
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = in;
      startup.hStdOutput = out;
      startup.hStdError = err;
      started = ::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, &block[0],
                                 nullptr, &startup, &process) != 0;
      if (!started) failure = Os::SystemErrorText(::GetLastError());
    }
    for (HANDLE h : {in, out, err}) {
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
  }
  int exitCode = -1;
  if (started) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) exitCode = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  return exitCode;
}
#else
int Spawn(const std::vector<std::string>& argv, std::vector<std::string>& environment,
          const std::string& outPath, const std::string& errPath, std::string& failure) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int exitCode = -1;
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  } else {
    failure = Os::SystemErrorText(static_cast<std::uint32_t>(spawned));
  }
  return exitCode;
}
#endif

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env) {
  ProcessResult result;
  if (argv.empty()) return result;
  std::vector<std::string> environment = ChangedEnvironment(env);

  // Output goes to files rather than pipes, so a chatty child cannot block on a full pipe.
  static std::atomic<int> counter{0};
  const std::string stem =
      ScratchDir() + "process-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string outPath = stem + ".out";
  const std::string errPath = stem + ".err";
  std::string failure;
  const int exitCode = Spawn(argv, environment, outPath, errPath, failure);
  if (exitCode >= 0) result.exitCode = exitCode;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  if (!failure.empty()) {
    result.started = false;
    result.err += "cannot start " + argv[0] + ": " + failure + "\n";
  }
  std::error_code ignored;
  std::filesystem::remove(outPath, ignored);
  std::filesystem::remove(errPath, ignored);
  return result;
}

ProcessResult RunBuildMachineProgram(const std::vector<std::string>& argv) {
#ifdef _WIN32
  static std::atomic<int> counter{0};
  const std::string stem = ScratchDir() + "machine-" + std::to_string(++counter);
  // The code is written last, and whole (renamed into place): its file tells the program's end,
  // which Wine does not wait for either.
  std::vector<std::string> command = {
      "Z:\\bin\\sh", "-c",
      "\"$@\" >\"$0.out\" 2>\"$0.err\"; echo $? >\"$0.part\"; mv \"$0.part\" \"$0.code\"",
      BuildMachinePath(stem)};
  command.insert(command.end(), argv.begin(), argv.end());
  // A shell that could not be started writes no code: there is nothing to wait for.
  ProcessResult shell = RunProcess(command);
  if (!shell.started) return shell;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code ignored;
  while (!std::filesystem::exists(stem + ".code", ignored) &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ProcessResult result;
  result.out = ReadFile(stem + ".out");
  result.err = ReadFile(stem + ".err");
  const std::string code = ReadFile(stem + ".code");
  if (!code.empty()) {
    result.exitCode = std::atoi(code.c_str());
  } else {
    result.err += "no exit code from " + argv[0] + " within 2 minutes\n";
  }
  for (const char* suffix : {".out", ".err", ".code"}) std::remove((stem + suffix).c_str());
  return result;
#else
  return RunProcess(argv);
#endif
}

ProcessResult RunXmllint(const std::string& schemaPath, const std::string& filePath) {
#ifdef _WIN32
  const std::string xmllint = "/usr/bin/xmllint";
#else
  const std::string xmllint = "xmllint";
#endif
  return RunBuildMachineProgram({xmllint, "--noout", "--nonet", "--schema",
                                 BuildMachinePath(schemaPath), BuildMachinePath(filePath)});
}

std::string FileUrl(const std::string& path) {
#ifdef _WIN32
  // "file:///Z:/dir/file"
  std::string url = "file:///" + path;
  for (char& c : url) {
    if (c == '\\') c = '/';
  }
  return url;
#else
  return "file://" + path;
#endif
}

::testing::AssertionResult MakeLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  // "--" ends the options, so a name starting with a dash is still taken as a path.
  const ProcessResult made = RunBuildMachineProgram(
      {"/bin/ln", "-s", "--", BuildMachinePath(target), BuildMachinePath(link)});
  if (made.exitCode != 0) {
    return ::testing::AssertionFailure() << "ln -s " << target << " " << link << ": " << made.err;
  }
#else
  std::error_code failed;
  std::filesystem::create_symlink(target, link, failed);
  if (failed) {
    return ::testing::AssertionFailure() << "link " << link << ": " << failed.message();
  }
#endif
  return ::testing::AssertionSuccess();
}

void RemoveAll(const std::string& path) {
#ifdef _WIN32
  RunBuildMachineProgram({"/bin/rm", "-rf", "--", BuildMachinePath(path)});
#else
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
#endif
}

ProcessResult RunThisTestAgain(const std::vector<EnvChange>& env) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a test there is nothing to repeat, and the default result with exit code -1 is
  // returned.
  if (test == nullptr) return {};
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  return RunProcess({Os::ExecutablePath(), filter}, env);
}

// An unset variable and an empty one look the same, so the parent must pass a non-empty value to
// mark its child.
std::string ChildPart(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? value : "";
}

void EndChildPart(int exitCode) {
  std::cout.flush();
  std::cerr.flush();
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir(), ignored);
  std::filesystem::remove(ScratchRoot().dir, ignored);
  std::_Exit(exitCode);
}

struct TraceCapture::State {
  mutable std::mutex mutex;
  std::vector<Logging::TraceLine> lines;
};

// The sink keeps its own share of the state, so a line being delivered while the capture is
// destroyed still has a live mutex and vector to go to.
TraceCapture::TraceCapture() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  Logging::LoggerFactory::SetCaptureSink([state](const Logging::TraceLine& line) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->lines.push_back(line);
  });
}

TraceCapture::~TraceCapture() { Logging::LoggerFactory::SetCaptureSink({}); }

// Copies under the lock, so the caller can go through the lines while other threads keep logging.
std::vector<Logging::TraceLine> TraceCapture::Lines() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lines;
}

Orvane::Installation StagedInstallation() {
  return Orvane::Installation{StageDatabaseDir(), StageSchemasDir()};
}

// The thread borrows body by address, which holds because this function waits for it to end. An
// exception must not leave body: on the new thread nothing would catch it and the program would
// end.
bool RunOnStack(std::size_t stackBytes, const std::function<void()>& body) {
#ifdef _WIN32
  struct Start {
    static DWORD WINAPI Run(void* raw) {
      (*static_cast<const std::function<void()>*>(raw))();
      return 0;
    }
  };
  // The size is reserved, not committed, so a large stack costs address space only.
  HANDLE thread = ::CreateThread(nullptr, stackBytes, &Start::Run,
                                 const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  const bool joined = ::WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  return joined;
#else
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A size below the system's minimum is refused here; made then stays false, no thread is started
  // and the join at the end is skipped.
  bool made = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
  pthread_t thread;
  made = made && pthread_create(
                     &thread, &attributes,
                     [](void* raw) -> void* {
                       (*static_cast<const std::function<void()>*>(raw))();
                       return nullptr;
                     },
                     const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attributes);
  return made && pthread_join(thread, nullptr) == 0;
#endif
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace TestSupport
