#include "os/Os.h"

#include "os/WindowsApi.h"

#include <climits>
#include <cstring>
#include <string>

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

ResolvedPath ResolvePath(const std::string& path) {
  ResolvedPath resolved;
  if (path.empty() || path.find('\0') != std::string::npos) return resolved;
  // Opening the path (a directory needs backup semantics) and asking for its final name
  // resolves links, "." and ".." and gives the canonical spelling of every component.
  HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return resolved;
  std::string final(MAX_PATH, '\0');
  DWORD length = ::GetFinalPathNameByHandleA(file, &final[0], static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final.size()) {
    final.assign(length + 1, '\0');
    length = ::GetFinalPathNameByHandleA(file, &final[0], static_cast<DWORD>(final.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = ::GetFileInformationByHandle(file, &information) != 0;
  ::CloseHandle(file);
  if (length == 0 || length >= final.size() || !known) return resolved;
  final.resize(length);
  // The final name comes in the long form \\?\C:\... or \\?\UNC\server\share\...
  if (final.compare(0, 8, "\\\\?\\UNC\\") == 0) {
    final = "\\\\" + final.substr(8);
  } else if (final.compare(0, 4, "\\\\?\\") == 0) {
    final.erase(0, 4);
  }
  // No trailing separator, except for a drive's root ("C:\").
  while (final.size() > 3 && final.back() == '\\') final.pop_back();
  resolved.path = final;
  resolved.regularFile = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return resolved;
}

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

}  // namespace Os
