/*
 * Replaces a file's text by writing a temporary file in the same directory, flushing and closing
 * it, then moving it over the target, so that a failed write does not touch the old text.
 * ReplaceFileSafely has one version per platform, and both take the same path: follow a link, hand
 * a target that is no ordinary file to WriteInPlace, otherwise create the temporary file under an
 * unused name. The first error code met decides the message. WriteInPlace has no old copy to fall
 * back on, so a failure there can leave part of the text written.
 */
#include "SafeFile.h"

#include "os/Os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#  include "os/WindowsApi.h"
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace VarelleTools {

#ifdef _WIN32

namespace {

// Writes all of text to file; the error code of the first failure, or 0.
DWORD WriteAll(HANDLE file, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t rest = text.size() - done;
    // WriteFile takes a 32-bit count, so a large text goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    const DWORD chunk = rest > (1u << 30) ? (1u << 30) : static_cast<DWORD>(rest);
    DWORD wrote = 0;
    if (!::WriteFile(file, text.data() + done, chunk, &wrote, nullptr)) return ::GetLastError();
    // A successful write of no bytes would keep the loop running forever, so it counts as a
    // failure.
    if (wrote == 0) return ERROR_WRITE_FAULT;
    done += wrote;
  }
  return 0;
}

// Writes in place: for a device, which cannot be moved over.
bool WriteInPlace(const std::string& path, const std::string& text, std::string& error) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = Os::SystemErrorText(::GetLastError());
    return false;
  }
  DWORD failure = WriteAll(file, text);
  // Closing can fail as well, but its error must not hide an earlier one from WriteAll.
  if (!::CloseHandle(file) && failure == 0) failure = ::GetLastError();
  if (failure == 0) return true;
  error = Os::SystemErrorText(failure);
  return false;
}

// The attributes a replacement keeps; read-only is not among them, since a read-only file
// refuses to be replaced.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error) {
  // c_str() is read up to the first NUL, so a path with one inside would name a different, shorter
  // path.
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = Os::SystemErrorText(ERROR_INVALID_NAME);
    return false;
  }
  std::string target = path;
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  // A link is followed, so that the link stays and the file it names gets the text.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const Os::ResolvedPath resolved = Os::ResolvePath(path);
    if (resolved.path.empty()) {
      error = "the link names no file";
      return false;
    }
    target = resolved.path;
    // The attributes read before were those of the link; the checks below and the new file need
    // those of its target.
    attributes = ::GetFileAttributesA(target.c_str());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "it is a directory";
    return false;
  }
  // A device (NUL, CON, a pipe) is written in place.
  HANDLE probe = ::CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  // The probe asks for no access rights and serves only to learn the type. When it cannot be
  // opened, as with a file not there yet, the replacement goes on.
  if (probe != INVALID_HANDLE_VALUE) {
    const DWORD type = ::GetFileType(probe);
    ::CloseHandle(probe);
    if (type != FILE_TYPE_DISK) return WriteInPlace(target, text, error);
  }

  const std::string::size_type slash = target.find_last_of("\\/");
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const DWORD kept = attributes != INVALID_FILE_ATTRIBUTES ? (attributes & kKeptAttributes) : 0;
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  static unsigned counter = 0;
  // Only a name clash is tried again, with the next counter value and up to 100 times in all;
  // another error ends the loop with file still invalid.
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".varelle-%lx-%lx-%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long>(::GetTickCount()), ++counter);
    temp = dir + "." + name + suffix;
    file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = Os::SystemErrorText(::GetLastError());
    return false;
  }
  DWORD failure = WriteAll(file, text);
  // The flush comes before the move, so the target's name does not pass to text still waiting in
  // the cache. The handle must be closed first too, since it was opened without sharing and would
  // block the move.
  if (failure == 0 && !::FlushFileBuffers(file)) failure = ::GetLastError();
  if (!::CloseHandle(file) && failure == 0) failure = ::GetLastError();
  if (failure == 0 &&
      !::MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = ::GetLastError();
  }
  if (failure == 0) return true;
  ::DeleteFileA(temp.c_str());
  error = Os::SystemErrorText(failure);
  return false;
}

#else

namespace {

// Writes all of text to fd; the errno of the first failure, or 0.
int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // A signal came before any byte was written, so the same rest is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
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
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  error = std::strerror(failure);
  return false;
}

// The mode a plain open would give a new file. umask can be read only by setting it, so it is set
// to 0 and put back at once; a mask of 022 gives 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error) {
  namespace fs = std::filesystem;
  std::string target = path;
  std::error_code ec;
  // A link is followed, so that the link stays and the file it names gets the text.
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    // canonical follows a whole chain of links and fails when the last one names nothing.
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) {
      error = "the link names no file (" + ec.message() + ")";
      return false;
    }
    target = resolved.string();
  }
  struct ::stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return WriteInPlace(target, text, error);

  const fs::path targetPath(target);
  const std::string dir = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
  std::string temp = dir + "/." + targetPath.filename().string() + ".varelle-XXXXXX";
  // mkstemp writes the name it chose over the X's, so it needs a writable buffer ending in NUL;
  // temp takes the result afterwards.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  temp = name.data();
  int failure = 0;
  // Must be called straight after the system call it judges, while errno is still that call's. EIO
  // stands in for an errno of 0, so that a failure is never taken for success.
  auto note = [&failure](bool failed) {
    if (failed && failure == 0) failure = errno != 0 ? errno : EIO;
  };
  // mkstemp creates the file for its owner alone, so the mode has to be set. The mask 07777 drops
  // the file type bits from st_mode.
  note(::fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0);
  if (failure == 0) failure = WriteAll(fd, text);
  if (failure == 0) note(::fsync(fd) != 0);
  // The close runs even after a failure, so that the descriptor is not leaked; the rename runs
  // only when every step before it worked.
  note(::close(fd) != 0);
  if (failure == 0) note(::rename(temp.c_str(), target.c_str()) != 0);
  if (failure == 0) return true;
  ::unlink(temp.c_str());
  error = std::strerror(failure);
  return false;
}

#endif

}  // namespace VarelleTools
