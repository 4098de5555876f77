#include "Host.h"

#include "Kernova/LeakDetection.h"
#include "VarelleContract.h"
#include "hyIVarelleManager.h"
#include "os/Os.h"
#include "xpcom/Memory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace VarelleHost {
namespace {

const char* const kUsage =
    "usage: varelle <command> [options]\n"
    "\n"
    "commands:\n"
    "  info        print the contract identifier, the loaded library, the manager's\n"
    "              database file name and the live-object count after release\n"
    "\n"
    "options:\n"
    "  --help      print this text\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "varelle: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

std::string Directory(const std::string& path) {
  std::string::size_type slash = path.rfind(Os::PathSeparator());
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The library and its export, loaded from the host's own bin directory.
struct Library {
  std::string path;
  void* handle = nullptr;
  VarelleCreateInstanceFn create = nullptr;

  bool Load(std::string& error) {
    path = Directory(Os::ExecutablePath()) + Os::ModuleFileName("Varelle");
    handle = Os::LoadLibrary(path);
    if (handle == nullptr) {
      error = "cannot load " + path + ": " + Os::LastLoadError();
      return false;
    }
    create = reinterpret_cast<VarelleCreateInstanceFn>(Os::FindSymbol(handle, VARELLE_EXPORT_NAME));
    if (create == nullptr) {
      error = std::string("no export ") + VARELLE_EXPORT_NAME + " in " + path;
      return false;
    }
    return true;
  }
  ~Library() {
    if (handle != nullptr) Os::FreeLibrary(handle);
  }
};

int RunInfo() {
  Library library;
  std::string error;
  if (!library.Load(error)) {
    std::fprintf(stderr, "varelle: %s\n", error.c_str());
    return 1;
  }
  hyIVarelleManager* manager = nullptr;
  nsresult rv = library.create(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(),
                               reinterpret_cast<void**>(&manager));
  if (NS_FAILED(rv) || manager == nullptr) {
    std::fprintf(stderr, "varelle: the library refused the manager (0x%08x)\n", rv);
    return 1;
  }
  char* fileName = nullptr;
  rv = manager->GetDatabaseFileName(&fileName);
  std::printf("contract identifier: %s\n", VARELLE_CONTRACTID);
  std::printf("library:             %s\n", library.path.c_str());
  std::printf("database file name:  %s\n", fileName != nullptr ? fileName : "(none)");
  QM_HY_NS_Free(fileName);
  manager->Release();
  std::printf("live objects:        %ld\n", LeakDetection::LiveObjectCount());
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "info") {
    if (args.size() > 1) return UsageError("info takes no arguments");
    return RunInfo();
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace VarelleHost
