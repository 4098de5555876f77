/*
 * Replaces a file's contents by way of a temporary file in the same directory. WriteFileSafely
 * settles the real target and passes anything that exists but is not a regular file to
 * WriteInPlace. Both routes write through WriteAll and report a failure as errno text. For the
 * temporary file the order matters: mode, data, fsync, close, and rename last.
 */
#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace VarelleHost {
namespace {

// Writes all of text to fd; the errno of the first failure, or 0.
int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at offset
    // 4 with 6 left.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes in place: for what is no regular file, which cannot be renamed over.
bool WriteInPlace(const std::string& path, const std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int failure = WriteAll(fd, text);
  // close can report a write error that came late; it counts only if nothing failed earlier.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  error = std::strerror(failure);
  return false;
}

mode_t NewFileMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::string& text, std::string& error) {
  namespace fs = std::filesystem;
  std::string target = path;
  std::error_code ec;
  // A link is followed, so that the link stays and the file it names gets the text.
  if (fs::is_symlink(target, ec) && fs::exists(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved.string();
  }
  struct ::stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return WriteInPlace(target, text, error);

  const fs::path targetPath(target);
  // A bare file name has no parent path, so "." stands in. The temporary file must share the
  // target's directory because rename cannot cross file systems.
  const std::string dir = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
  std::string temp = dir + "/." + targetPath.filename().string() + ".varelle-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  temp = name.data();
  int failure = 0;
  auto note = [&failure](bool failed) {
    if (failed && failure == 0) failure = errno != 0 ? errno : EIO;
  };
  // mkstemp creates the file for its owner only, so the mode is set explicitly.
  note(::fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0);
  if (failure == 0) failure = WriteAll(fd, text);
  if (failure == 0) note(::fsync(fd) != 0);
  // Runs after a failure too, so the descriptor is not leaked; note keeps the first error.
  note(::close(fd) != 0);
  if (failure == 0) note(::rename(temp.c_str(), target.c_str()) != 0);
  if (failure == 0) return true;
  ::unlink(temp.c_str());
  error = std::strerror(failure);
  return false;
}

}  // namespace VarelleHost
