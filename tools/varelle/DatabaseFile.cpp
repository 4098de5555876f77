#include "DatabaseFile.h"

#include "os/Os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#  include <sys/stat.h>
#  include "os/WindowsApi.h"
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace VarelleHost {

namespace fs = std::filesystem;

std::string InstallationHost() {
  const fs::path bin = fs::path(Os::ExecutablePath()).parent_path();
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
  file.given = given;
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
  file.path = path;
  file.name = fs::path(path).filename().string();
  return true;
}


}  // namespace VarelleHost
