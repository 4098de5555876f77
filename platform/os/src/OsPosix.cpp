#include "os/Os.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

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

std::string LocalTextToUtf8(const std::string& text) { return text; }

std::uint32_t CurrentThreadId() {
  // A small process-wide counter gives every thread a distinct nonzero 32-bit id.
  static std::atomic<std::uint32_t> next{1};
  thread_local std::uint32_t id = next.fetch_add(1);
  return id;
}

}  // namespace Os
