// The library's one export.
#include "VarelleContract.h"
#include "base/Frames.h"
#include "shell/VarelleManager.h"

#include <cstring>

// Declared in VarelleContract.h, the header hosts compile against, so the two cannot drift.
extern "C" VARELLE_API nsresult VARELLE_CALL NSCreateInstanceByContractID(const char* contractId,
                                                                          nsISupports* /*outer*/,
                                                                          const nsID& iid,
                                                                          void** result) {
  if (contractId == nullptr || result == nullptr) return NS_ERROR_NULL_POINTER;
  static const std::size_t contractLength = std::strlen(VARELLE_CONTRACTID);
  if (std::strlen(contractId) != contractLength ||
      std::memcmp(contractId, VARELLE_CONTRACTID, contractLength) != 0) {
    return NS_ERROR_NO_INTERFACE;
  }
  // No lock of the frames here: the singleton has its own. Only the exception guard is shared.
  return Orvane::detail::Guarded([&]() -> nsresult {
    Orvane::RefPtr<hyIVarelleManager> manager = Orvane::ObtainManager();
    return manager->QueryInterface(iid, result);
  });
}
