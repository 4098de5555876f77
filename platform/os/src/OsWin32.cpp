#include "os/Os.h"

#include "os/CommandLine.h"
#include "os/Files.h"
#include "os/OpenFile.h"
#include "os/WindowsApi.h"

#if !defined(_MSC_VER)
#  include "ItaniumTypeName.h"
#endif

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Os {

char PathSeparator() { return '\\'; }

std::string ModuleFileName(const std::string& moduleName) { return moduleName + ".dll"; }

namespace {

// GetModuleFileNameA into a zero-filled MAX_PATH buffer, as the host itself calls it: a longer
// path is cut by the system, and the text runs to the first NUL within 259 characters.
std::string ModulePath(HMODULE module) {
  char buffer[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(module, buffer, MAX_PATH);
  if (length == 0) return {};
  return std::string(buffer, ::strnlen(buffer, MAX_PATH - 1));
}

}  // namespace

std::string LoadedModulePath(const std::string& fileName) {
  if (fileName.empty() || fileName.find('\0') != std::string::npos) return {};
  // GetModuleHandleA loads nothing: a module not already in the process gives null.
  HMODULE module = ::GetModuleHandleA(fileName.c_str());
  return module != nullptr ? ModulePath(module) : std::string();
}

std::string ExecutablePath() { return ModulePath(nullptr); }

void* LoadLibrary(const std::string& path) {
  if (path.find('\0') != std::string::npos) return nullptr;
  return reinterpret_cast<void*>(::LoadLibraryA(path.c_str()));
}

int FreeLibrary(void* handle) { return ::FreeLibrary(static_cast<HMODULE>(handle)) ? 1 : 0; }

void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

std::string SystemErrorText(std::uint32_t code) {
  char text[512] = {};
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

std::string LastLoadError() {
  const DWORD code = ::GetLastError();
  if (code == 0) return {};
  return SystemErrorText(code) + " (error " + std::to_string(code) + ")";
}

namespace {

// The code page of the system's narrow file calls, in which the library's paths are written.
UINT FileCodePage() { return ::AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

// A narrow path as the system's wide calls take it; empty when it does not convert.
std::wstring Widen(const std::string& text) {
  const UINT page = FileCodePage();
  const int size = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                            &wide[0], size) != size) {
    return {};
  }
  return wide;
}

// A wide path in the narrow code page; false when a character has no narrow form, since a
// stand-in character would name another file.
bool Narrow(const std::wstring& wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  const UINT page = FileCodePage();
  // UTF-8 takes neither the flag nor the default-character test, and converts every character.
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* lossyOut = page == CP_UTF8 ? nullptr : &lossy;
  const int size = ::WideCharToMultiByte(page, flags, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, lossyOut);
  if (size <= 0 || lossy) return false;
  text.assign(static_cast<std::size_t>(size), '\0');
  return ::WideCharToMultiByte(page, flags, wide.data(), static_cast<int>(wide.size()), &text[0],
                               size, nullptr, lossyOut) == size &&
         !lossy;
}

// The full, extended-length form of a path ("\\?\C:\dir\file", "\\?\UNC\server\share\file"),
// in which the wide calls take paths of any length rather than MAX_PATH (260) characters at
// most. The system makes the path full as the narrow calls would: the current directory for a
// relative one, "." and ".." folded, '/' taken as '\\'. A path already in a device form
// ("\\?\", "\\.\") is kept. Empty on failure.
std::wstring ExtendedLengthPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
      if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
      return L"\\\\?\\" + full;
    }
    full.assign(length, L'\0');  // the size it needs, with its NUL
  }
  return {};
}

// An open handle, closed when it goes (also when an allocation on the way throws).
class FileHandle {
public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Hands the handle over; it is no longer closed here.
  HANDLE Release() {
    const HANDLE released = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return released;
  }

private:
  HANDLE handle_;
};

// Opens a path in the extended-length form for nothing but questions about the file: no
// access is asked, every sharing is allowed, and a directory opens too.
HANDLE OpenForQuestions(const std::wstring& extended) {
  return ::CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether two handles name the same file: the same volume and the same file index.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The final name of an open file in the extended-length form "\\?\C:\...", from the system's
// final-name call. Where that call gives no name (Wine's takes at most MAX_PATH characters),
// the file's name on its volume is put after the drive of the path it was opened by, and
// taken only when that names the very same file. Empty when neither gives a name.
std::wstring FinalName(HANDLE file, const std::wstring& openedBy,
                       const BY_HANDLE_FILE_INFORMATION& information) {
  std::wstring final(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file, &final[0], static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) break;
    if (length < final.size()) {
      final.resize(length);
      return final;
    }
    final.assign(length + 1, L'\0');  // the size it needs
  }
  // "\\?\C:\..." only: the drive of a share or a device says nothing about the volume.
  if (openedBy.size() < 7 || openedBy.compare(0, 4, L"\\\\?\\") != 0 || openedBy[5] != L':' ||
      openedBy[6] != L'\\') {
    return {};
  }
  // A name of up to 32767 characters, the longest the system takes.
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR));
  if (!::GetFileInformationByHandleEx(file, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    return {};
  }
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  const std::wstring onVolume(name->FileName, name->FileNameLength / sizeof(WCHAR));
  if (onVolume.empty() || onVolume[0] != L'\\') return {};
  const std::wstring candidate = openedBy.substr(0, 6) + onVolume;
  const FileHandle again(OpenForQuestions(candidate));
  BY_HANDLE_FILE_INFORMATION found;
  const bool same = again.Open() && ::GetFileInformationByHandle(again.Get(), &found) != 0 &&
                    SameFile(found, information);
  return same ? candidate : std::wstring();
}

// A final name ("\\?\C:\dir\", "\\?\UNC\server\share\x") in the form ResolvePath gives:
// "C:\dir", "\\server\share\x", no trailing separator except for a drive's root ("C:\"), in
// the narrow code page. False when it is empty or has no narrow form.
bool ResolvedNarrowName(std::wstring final, std::string& narrow) {
  if (final.empty()) return false;
  if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    final = L"\\\\" + final.substr(8);
  } else if (final.compare(0, 4, L"\\\\?\\") == 0) {
    final.erase(0, 4);
  }
  while (final.size() > 3 && final.back() == L'\\') final.pop_back();
  return Narrow(final, narrow);
}

}  // namespace

ResolvedPath ResolvePath(const std::string& path) {
  ResolvedPath resolved;
  if (path.empty() || path.find('\0') != std::string::npos) return resolved;
  const std::wstring wide = Widen(path);
  const std::wstring extended = wide.empty() ? std::wstring() : ExtendedLengthPath(wide);
  if (extended.empty()) return resolved;
  // Opening the path (a directory needs backup semantics) and asking for its final name
  // resolves links, "." and ".." and gives the canonical spelling of every component. Both
  // calls are the wide ones, which take a path of any length.
  BY_HANDLE_FILE_INFORMATION information;
  std::wstring final;
  {
    const FileHandle file(OpenForQuestions(extended));
    if (!file.Open() || !::GetFileInformationByHandle(file.Get(), &information)) return resolved;
    final = FinalName(file.Get(), extended, information);
  }
  std::string narrow;
  if (!ResolvedNarrowName(final, narrow)) return resolved;
  resolved.path = narrow;
  resolved.regularFile = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return resolved;
}

bool IsAbsolutePath(const std::string& path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return true;
  }
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

bool IsBareFileName(const std::string& path) {
  return !path.empty() && path.find_first_of("/\\:") == std::string::npos;
}

bool SameFileName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {

// The drive or UNC form of an absolute Windows path with "." and ".." folded and '/' taken as
// '\\', each component followed by a separator; empty for any other form (relative, rooted on
// the current drive, or the \\?\ and \\.\ device forms). Text only: nothing is opened.
std::string LexicalWindowsPath(const std::string& path) {
  std::string text = path;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  std::string prefix;
  std::size_t at = 0;
  if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
      text[2] == '\\') {
    prefix = text.substr(0, 3);
    at = 3;
  } else if (text.compare(0, 2, "\\\\") == 0 && text.size() > 2 && text[2] != '?' &&
             text[2] != '.') {
    prefix = "\\\\";
    at = 2;
  } else {
    return std::string();
  }
  std::vector<std::string> parts;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\\', at), text.size());
    const std::string part = text.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  for (const std::string& part : parts) prefix += part + '\\';
  return prefix;
}

}  // namespace

bool LexicalPrefixCheck(const std::string& candidate, const std::string& directory) {
  const std::string file = LexicalWindowsPath(candidate);
  const std::string root = LexicalWindowsPath(directory);
  return !root.empty() && file.size() > root.size() &&
         SameFileName(file.substr(0, root.size()), root);
}

std::string FileUrlLocalPath(const std::string& urlPath) {
  // "file:///C:/dir" names "C:/dir".
  if (urlPath.size() > 2 && urlPath[0] == '/' && urlPath[2] == ':') return urlPath.substr(1);
  return urlPath;
}

bool NarrowEncodingIsUtf8() { return false; }

std::string LocalTextToUtf8(const std::string& text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || text.size() > static_cast<std::size_t>(INT_MAX / 3)) return text;
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  const int units = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, &wide[0], size);
  if (units <= 0) return text;
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return text;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], length, nullptr, nullptr);
  return utf8;
}

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::GetCurrentThreadId()); }

std::string RuntimeClassName(const std::type_info& type) {
#if defined(_MSC_VER)
  // The reference platform's own form.
  return type.name();
#else
  return detail::ItaniumTypeName(type);
#endif
}

std::string ExecutableName(const std::string& program) { return program + ".exe"; }

namespace {

// The console's interrupts are the child's to handle; this process only waits.
BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

bool RunInPlaceOf(const std::vector<std::string>& argv, int& exitCode, std::string& error) {
  if (argv.empty()) {
    error = "no program to run";
    return false;
  }
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += ' ';
    AppendQuotedArgument(line, argument);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    error = "cannot run " + argv[0] + ": " + SystemErrorText(::GetLastError());
    return false;
  }
  // Installed only now: a handler is not inherited, so the child keeps its own reaction.
  ::SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!::GetExitCodeProcess(process.hProcess, &code)) code = 1;
  ::SetConsoleCtrlHandler(IgnoreInterrupt, FALSE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  exitCode = static_cast<int>(code);
  return true;
}

// Files.

bool RegularFileSize(const std::string& path, std::uintmax_t& size) {
  struct _stat64 info {};
  if (_stat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  size = static_cast<std::uintmax_t>(info.st_size);
  return true;
}

int ProbeReadableFile(const std::string& path, bool& regular) {
  const auto failed = [] { return errno != 0 ? errno : EIO; };
  // The C runtime calls such a path missing; say what it is.
  char full[MAX_PATH];
  const DWORD length = ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length >= MAX_PATH) return ENAMETOOLONG;
  struct _stat64 status;
  if (::_stat64(path.c_str(), &status) != 0) return failed();
  regular = (status.st_mode & _S_IFMT) == _S_IFREG;
  if (!regular) return 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return failed();
  std::fclose(file);
  return 0;
}

namespace {

// Writes all of text to file; the error code of the first failure, or 0.
DWORD WriteAll(HANDLE file, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t rest = text.size() - done;
    const DWORD chunk = rest > (1u << 30) ? (1u << 30) : static_cast<DWORD>(rest);
    DWORD wrote = 0;
    if (!::WriteFile(file, text.data() + done, chunk, &wrote, nullptr)) return ::GetLastError();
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
    error = SystemErrorText(::GetLastError());
    return false;
  }
  DWORD failure = WriteAll(file, text);
  if (!::CloseHandle(file) && failure == 0) failure = ::GetLastError();
  if (failure == 0) return true;
  error = SystemErrorText(failure);
  return false;
}

// The attributes a replacement keeps. Read-only is set again after the write, since a
// read-only file refuses to be written or moved over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets a file's attributes to kept, plus read-only when asked; 0 or the error code.
DWORD SetKeptAttributes(const std::string& path, DWORD kept, bool readOnly) {
  const DWORD attributes = kept | (readOnly ? FILE_ATTRIBUTE_READONLY : 0);
  return ::SetFileAttributesA(path.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL) ? 0
                                                                                                   : ::GetLastError();
}

// Writes text over a file with several hard links, in place, so that every name keeps it;
// the file opened must be the one judged (same volume and index). 0 or the error code.
DWORD WriteOverLinkedFile(const std::string& target, const BY_HANDLE_FILE_INFORMATION& judged,
                          const std::string& text) {
  const FileHandle file(::CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Open()) return ::GetLastError();
  BY_HANDLE_FILE_INFORMATION opened;
  if (!::GetFileInformationByHandle(file.Get(), &opened)) return ::GetLastError();
  if (!SameFile(opened, judged)) return ERROR_FILE_INVALID;
  DWORD failure = WriteAll(file.Get(), text);
  if (failure == 0 && !::SetEndOfFile(file.Get())) failure = ::GetLastError();
  if (failure == 0 && !::FlushFileBuffers(file.Get())) failure = ::GetLastError();
  return failure;
}

}  // namespace

bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error,
                       const ReplaceOptions& options, ReplaceRefusal* refusal) {
  if (refusal != nullptr) *refusal = ReplaceRefusal::kNone;
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = SystemErrorText(ERROR_INVALID_NAME);
    return false;
  }
  std::string target = path;
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  // A link is followed, so that the link stays and the file it names gets the text.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const ResolvedPath resolved = ResolvePath(path);
    if (resolved.path.empty()) {
      error = "the link names no file";
      return false;
    }
    target = resolved.path;
    attributes = ::GetFileAttributesA(target.c_str());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "it is a directory";
    return false;
  }
  // A device (NUL, CON, a pipe) is written in place; a file's link count says whether it has
  // other names.
  BY_HANDLE_FILE_INFORMATION information{};
  bool known = false;
  {
    const FileHandle probe(::CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    if (probe.Open()) {
      if (::GetFileType(probe.Get()) != FILE_TYPE_DISK) return WriteInPlace(target, text, error);
      known = ::GetFileInformationByHandle(probe.Get(), &information) != 0;
    }
  }
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  const bool readOnly = exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !options.force) {
    if (refusal != nullptr) *refusal = ReplaceRefusal::kReadOnly;
    error = "it is read-only (it has the read-only attribute)";
    return false;
  }
  const bool linked = known && information.nNumberOfLinks > 1;

  const std::string::size_type slash = target.find_last_of("\\/");
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const DWORD kept = exists ? (attributes & kKeptAttributes) : 0;
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  static unsigned counter = 0;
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
    error = SystemErrorText(::GetLastError());
    return false;
  }
  DWORD failure = WriteAll(file, text);
  if (failure == 0 && !::FlushFileBuffers(file)) failure = ::GetLastError();
  if (!::CloseHandle(file) && failure == 0) failure = ::GetLastError();
  // A forced write clears the read-only attribute for the while, and sets it again after.
  bool cleared = false;
  if (failure == 0 && readOnly) {
    failure = SetKeptAttributes(target, attributes & kKeptAttributes, false);
    cleared = failure == 0;
  }
  bool moved = false;
  if (failure == 0 && linked) {
    // A file with several names is written in place once its copy shows the text fits.
    failure = WriteOverLinkedFile(target, information, text);
  } else if (failure == 0) {
    moved = ::MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved) failure = ::GetLastError();
  }
  if (cleared) {
    const DWORD restored = SetKeptAttributes(target, moved ? kept : (attributes & kKeptAttributes), true);
    if (failure == 0) failure = restored;
  }
  if (!moved) ::DeleteFileA(temp.c_str());
  if (failure == 0) return true;
  error = SystemErrorText(failure);
  return false;
}

}  // namespace Os

// Opening a file for reading.

namespace Os {

struct ReadableFileAccess {
  static void Set(ReadableFile& file, HANDLE handle, std::uint64_t size, std::string path) {
    file.Close();
    file.path_ = std::move(path);
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    file.size_ = size;
    file.open_ = true;
  }
};

void ReadableFile::Close() noexcept {
  if (open_) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  open_ = false;
}

std::int64_t ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                                  std::uint32_t& error) const {
  if (!open_) {
    error = ERROR_INVALID_HANDLE;
    return -1;
  }
  // A synchronous handle reads at the offset the OVERLAPPED names.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
  DWORD read = 0;
  if (::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &read, &at)) return read;
  const DWORD failure = ::GetLastError();
  if (failure == ERROR_HANDLE_EOF) return 0;
  error = failure;
  return -1;
}

namespace {

// Whether a path names a device or a stream by its text: the \\.\ device form, a colon past
// a leading drive (a stream, or "COM1:"), or a component that is a reserved device name with
// any extension and trailing spaces ("NUL", "com1.xml", "AUX .txt", "CONIN$").
bool NamesADevice(const std::string& path) {
  if (path.compare(0, 4, "\\\\.\\") == 0 || path.compare(0, 4, "//./") == 0) return true;
  std::size_t start = 0;
  if (path.compare(0, 4, "\\\\?\\") == 0) start = 4;
  if (path.size() >= start + 2 && std::isalpha(static_cast<unsigned char>(path[start])) &&
      path[start + 1] == ':') {
    start += 2;
  }
  if (path.find(':', start) != std::string::npos) return true;
  static const char* const kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$",
                                          "COM1", "COM2", "COM3", "COM4", "COM5",   "COM6",
                                          "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                          "LPT4", "LPT5", "LPT6", "LPT7", "LPT8",   "LPT9"};
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
    std::string base = path.substr(start, std::min(path.find('.', start), end) - start);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* reserved : kReserved) {
      if (SameFileName(base, reserved)) return true;
    }
    start = end + 1;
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

// Whether a resolved path lies below one of the folders, each resolved.
bool InsideAny(const std::string& resolved, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const ResolvedPath root = ResolvePath(folder);
    if (!root.path.empty() && ResolvedPathLiesBelow(resolved, root.path)) return true;
  }
  return false;
}

}  // namespace

bool ExistsAndIsNoFolder(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // A device name is there, whatever the folder holds; opening it is refused later.
  if (NamesADevice(path)) return true;
  const std::wstring wide = Widen(path);
  const std::wstring extended = wide.empty() ? std::wstring() : ExtendedLengthPath(wide);
  if (extended.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(extended.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

OpenResult OpenReadableFile(const std::string& path, const std::vector<std::string>& folders,
                            ReadableFile& file) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {OpenFailure::Missing, std::strerror(ENOENT)};
  }
  // Opening a device waits for it (a serial port, the console): refused by the name.
  if (NamesADevice(path)) return {OpenFailure::NotRegular, "it names a device, not a regular file"};
  if (!folders.empty()) {
    // Opening a name on another machine, or a pipe, connects to it: a path not below a folder
    // by its text, as given or resolved (a name already resolved through a linked folder), is
    // refused unopened. The final name of the handle is checked below.
    bool below = false;
    for (const std::string& folder : folders) {
      if (folder.empty() || below) continue;
      below = LexicalPrefixCheck(path, folder);
      if (!below) {
        const ResolvedPath root = ResolvePath(folder);
        below = !root.path.empty() && LexicalPrefixCheck(path, root.path);
      }
    }
    if (!below) return {OpenFailure::Outside, "it is not inside " + FolderList(folders)};
  }
  const std::wstring wide = Widen(path);
  if (wide.empty()) return {OpenFailure::Unreadable, "its name has no form the system takes"};
  const std::wstring extended = ExtendedLengthPath(wide);
  if (extended.empty()) return {OpenFailure::Unreadable, SystemErrorText(::GetLastError())};
  // Backup semantics let a folder open, so that it is told as what it is.
  FileHandle opened(::CreateFileW(extended.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.Open()) {
    const DWORD failure = ::GetLastError();
    switch (failure) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_DIRECTORY:
        // In the C runtime's words, as the rest of the tools say it.
        return {OpenFailure::Missing, std::strerror(ENOENT)};
      case ERROR_FILENAME_EXCED_RANGE:
        return {OpenFailure::TooLong, "its path is too long"};
      default:
        return {OpenFailure::Unreadable, SystemErrorText(failure)};
    }
  }
  if (::GetFileType(opened.Get()) != FILE_TYPE_DISK) {
    return {OpenFailure::NotRegular, "it is a device, not a regular file"};
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(opened.Get(), &information)) {
    return {OpenFailure::Unreadable, SystemErrorText(::GetLastError())};
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {OpenFailure::NotRegular, "it is a folder, not a file"};
  }
  if (!folders.empty()) {
    std::string resolved;
    if (!ResolvedNarrowName(FinalName(opened.Get(), extended, information), resolved)) {
      if (extended.size() >= MAX_PATH) {
        return {OpenFailure::TooLong,
                "its path is too long for this system to tell the folder it lies in"};
      }
      return {OpenFailure::Outside, "it cannot be placed inside " + FolderList(folders)};
    }
    if (!InsideAny(resolved, folders)) return {OpenFailure::Outside, "it is " + resolved + ", outside " + FolderList(folders)};
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  std::string name = path;  // may throw: the guard still holds the handle
  ReadableFileAccess::Set(file, opened.Release(), size, std::move(name));
  return {};
}

}  // namespace Os
