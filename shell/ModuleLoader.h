// Loading of platform libraries from the host's bin directory, with a trace line before and
// after each load and unload.
#pragma once

#include <string>

namespace Orvane {

class ModuleLoaderHelper {
public:
  // Loads bin directory + fileName; the handle stays null when the load fails.
  explicit ModuleLoaderHelper(const std::string& fileName);
  // Same, from an explicit directory (ending in a separator); used by tests.
  ModuleLoaderHelper(const std::string& directory, const std::string& fileName);
  virtual ~ModuleLoaderHelper();

  ModuleLoaderHelper(const ModuleLoaderHelper&) = delete;
  ModuleLoaderHelper& operator=(const ModuleLoaderHelper&) = delete;

  void* Handle() const { return handle_; }

private:
  void* handle_ = nullptr;
};

// Preloads the component-utility library so that its functions bind to the host's copy.
class KernovaLibraryLoader : public ModuleLoaderHelper {
public:
  KernovaLibraryLoader();
};

}  // namespace Orvane
