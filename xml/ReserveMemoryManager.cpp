#include "xml/ReserveMemoryManager.h"

#include <xercesc/util/OutOfMemoryException.hpp>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace Orvane {
namespace {

// Enough for the parser to finish what it is doing (loading a schema included) and to clean
// up; handed out front to back and reused once every block from it is back.
constexpr std::size_t kReserveBytes = 4u << 20;
constexpr std::size_t kAlignment = alignof(std::max_align_t);

struct Reserve {
  std::mutex mutex;
  std::size_t used = 0;
  std::size_t live = 0;
  alignas(kAlignment) unsigned char bytes[kReserveBytes];

  bool Holds(const void* block) const {
    auto* at = static_cast<const unsigned char*>(block);
    return at >= bytes && at < bytes + kReserveBytes;
  }
};

// Made on first use, which is the parser's initialisation, so it goes after the parser's
// termination at unload.
Reserve& TheReserve() {
  static Reserve reserve;
  return reserve;
}

// Counted per thread: a parse runs on one thread from its start to its end, so the uses its
// thread makes meanwhile are its own, and a parse on another thread that ran out of memory
// does not fail this one.
thread_local std::uint64_t tReserveUses = 0;
// The requests served on every thread: while it is 0, so is every thread's count, which a
// parse then reads without the thread-local look-up at each element.
std::atomic<std::uint64_t> allReserveUses{0};

}  // namespace

ReserveMemoryManager& ReserveMemoryManager::Instance() {
  TheReserve();  // made first, so that it outlives the manager
  static ReserveMemoryManager manager;
  return manager;
}

std::uint64_t ReserveMemoryManager::ReserveUses() {
  if (allReserveUses.load(std::memory_order_relaxed) == 0) return 0;
  return tReserveUses;
}

std::size_t ReserveMemoryManager::ReserveBlocksLive() {
  Reserve& reserve = TheReserve();
  std::lock_guard<std::mutex> lock(reserve.mutex);
  return reserve.live;
}

void* ReserveMemoryManager::allocate(XMLSize_t size) {
  if (void* block = ::operator new(size, std::nothrow)) return block;
  Reserve& reserve = TheReserve();
  const std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
  std::lock_guard<std::mutex> lock(reserve.mutex);
  if (rounded > kReserveBytes - reserve.used) throw xercesc::OutOfMemoryException();
  void* block = reserve.bytes + reserve.used;
  reserve.used += rounded;
  ++reserve.live;
  ++tReserveUses;
  allReserveUses.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void ReserveMemoryManager::deallocate(void* block) {
  if (block == nullptr) return;
  Reserve& reserve = TheReserve();
  if (!reserve.Holds(block)) {
    ::operator delete(block);
    return;
  }
  std::lock_guard<std::mutex> lock(reserve.mutex);
  if (--reserve.live == 0) reserve.used = 0;
}

}  // namespace Orvane
