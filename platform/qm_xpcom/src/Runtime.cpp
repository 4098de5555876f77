#include "xpcom/Memory.h"
#include "xpcom/TableDrivenQI.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
std::atomic<int> failNext{0};
std::atomic<long> outstanding{0};

// Every block carries its requested size in a header in front of it, so that the size can be
// asked and a block that did not come from QM_HY_NS_Alloc is not silently accepted by free().
struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
};

BlockHeader* HeaderOf(const void* block) {
  return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(block)) - 1;
}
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
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  ++outstanding;
  return header + 1;
}

void QM_HY_NS_Free(void* block) {
  if (block == nullptr) return;
  --outstanding;
  std::free(HeaderOf(block));
}

std::size_t QM_HY_NS_BlockSize(const void* block) {
  return block == nullptr ? 0 : HeaderOf(block)->size;
}

void QM_HY_NS_FailNextAllocations(int count) { failNext.store(count < 0 ? 0 : count); }

long QM_HY_NS_OutstandingAllocations() { return outstanding.load(); }

}  // extern "C"
