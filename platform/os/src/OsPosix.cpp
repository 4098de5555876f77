#include "os/Os.h"

#include "os/Files.h"
#include "os/OpenFile.h"

#include "ItaniumTypeName.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Os {

char PathSeparator() { return '/'; }

std::string ModuleFileName(const std::string& moduleName) {
#if defined(__APPLE__)
  return "lib" + moduleName + ".dylib";
#else
  return "lib" + moduleName + ".so";
#endif
}

namespace {

struct ModuleSearch {
  const std::string* fileName;
  std::string found;
};

int VisitModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  const char* path = info->dlpi_name;
  const char* base = std::strrchr(path, '/');
  base = base != nullptr ? base + 1 : path;
  if (*search->fileName == base) {
    search->found = path;
    return 1;
  }
  return 0;
}

}  // namespace

std::string LoadedModulePath(const std::string& fileName) {
  ModuleSearch search{&fileName, {}};
  dl_iterate_phdr(&VisitModule, &search);
  if (search.found.empty()) return {};
  // The path the module was loaded by, made absolute but with links kept, as the Windows
  // call answers: an installation reached through a link finds its own data.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(search.found, error);
  return error ? search.found : absolute.lexically_normal().string();
}

std::string ExecutablePath() {
  // The link's whole target, whatever its length.
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

void* LoadLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

int FreeLibrary(void* handle) { return dlclose(handle) == 0 ? 1 : 0; }

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

std::string LastLoadError() {
  const char* error = dlerror();
  return error != nullptr ? error : "";
}

std::string SystemErrorText(std::uint32_t code) {
  const char* text = std::strerror(static_cast<int>(code));
  std::string message = text != nullptr ? text : "";
  return message.empty() ? "error " + std::to_string(code) : message;
}

ResolvedPath ResolvePath(const std::string& path) {
  ResolvedPath resolved;
  if (path.empty() || path.find('\0') != std::string::npos) return resolved;
  // realpath allocates with malloc and resolves in place; the text is copied once.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return resolved;
  struct ::stat status;
  const bool regular = ::stat(real, &status) == 0 && S_ISREG(status.st_mode);
  try {
    resolved.path = real;
  } catch (...) {
    std::free(real);
    throw;
  }
  std::free(real);
  resolved.regularFile = regular;
  return resolved;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::size_t LastSeparator(const std::string& path) { return path.rfind('/'); }

bool IsBareFileName(const std::string& path) {
  return !path.empty() && path.find('/') == std::string::npos;
}

bool SameFileName(const std::string& a, const std::string& b) { return a == b; }

bool LexicalPrefixCheck(const std::string&, const std::string&) { return true; }

std::string FileUrlLocalPath(const std::string& urlPath) { return urlPath; }

bool NarrowEncodingIsUtf8() { return true; }

std::string LocalTextToUtf8(const std::string& text) { return text; }

std::uint32_t CurrentThreadId() {
  // A small process-wide counter gives every thread a distinct nonzero 32-bit id.
  static std::atomic<std::uint32_t> next{1};
  thread_local std::uint32_t id = next.fetch_add(1);
  return id;
}

std::string RuntimeClassName(const std::type_info& type) { return detail::ItaniumTypeName(type); }

std::string ExecutableName(const std::string& program) { return program; }

bool RunInPlaceOf(const std::vector<std::string>& argv, int& exitCode, std::string& error) {
  if (argv.empty()) {
    error = "no program to run";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  ::execv(argv[0].c_str(), args.data());
  // Only a failed start comes back.
  const int failure = errno;
  exitCode = 1;
  error = "cannot run " + argv[0] + ": " + std::strerror(failure);
  return false;
}

// Files.

bool RegularFileSize(const std::string& path, std::uintmax_t& size) {
  struct ::stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uintmax_t>(info.st_size);
  return true;
}

int ProbeReadableFile(const std::string& path, bool& regular) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  struct ::stat status;
  regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  return 0;
}

namespace {

// Writes all of text to fd; the errno of the first failure, or 0.
int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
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
  note(::fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0);
  if (failure == 0) failure = WriteAll(fd, text);
  if (failure == 0) note(::fsync(fd) != 0);
  note(::close(fd) != 0);
  if (failure == 0) note(::rename(temp.c_str(), target.c_str()) != 0);
  if (failure == 0) return true;
  ::unlink(temp.c_str());
  error = std::strerror(failure);
  return false;
}

}  // namespace Os

// Opening a file for reading.

namespace Os {

struct ReadableFileAccess {
  static void Set(ReadableFile& file, int fd, std::uint64_t size, std::string path) {
    file.Close();
    file.path_ = std::move(path);
    file.handle_ = fd;
    file.size_ = size;
    file.open_ = true;
  }
};

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : handle_(other.handle_), open_(other.open_), size_(other.size_), path_(std::move(other.path_)) {
  other.open_ = false;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    open_ = other.open_;
    size_ = other.size_;
    path_ = std::move(other.path_);
    other.open_ = false;
  }
  return *this;
}

void ReadableFile::Close() noexcept {
  if (open_) ::close(static_cast<int>(handle_));
  open_ = false;
}

std::int64_t ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                                  std::uint32_t& error) const {
  if (!open_) {
    error = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) {
      error = static_cast<std::uint32_t>(errno);
      return -1;
    }
  }
}

namespace {

// What a file that is not regular is, for a message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// A descriptor, closed when it goes unless released.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    const int released = fd;
    fd = -1;
    return released;
  }
};

// The resolved path of an open descriptor: the system's own name for it where /proc is
// mounted; elsewhere the path's resolved name, taken only when it names the very file the
// descriptor holds. Empty when neither tells.
std::string DescriptorPath(int fd, const std::string& openedBy, const struct ::stat& opened) {
  // readlink rather than std::filesystem, whose path operations do not survive an
  // allocation failing midway; a name longer than the buffer is read again into a larger one.
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string named(PATH_MAX, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t length = ::readlink(link, &named[0], named.size());
    if (length <= 0) break;
    if (static_cast<std::size_t>(length) < named.size()) {
      named.resize(static_cast<std::size_t>(length));
      if (named[0] == '/') return named;
      break;
    }
    named.assign(named.size() * 4, '\0');
  }
  const ResolvedPath resolved = ResolvePath(openedBy);
  struct ::stat status;
  if (resolved.path.empty() || ::stat(resolved.path.c_str(), &status) != 0) return {};
  return status.st_dev == opened.st_dev && status.st_ino == opened.st_ino ? resolved.path
                                                                          : std::string();
}

// Whether a resolved path lies below one of the folders, each resolved.
bool InsideAny(const std::string& resolved, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const ResolvedPath root = ResolvePath(folder);
    if (!root.path.empty() && ResolvedPathLiesBelow(resolved, root.path)) return true;
  }
  return false;
}

std::string FolderList(const std::vector<std::string>& folders) {
  std::string where;
  for (const std::string& folder : folders) {
    if (!folder.empty()) where += (where.empty() ? "" : " or ") + folder;
  }
  return where;
}

}  // namespace

bool ExistsAndIsNoFolder(const std::string& path) {
  struct ::stat status;
  return !path.empty() && path.find('\0') == std::string::npos &&
         ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

OpenResult OpenReadableFile(const std::string& path, const std::vector<std::string>& folders,
                            ReadableFile& file) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {OpenFailure::Missing, std::strerror(ENOENT)};
  }
  // A name that resolves outside every folder is refused unopened, so that no file outside
  // is opened. The descriptor's own path is checked below all the same: the name may be
  // changed between the two.
  if (!folders.empty()) {
    const ResolvedPath byName = ResolvePath(path);
    if (!byName.path.empty() && !InsideAny(byName.path, folders)) {
      return {OpenFailure::Outside, "it is " + byName.path + ", outside " + FolderList(folders)};
    }
  }
  Descriptor fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (fd.fd < 0) {
    const int failure = errno;
    if (failure == ENOENT || failure == ENOTDIR) return {OpenFailure::Missing, std::strerror(failure)};
    if (failure == ENAMETOOLONG) return {OpenFailure::TooLong, "its path is too long"};
    if (failure == ENXIO) return {OpenFailure::NotRegular, "it is a socket or device, not a regular file"};
    return {OpenFailure::Unreadable, std::strerror(failure)};
  }
  struct ::stat status;
  if (::fstat(fd.fd, &status) != 0) return {OpenFailure::Unreadable, std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) return {OpenFailure::NotRegular, KindOf(status.st_mode)};
  if (!folders.empty()) {
    const std::string resolved = DescriptorPath(fd.fd, path, status);
    if (resolved.empty()) {
      return {OpenFailure::Outside, "it cannot be placed inside " + FolderList(folders)};
    }
    if (!InsideAny(resolved, folders)) {
      return {OpenFailure::Outside, "it is " + resolved + ", outside " + FolderList(folders)};
    }
  }
  std::string name = path;  // may throw: the guard still holds the descriptor
  ReadableFileAccess::Set(file, fd.Release(), static_cast<std::uint64_t>(status.st_size),
                          std::move(name));
  return {};
}

}  // namespace Os
