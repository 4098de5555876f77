#include "Installation.h"

#include "Console.h"
#include "os/Os.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

extern char** environ;

namespace VarelleHost {

namespace fs = std::filesystem;

const char* const kTemporaryInstallationVariable = "VARELLE_HOST_TEMPORARY_INSTALLATION";

namespace {

fs::path ExecutableFile() { return fs::path(Os::ExecutablePath()); }

bool SameDirectory(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// A temporary installation, removed with the object. Links are removed, never followed.
class TemporaryInstallation {
public:
  ~TemporaryInstallation() {
    if (root_.empty()) return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool Make(const DatabaseFile& file, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/varelle-db-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      error = "cannot make a temporary installation in " + pattern + ": " + std::strerror(errno);
      return false;
    }
    root_ = name.data();
    std::error_code ec;
    const fs::path realBin = fs::canonical(ExecutableFile().parent_path(), ec);
    if (ec) return Fail("cannot resolve this program's directory", ec, error);
    const fs::path host = root_ / "Halcyra";
    bin_ = host / "bin";
    fs::create_directories(bin_, ec);
    if (ec) return Fail("cannot make " + bin_.string(), ec, error);
    executable_ = bin_ / ExecutableFile().filename();
    fs::directory_iterator entries(realBin, ec);
    if (ec) return Fail("cannot list " + realBin.string(), ec, error);
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
      const fs::directory_entry& entry = *entries;
      const fs::path to = bin_ / entry.path().filename();
      if (entry.path().filename() == ExecutableFile().filename()) {
        // The loader looks for the libraries beside the program's real file: a link would not do.
        fs::create_hard_link(entry.path(), to, ec);
        if (ec) fs::copy_file(entry.path(), to, ec);
      } else {
        fs::create_symlink(entry.path(), to, ec);
      }
      if (ec) return Fail("cannot place " + to.string(), ec, error);
    }
    if (ec) return Fail("cannot list " + realBin.string(), ec, error);
    fs::create_directory_symlink(file.folder, host / "propertyDB", ec);
    if (!ec) fs::create_directory_symlink(realBin.parent_path() / "schemas", host / "schemas", ec);
    if (ec) return Fail("cannot link the database and schemas directories", ec, error);
    databasePath_ = (host / "propertyDB" / file.name).string();
    return true;
  }

  const fs::path& Executable() const { return executable_; }
  const std::string& DatabasePath() const { return databasePath_; }

private:
  bool Fail(const std::string& what, const std::error_code& ec, std::string& error) {
    error = what + " for the temporary installation: " + ec.message();
    return false;
  }

  fs::path root_, bin_, executable_;
  std::string databasePath_;
};

volatile sig_atomic_t childPid = 0;

// SIGTERM and SIGHUP reach the child; the temporary installation goes when it has ended.
void Forward(int signal) {
  if (childPid > 0) ::kill(childPid, signal);
}

// Runs argv to its end with the terminal's interrupts left to it; the exit status it gave, or
// 128 + the signal that ended it.
int SpawnAndWait(std::vector<char*>& argv, std::string& error) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.push_back(std::string(kTemporaryInstallationVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  struct sigaction ignore {
  }, forward{}, oldInt{}, oldQuit{}, oldTerm{}, oldHup{};
  ignore.sa_handler = SIG_IGN;
  forward.sa_handler = Forward;
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  ::sigaction(SIGTERM, &forward, &oldTerm);
  ::sigaction(SIGHUP, &forward, &oldHup);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  int result = 1;
  if (spawned != 0) {
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
  } else {
    childPid = pid;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    childPid = 0;
    result = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);
  return result;
}

}  // namespace

std::string InstallationHost() {
  const fs::path bin = ExecutableFile().parent_path();
  return (bin.parent_path() / "").string();
}

bool LocateDatabase(const std::string& given, DatabaseFile& file, std::string& error) {
  // Opened without waiting, so that a pipe named by mistake is refused rather than read.
  std::string path = given;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && !path.empty() && path.find('/') == std::string::npos) {
    // A bare file name that is not in the working directory names, as it always did, a file
    // of the installation's database directory.
    const std::string inInstallation = InstallationHost() + "propertyDB/" + path;
    fd = ::open(inInstallation.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
      path = inInstallation;
    else
      errno = ENOENT;
  }
  if (fd < 0) {
    error = "cannot read the database file " + given + ": " + std::strerror(errno);
    return false;
  }
  struct ::stat status;
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  if (!regular) {
    error = "the database file " + given + " is not a regular file";
    return false;
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) {
    error = "cannot tell where the database file " + given + " lies: " + ec.message();
    return false;
  }
  file.folder = absolute.parent_path().string();
  file.name = absolute.filename().string();
  file.inInstallation = SameDirectory(file.folder, fs::path(InstallationHost()) / "propertyDB");
  return true;
}

int RunFromTemporaryInstallation(int argc, char** argv, int dbFirst, int dbEnd, const DatabaseFile& file) {
  if (std::getenv(kTemporaryInstallationVariable) != nullptr) {
    // A run from a temporary installation whose database directory is not the file's folder:
    // going on would make installations without end.
    return Failure("the temporary installation does not hold " + file.folder + "; nothing was built");
  }
  TemporaryInstallation installation;
  std::string error;
  if (!installation.Make(file, error)) return Failure(error);
  std::string executable = installation.Executable().string();
  std::string dbOption = "--db";
  std::string dbPath = installation.DatabasePath();
  std::vector<char*> args{executable.data()};
  for (int i = 1; i < argc; ++i) {
    if (i == dbFirst) {
      args.push_back(dbOption.data());
      args.push_back(dbPath.data());
    }
    if (i < dbFirst || i >= dbEnd) args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  const int status = SpawnAndWait(args, error);
  if (!error.empty()) return Failure(error);
  return status;
}

}  // namespace VarelleHost
