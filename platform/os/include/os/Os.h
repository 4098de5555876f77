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

// Full path of an already loaded module with that file name; empty when none is loaded.
// Nothing is loaded by this call.
std::string LoadedModulePath(const std::string& fileName);

// Full path of the process's executable.
std::string ExecutablePath();

// Loads a library by its full path; null on failure.
void* LoadLibrary(const std::string& path);

// Unloads a library; nonzero on success.
int FreeLibrary(void* handle);

// Looks a symbol up in a loaded library; null when absent.
void* FindSymbol(void* handle, const char* name);

// Last loader error text (empty when none).
std::string LastLoadError();

// A nonzero identifier of the calling thread, stable for its lifetime.
std::uint32_t CurrentThreadId();

}  // namespace Os
