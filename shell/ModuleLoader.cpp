/*
 * Ties a loaded library to an object's lifetime: construction loads it and destruction releases
 * it, unless the load left a null handle.
 */
#include "shell/ModuleLoader.h"

#include "os/Os.h"
#include "shell/Layout.h"
#include "base/Trace.h"

namespace Orvane {

ModuleLoaderHelper::ModuleLoaderHelper(const std::string& fileName)
    : ModuleLoaderHelper(Layout::BinDirectory(), fileName) {}

ModuleLoaderHelper::ModuleLoaderHelper(const std::string& directory, const std::string& fileName) {
  // Joined as is: "/opt/bin" and "a.so" would give "/opt/bina.so", hence the required trailing
  // separator.
  const std::string path = directory + fileName;
  Trace(kChannelLoading, kPhaseBefore, "dlopen( \"%s\", %d )", path.c_str(), 0);
  handle_ = Os::LoadLibrary(path);
  Trace(kChannelLoading, kPhaseAfter, "dlopen( \"%s\", %d ) = %p", path.c_str(), 0, handle_);
}

ModuleLoaderHelper::~ModuleLoaderHelper() {
  if (handle_ == nullptr) return;
  Trace(kChannelLoading, kPhaseBefore, "dlclose( %p )", handle_);
  const int result = Os::FreeLibrary(handle_);
  Trace(kChannelLoading, kPhaseAfter, "dlclose( %p ) = %d", handle_, result);
  // Cleared only after the trace above, which still prints the old handle value.
  handle_ = nullptr;
}

KernovaLibraryLoader::KernovaLibraryLoader() : ModuleLoaderHelper(Os::ModuleFileName("Kernova")) {}

}  // namespace Orvane
