#include "support/TestSupport.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace TestSupport {

std::string StageHost() { return std::string(VARELLE_STAGE_HOST) + "/"; }
std::string StageBin() { return StageHost() + "bin/"; }
std::string StageDatabaseDir() { return StageHost() + "propertyDB/"; }
std::string StageSchemasDir() { return StageHost() + "schemas/"; }
std::string SourceDir() { return std::string(VARELLE_SOURCE_DIR) + "/"; }
namespace {

std::string ScratchDirOf(const ::testing::TestInfo* test) {
  std::string name = "process";
  if (test != nullptr) {
    name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    }
    // Parameterised names can be long; keep the folder name within what file systems take.
    if (name.size() > 150) name.resize(150);
  }
  return std::string(VARELLE_TEST_BINARY_DIR) + "/scratch/" + name + "-" +
         std::to_string(getpid()) + "/";
}

// Removes a passing test's scratch directory when it ends.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (!test.result()->Passed()) return;
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDirOf(&test), ignored);
  }
  // The process's own directory goes when it was left empty.
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::error_code ignored;
    std::filesystem::remove(ScratchDirOf(nullptr), ignored);
  }
};

const bool scratchCleanerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
  return true;
}();

}  // namespace

std::string ScratchDir() {
  (void)scratchCleanerInstalled;
  const std::string dir = ScratchDirOf(::testing::UnitTest::GetInstance()->current_test_info());
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<EnvChange>& env) {
  ProcessResult result;
  if (argv.empty()) return result;

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const EnvChange& change : env) changed = changed || change.first == name;
    if (!changed) environment.push_back(entry);
  }
  for (const EnvChange& change : env) {
    if (change.second) environment.push_back(change.first + "=" + *change.second);
  }

  // Output goes to files rather than pipes, so a chatty child cannot block on a full pipe.
  static std::atomic<int> counter{0};
  const std::string stem =
      ScratchDir() + "process-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string outPath = stem + ".out";
  const std::string errPath = stem + ".err";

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

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

struct TraceCapture::State {
  mutable std::mutex mutex;
  std::vector<Logging::TraceLine> lines;
};

TraceCapture::TraceCapture() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  Logging::LoggerFactory::SetCaptureSink([state](const Logging::TraceLine& line) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->lines.push_back(line);
  });
}

TraceCapture::~TraceCapture() { Logging::LoggerFactory::SetCaptureSink({}); }

std::vector<Logging::TraceLine> TraceCapture::Lines() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lines;
}

Orvane::Installation StagedInstallation() {
  return Orvane::Installation{StageDatabaseDir(), StageSchemasDir()};
}

bool RunOnStack(std::size_t stackBytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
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
}

}  // namespace TestSupport
