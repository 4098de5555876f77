#include "xpcom/Memory.h"
#include "xpcom/TableDrivenQI.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> failNext{0};
std::atomic<long> outstanding{0};
}  // namespace

extern "C" {

nsresult QM_HY_NS_TableDrivenQI(void* object, const QITableEntry* table, const nsID& iid,
                                void** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  for (const QITableEntry* entry = table; entry != nullptr && entry->iid != nullptr; ++entry) {
    if (entry->iid->Equals(iid)) {
      auto* view = reinterpret_cast<nsISupports*>(static_cast<char*>(object) + entry->offset);
      view->AddRef();
      *result = view;
      return NS_OK;
    }
  }
  *result = nullptr;
  return NS_ERROR_NO_INTERFACE;
}

void* QM_HY_NS_Alloc(std::size_t size) {
  // Consume one pending failure, if any.
  int pending = failNext.load();
  while (pending > 0) {
    if (failNext.compare_exchange_weak(pending, pending - 1)) return nullptr;
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++outstanding;
  return block;
}

void QM_HY_NS_Free(void* block) {
  if (block == nullptr) return;
  --outstanding;
  std::free(block);
}

void QM_HY_NS_FailNextAllocations(int count) { failNext.store(count < 0 ? 0 : count); }

long QM_HY_NS_OutstandingAllocations() { return outstanding.load(); }

}  // extern "C"
