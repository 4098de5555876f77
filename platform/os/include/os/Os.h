// The operating-system calls the library and its tools need: loaded modules, library loading,
// thread identifiers, path rules, the narrow encoding, type names and running a program. The
// calls on files are in os/Files.h. One interface, one implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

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

// Path rules, on the text alone: nothing is opened.

// Whether a path is absolute: it begins with a separator, or on Windows with a drive ("C:").
bool IsAbsolutePath(const std::string& path);

// The position of a path's last directory separator ('/', on Windows also '\\');
// std::string::npos when it has none.
std::size_t LastSeparator(const std::string& path);

// Whether a path is a bare file name: no directory part, and on Windows no drive either.
bool IsBareFileName(const std::string& path);

// Whether two file names name the same as the system compares them: without regard to (ASCII)
// case on Windows, byte for byte elsewhere.
bool SameFileName(const std::string& a, const std::string& b);

// Whether candidate lies below directory by its text alone, checked before either is resolved.
// Windows resolves a name by opening it, and opening a name on another machine, or a pipe,
// connects to it: there both must be absolute drive or UNC paths (not \\?\ or \\.\ device
// forms), and the candidate, with "." and ".." folded and '/' taken as '\\', must begin with
// the directory's components in any case and go on past them. Elsewhere resolving opens
// nothing, and every candidate passes.
bool LexicalPrefixCheck(const std::string& candidate, const std::string& directory);

// The local path a file URL's path part names: "/C:/dir" (from "file:///C:/dir") names
// "C:/dir" on Windows; elsewhere the path is the same.
std::string FileUrlLocalPath(const std::string& urlPath);

// Whether narrow (char) text, as the system's calls take and give it, is UTF-8. On Windows it
// is in the ANSI code page, where any byte is text; elsewhere it is UTF-8.
bool NarrowEncodingIsUtf8();

// Text in the local code page (the ANSI one on Windows, UTF-8 elsewhere) as UTF-8, for output
// that must be UTF-8 whatever the system's code page. Elsewhere it is the text as it is.
std::string LocalTextToUtf8(const std::string& text);

// A nonzero identifier of the calling thread, stable for its lifetime.
std::uint32_t CurrentThreadId();

// A type's name as the reference platform's run-time type information reports it, so that
// trace lines read the same everywhere: "class Orvane::Varelle". Where the compiler follows
// the Itanium ABI (gcc, clang, mingw) the name is demangled and given the key that platform
// writes before it: "class " for a class type, "enum " for an enumeration, none for the other
// types. That ABI does not record whether a class was declared with class, struct or union, so
// all three read "class ". A name that does not demangle is given as the ABI has it.
std::string RuntimeClassName(const std::type_info& type);

// A program's file name: "varelle-check" gives "varelle-check.exe" on Windows and stays as it
// is elsewhere.
std::string ExecutableName(const std::string& program);

// Runs the program argv[0] with the arguments argv[1...] in place of this process, with its
// standard streams and environment. On POSIX systems the program replaces this process and the
// call returns only when it could not be started. Windows has no such call: the program runs as
// a child, with each argument quoted as the C runtime reads it back (os/CommandLine.h), and this
// process waits for its end, ignoring Ctrl+C and Ctrl+Break meanwhile (they reach the program,
// which decides whether to end); exitCode is then the program's exit code and the call gives
// true. False with error set ("cannot run <program>: <reason>") when it could not be started.
bool RunInPlaceOf(const std::vector<std::string>& argv, int& exitCode, std::string& error);

}  // namespace Os
