/*
 * Gives the export's address either from the objects linked into the test or from the staged
 * library, whose lookup runs once and whose result, null included, is kept.
 */
#include "ExportSources.h"

#include "os/Os.h"
#include "support/TestSupport.h"

extern "C" nsresult NSCreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                 const nsID& iid, void** result);

namespace ShellTest {

VarelleCreateInstanceFn InProcessExport() { return &NSCreateInstanceByContractID; }

std::string StagedLibraryPath() {
  return TestSupport::StageBin() + Os::ModuleFileName("Varelle");
}

VarelleCreateInstanceFn StagedExport() {
  static const VarelleCreateInstanceFn create = []() -> VarelleCreateInstanceFn {
    void* handle = Os::LoadLibrary(StagedLibraryPath());  // kept to process exit
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<VarelleCreateInstanceFn>(Os::FindSymbol(handle, VARELLE_EXPORT_NAME));
  }();
  // Reported outside the initialiser, so every test that asks for a missing export fails, not just
  // the first.
  if (create == nullptr) ADD_FAILURE() << "cannot load the export of " << StagedLibraryPath();
  return create;
}

}  // namespace ShellTest
