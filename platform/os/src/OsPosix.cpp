#include "os/Os.h"

#include "os/Files.h"
#include "os/OpenFile.h"

#include "ItaniumTypeName.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <cstring>
#include <mutex>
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

// The folder part of a path, as its link would be read against: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Follows the links at the end of path to the name of what they lead to, as the kernel's
// protected-symlinks rule would: a link in a sticky folder that all may write to is followed
// only when the caller or the folder's owner owns it. At most 40 links, as the kernel takes.
// False with error (and refusal) set when a link is refused or leads nowhere.
bool FollowLinks(const std::string& path, std::string& target, std::string& error,
                 ReplaceRefusal& refusal) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct ::stat link;
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    if (hops == 40) {
      error = "the link names no file (" + std::string(std::strerror(ELOOP)) + ")";
      return false;
    }
    const std::string folder = FolderOf(target);
    struct ::stat dir;
    if (::stat(folder.c_str(), &dir) != 0) {
      error = "the link names no file (" + std::string(std::strerror(errno)) + ")";
      return false;
    }
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) {
      refusal = ReplaceRefusal::kForeignLink;
      error = "the link " + target + " belongs to user " + std::to_string(link.st_uid) +
              " in a sticky folder all may write to, and is not followed";
      return false;
    }
    std::vector<char> buffer(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 2);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) {
      error = "the link names no file (" + std::string(std::strerror(n < 0 ? errno : ENAMETOOLONG)) + ")";
      return false;
    }
    const std::string next(buffer.data(), static_cast<std::size_t>(n));
    target = next[0] == '/' ? next : folder + "/" + next;
  }
}

// Whether the mode bits give the caller write permission (ModeLetsWrite with its ids).
bool ModeLetsCallerWrite(const struct ::stat& status) {
  std::vector<std::uint32_t> groups{static_cast<std::uint32_t>(::getegid())};
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> others(count > 0 ? static_cast<std::size_t>(count) : 0);
  const int got = count > 0 ? ::getgroups(count, others.data()) : 0;
  for (int i = 0; i < got; ++i) groups.push_back(static_cast<std::uint32_t>(others[static_cast<std::size_t>(i)]));
  return ModeLetsWrite(static_cast<std::uint32_t>(status.st_mode), static_cast<std::uint32_t>(status.st_uid),
                       static_cast<std::uint32_t>(status.st_gid), static_cast<std::uint32_t>(::geteuid()), groups);
}

// The signals that end a process while it saves, whose default action would leave the
// temporary file behind.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ};
constexpr std::size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The temporary file a signal handler removes, in a plain buffer, as a handler may only read
// memory (a path longer than it cannot name a file anyway); read only while armed, which the
// buffer's writer clears first, so that a handler on another thread never reads a name half
// written.
char gTemporary[PATH_MAX + 1];
std::atomic<bool> gArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flag");

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (gArmed.load()) ::unlink(gTemporary);
  struct ::sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Blocked while this handler runs; delivered with its default action once it returns.
  ::raise(signal);
}

// Saves are taken one at a time: the handlers and the buffer are the process's.
std::mutex gSaveLock;

// Blocks the ending signals while it lives, so that the temporary file's name and the
// handlers change as one step.
class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : kEndingSignals) ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
  sigset_t previous_;
};

// The temporary file of one save: created beside the target, removed when it goes unless it
// was moved over the target, and removed by the handlers of the ending signals meanwhile.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::string& target) : lock_(gSaveLock) {
    const std::string folder = FolderOf(target);
    const std::size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = folder + "/." + name + ".varelle-XXXXXX";
    if (pattern.size() > PATH_MAX) {
      failure_ = ENAMETOOLONG;
      return;
    }
    // Allocated before the file is made, so that nothing can throw once it exists.
    path_ = pattern;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const SignalsBlocked blocked;
    fd_ = ::mkstemp(buffer.data());
    if (fd_ < 0) {
      failure_ = errno != 0 ? errno : EIO;
      path_.clear();
      return;
    }
    std::memcpy(&path_[0], buffer.data(), pattern.size());
    gArmed.store(false);
    std::memcpy(gTemporary, buffer.data(), buffer.size());
    gArmed.store(true);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      struct ::sigaction current {};
      installed_[i] = ::sigaction(kEndingSignals[i], nullptr, &current) == 0 &&
                      (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
      if (!installed_[i]) continue;
      struct ::sigaction handler {};
      handler.sa_handler = RemoveTemporaryAndEnd;
      ::sigemptyset(&handler.sa_mask);
      for (int signal : kEndingSignals) ::sigaddset(&handler.sa_mask, signal);
      installed_[i] = ::sigaction(kEndingSignals[i], &handler, &previous_[i]) == 0;
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    const SignalsBlocked blocked;
    gArmed.store(false);
    if (!path_.empty() && !kept_) ::unlink(path_.c_str());
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      if (installed_[i]) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Failure() const { return failure_; }
  int Descriptor() const { return fd_; }
  // Closes the file; the errno of a failure, or 0.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
  }
  // Moves it over target; the errno of a failure, or 0.
  int MoveOver(const std::string& target) {
    const SignalsBlocked blocked;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno != 0 ? errno : EIO;
    kept_ = true;
    gArmed.store(false);
    return 0;
  }

private:
  std::lock_guard<std::mutex> lock_;
  int fd_ = -1;
  int failure_ = 0;
  bool kept_ = false;
  std::string path_;
  bool installed_[kSignalCount] = {};
  struct ::sigaction previous_[kSignalCount] = {};
};

// Gives the temporary file the old file's owner and group where the caller may: all of them
// for root, else the group where the caller belongs to it. EPERM only says it may not.
int KeepOwner(int fd, const struct ::stat& old) {
  if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return 0;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}

// Writes text over a file with several hard links, in place, so that every name keeps it.
// A read-only file (given force) is opened for writing with its owner's write bit set for the
// while, when the caller owns it.
int WriteOverLinkedFile(const std::string& target, const struct ::stat& old, const std::string& text) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  bool modeChanged = false;
  if (fd < 0 && errno == EACCES && old.st_uid == ::geteuid()) {
    if (::chmod(target.c_str(), (old.st_mode & 07777) | S_IWUSR) != 0) return errno;
    modeChanged = true;
    fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    const int failure = errno != 0 ? errno : EIO;
    if (modeChanged) ::chmod(target.c_str(), old.st_mode & 07777);
    return failure;
  }
  struct ::stat now;
  int failure = 0;
  auto note = [&failure](bool failed) {
    if (failed && failure == 0) failure = errno != 0 ? errno : EIO;
  };
  // The file opened is the one judged, or nothing is written.
  note(::fstat(fd, &now) != 0);
  if (failure == 0 && (now.st_dev != old.st_dev || now.st_ino != old.st_ino)) failure = EAGAIN;
  if (failure == 0) failure = WriteAll(fd, text);
  if (failure == 0) note(::ftruncate(fd, static_cast<off_t>(text.size())) != 0);
  if (failure == 0) note(::fsync(fd) != 0);
  if (modeChanged) note(::fchmod(fd, old.st_mode & 07777) != 0);
  note(::close(fd) != 0);
  return failure;
}

}  // namespace

bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error,
                       const ReplaceOptions& options, ReplaceRefusal* refusal) {
  ReplaceRefusal refused = ReplaceRefusal::kNone;
  if (refusal != nullptr) *refusal = refused;
  // A link is followed, so that the link stays and the file it names gets the text.
  std::string target;
  if (!FollowLinks(path, target, error, refused)) {
    if (refusal != nullptr) *refusal = refused;
    return false;
  }
  struct ::stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    error = std::strerror(errno);
    return false;
  }
  if (!exists && target != path) {
    error = "the link names no file (" + std::string(std::strerror(ENOENT)) + ")";
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) return WriteInPlace(target, text, error);
  if (exists && !options.force && !ModeLetsCallerWrite(old)) {
    if (refusal != nullptr) *refusal = ReplaceRefusal::kReadOnly;
    error = "it is read-only (its mode " + Octal(old.st_mode) + " gives this user no write permission)";
    return false;
  }

  TemporaryFile temp(target);
  if (temp.Failure() != 0) {
    error = std::strerror(temp.Failure());
    return false;
  }
  const int fd = temp.Descriptor();
  const bool linked = exists && old.st_nlink > 1;
  int failure = 0;
  auto note = [&failure](bool failed) {
    if (failed && failure == 0) failure = errno != 0 ? errno : EIO;
  };
  if (exists && !linked) failure = KeepOwner(fd, old);
  // After the owner: a change of owner clears the set-id bits.
  if (failure == 0) note(::fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0);
  if (failure == 0) failure = WriteAll(fd, text);
  if (failure == 0) note(::fsync(fd) != 0);
  if (const int closed = temp.Close(); failure == 0) failure = closed;
  // A file with several names is written in place once its copy shows the text fits; the
  // copy then goes.
  if (failure == 0) failure = linked ? WriteOverLinkedFile(target, old, text) : temp.MoveOver(target);
  if (failure == 0) return true;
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
