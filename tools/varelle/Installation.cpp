#include "Installation.h"

#include "Console.h"
#include "os/Os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>
#include <system_error>
#include <vector>

#ifdef _WIN32
#  include "Process.h"
#  include <sys/stat.h>
#  include "os/WindowsApi.h"
#else
#  include <fcntl.h>
#  include <signal.h>
#  include <spawn.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>

extern char** environ;
#endif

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
    std::error_code ec;
    fs::remove_all(root_, ec);
#ifdef _WIN32
    // Windows releases an ended program's image and DLLs a moment after the wait for it
    // returns; until then they cannot be deleted ("Sharing violation"). Up to 5 s is waited.
    for (int attempt = 0; ec && attempt < 50; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ec.clear();
      fs::remove_all(root_, ec);
    }
#endif
    if (ec) Warning("cannot remove the temporary installation " + root_.string() + ": " + ec.message());
  }

  bool Make(const DatabaseFile& file, std::string& error) {
    if (!MakeRoot(error)) return false;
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
#ifdef _WIN32
      // The system finds a program's DLLs beside the program's file as it was started, so each
      // file is placed itself, as a copy: a hard link to a program or DLL this process runs
      // could not be deleted at the end while it does.
      fs::copy_file(entry.path(), to, ec);
#else
      if (entry.path().filename() == ExecutableFile().filename()) {
        // The loader looks for the libraries beside the program's real file: a link would not do.
        PlaceFile(entry.path(), to, ec);
      } else {
        fs::create_symlink(entry.path(), to, ec);
      }
#endif
      if (ec) return Fail("cannot place " + to.string(), ec, error);
    }
    if (ec) return Fail("cannot list " + realBin.string(), ec, error);
#ifdef _WIN32
    // Links to directories need rights a user seldom has on Windows: the database folder's
    // files (the library reads the database and the per-part files beside it, no
    // subdirectory) and the schemas are placed file by file instead.
    PlaceFiles(file.folder, host / "propertyDB", ec);
    if (!ec) PlaceFiles(realBin.parent_path() / "schemas", host / "schemas", ec);
    if (ec) return Fail("cannot place the database and schemas files", ec, error);
#else
    fs::create_directory_symlink(file.folder, host / "propertyDB", ec);
    if (!ec) fs::create_directory_symlink(realBin.parent_path() / "schemas", host / "schemas", ec);
    if (ec) return Fail("cannot link the database and schemas directories", ec, error);
#endif
    databasePath_ = (host / "propertyDB" / file.name).string();
    return true;
  }

  const fs::path& Executable() const { return executable_; }
  const std::string& DatabasePath() const { return databasePath_; }

private:
  // Makes root_, a new directory under the system's place for temporary files.
  bool MakeRoot(std::string& error) {
#ifdef _WIN32
    // GetTempPathA: TMP, TEMP or the profile's folder, ending in a separator.
    char tmp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof tmp, tmp);
    if (length == 0 || length > MAX_PATH) {
      error = "cannot tell the folder for temporary files for the temporary installation";
      return false;
    }
    const std::string base = std::string(tmp, length) + "varelle-db-";
    DWORD failure = ERROR_ALREADY_EXISTS;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      char suffix[40];
      std::snprintf(suffix, sizeof suffix, "%lx-%lx-%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                    static_cast<unsigned long>(::GetTickCount()), attempt);
      const std::string name = base + suffix;
      if (::CreateDirectoryA(name.c_str(), nullptr)) {
        root_ = name;
        return true;
      }
      failure = ::GetLastError();
      if (failure != ERROR_ALREADY_EXISTS) break;
    }
    error = "cannot make a temporary installation in " + base + "*: " + Os::SystemErrorText(failure);
    return false;
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/varelle-db-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      error = "cannot make a temporary installation in " + pattern + ": " + std::strerror(errno);
      return false;
    }
    root_ = name.data();
    return true;
#endif
  }

  // A hard link to from where the file system allows, a copy elsewhere.
  static void PlaceFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, ec);
  }

#ifdef _WIN32
  // Copies every regular file of from (links followed) into the new directory to. Copies, not
  // hard links: deleting a link at the end opens the file for deletion, and while it is open
  // so, every other process's open of the same file (another host reading the installation's
  // schemas) fails with a sharing violation.
  static void PlaceFiles(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::create_directory(to, ec);
    if (ec) return;
    fs::directory_iterator entries(from, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
      std::error_code typeError;
      if (!entries->is_regular_file(typeError)) continue;
      fs::copy_file(entries->path(), to / entries->path().filename(), ec);
    }
  }
#endif

  bool Fail(const std::string& what, const std::error_code& ec, std::string& error) {
    error = what + " for the temporary installation: " + ec.message();
    return false;
  }

  fs::path root_, bin_, executable_;
  std::string databasePath_;
};

#ifdef _WIN32
// Runs arguments to its end with this installation's variable set in its environment; the
// exit status it gave. The console's Ctrl+C reaches it, and this program waits for its end so
// that the temporary installation goes.
int SpawnAndWait(const std::vector<std::string>& arguments, std::string& error) {
  ::SetEnvironmentVariableA(kTemporaryInstallationVariable, "1");
  std::fflush(stdout);
  std::fflush(stderr);
  int status = 1;
  VarelleTools::RunAndWait(arguments, status, error);
  return status;
}
#else
volatile sig_atomic_t childPid = 0;

// SIGTERM and SIGHUP reach the child; the temporary installation goes when it has ended.
void Forward(int signal) {
  if (childPid > 0) ::kill(childPid, signal);
}

// Runs argv to its end with the terminal's interrupts left to it; the exit status it gave, or
// 128 + the signal that ended it.
int SpawnAndWait(const std::vector<std::string>& arguments, std::string& error) {
  std::vector<std::string> strings = arguments;
  std::vector<char*> argv;
  for (std::string& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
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

#endif

}  // namespace

std::string InstallationHost() {
  const fs::path bin = ExecutableFile().parent_path();
  return (bin.parent_path() / "").string();
}

std::string InstallationDatabaseDirectory() { return InstallationHost() + "propertyDB" + Os::PathSeparator(); }

namespace {

// A bare file name: no directory part (on Windows no drive either).
bool BareName(const std::string& path) {
#ifdef _WIN32
  return !path.empty() && path.find_first_of("/\\:") == std::string::npos;
#else
  return !path.empty() && path.find('/') == std::string::npos;
#endif
}

#ifdef _WIN32
// Whether path names a regular file this program can read; errno set when it names none.
// Checked before opening, since opening a folder fails for lack of rights rather than as
// what it is.
bool ReadableRegularFile(const std::string& path, bool& regular) {
  // The C runtime calls such a path missing; say what it is.
  char full[MAX_PATH];
  const DWORD length = ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return false;
  }
  struct _stat64 status;
  if (::_stat64(path.c_str(), &status) != 0) return false;
  regular = (status.st_mode & _S_IFMT) == _S_IFREG;
  if (!regular) return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}
#else
// Opened without waiting, so that a pipe named by mistake is refused rather than read.
bool ReadableRegularFile(const std::string& path, bool& regular) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct ::stat status;
  regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  return true;
}
#endif

}  // namespace

bool LocateDatabase(const std::string& given, DatabaseFile& file, std::string& error) {
  std::string path = given;
  bool regular = false;
  bool found = ReadableRegularFile(path, regular);
  if (!found && errno == ENOENT && BareName(path)) {
    // A bare file name that is not in the working directory names, as it always did, a file
    // of the installation's database directory.
    const std::string inInstallation = InstallationDatabaseDirectory() + path;
    found = ReadableRegularFile(inInstallation, regular);
    if (found)
      path = inInstallation;
    else
      errno = ENOENT;
  }
  if (!found) {
    error = "cannot read the database file " + given + ": " + std::strerror(errno);
    return false;
  }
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
  std::vector<std::string> args{installation.Executable().string()};
  for (int i = 1; i < argc; ++i) {
    if (i == dbFirst) {
      args.push_back("--db");
      args.push_back(installation.DatabasePath());
    }
    if (i < dbFirst || i >= dbEnd) args.push_back(argv[i]);
  }
  const int status = SpawnAndWait(args, error);
  if (!error.empty()) return Failure(error);
  return status;
}

}  // namespace VarelleHost
