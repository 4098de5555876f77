// The few operating-system calls the library needs: loaded modules, library loading and
// thread identifiers. One interface, one implementation per platform.
#pragma once

#include <cstdint>
#include <string>

namespace Os {

// The platform's directory separator: '\\' on Windows, '/' elsewhere.
char PathSeparator();

// The platform file name of a module: "qm_logger" gives "libqm_logger.so" on Linux and
// "qm_logger.dll" on Windows.
std::string ModuleFileName(const std::string& moduleName);

// Module paths, as the two calls below give them. The POSIX implementation gives the whole
// path, however long. The Windows implementation answers as the host's own module-name call
// (GetModuleFileNameA into a zero-filled buffer of MAX_PATH, 260, bytes) does: at most 259
// characters, the text up to the first NUL, so that the library derives the installation that
// the host itself sees.

// Full path of an already loaded module with that file name; empty when none is loaded.
// Nothing is loaded by this call.
std::string LoadedModulePath(const std::string& fileName);

// Full path of the process's executable; empty when the system does not tell it.
std::string ExecutablePath();

// Loads a library by its full path; null on failure.
void* LoadLibrary(const std::string& path);

// Unloads a library; nonzero on success.
int FreeLibrary(void* handle);

// Looks a symbol up in a loaded library; null when absent.
void* FindSymbol(void* handle, const char* name);

// Last loader error text (empty when none).
std::string LastLoadError();

// The system's text for an error code (an errno value on POSIX, a GetLastError value on
// Windows), without a trailing full stop or line break; "error N" when the system has none.
std::string SystemErrorText(std::uint32_t code);

// The absolute form of an existing path with every link, "." and ".." resolved and no
// trailing separator, and whether it names a regular file; empty when it cannot be resolved.
// Paths of any length, on Windows also past MAX_PATH (260 characters).
struct ResolvedPath {
  std::string path;
  bool regularFile = false;
};
ResolvedPath ResolvePath(const std::string& path);

// Text in the local code page (the ANSI one on Windows, UTF-8 elsewhere) as UTF-8, for output
// that must be UTF-8 whatever the system's code page. Elsewhere it is the text as it is.
std::string LocalTextToUtf8(const std::string& text);

// A nonzero identifier of the calling thread, stable for its lifetime.
std::uint32_t CurrentThreadId();

}  // namespace Os
