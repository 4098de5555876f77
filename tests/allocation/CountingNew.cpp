// The replaced global operator new and delete. Every form allocates with malloc (or
// posix_memalign for the aligned forms) and every delete frees with free, so blocks may pass
// between the forms as the language allows; on Windows the aligned forms allocate with
// _aligned_malloc and their deletes free with _aligned_free, as that C runtime asks. Live blocks
// are counted on the way. The definitions carry default visibility so that
// the shared libraries the program loads (the XML parser, the C++ runtime) bind to them too.
#include "CountingNew.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#  include <malloc.h>
#endif

namespace AllocationTests {
namespace {

// Every operator new form below goes through ChosenToFail before it touches the C runtime, and
// every delete ends in a release that lowers gLive. The counting state is shared by the whole
// program, while tFailNext belongs to one thread. A probe sets and clears gCounting, gCount,
// gFailAt and gFailed, but gLive runs on whether or not a probe exists.
std::atomic<bool> gCounting{false};
std::atomic<long> gCount{0};
std::atomic<long> gFailAt{0};
std::atomic<bool> gFailed{false};
std::atomic<long> gLive{0};
thread_local bool tFailNext = false;

// Whether this allocation is the one chosen to fail.
bool ChosenToFail() {
  // The one-shot request is served first and cleared, so it works without a probe; a failure made
  // this way neither raises gCount nor sets gFailed.
  if (tFailNext) {
    tFailNext = false;
    return true;
  }
  if (!gCounting.load(std::memory_order_relaxed)) return false;
  // fetch_add returns the old value, so each allocation gets its own number from 1 even when
  // threads race. With gFailAt 3, the call that finds 2 gets n = 3 and fails; with gFailAt 0 no
  // call matches. The failed call is counted too.
  const long n = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n != gFailAt.load(std::memory_order_relaxed)) return false;
  gFailed.store(true, std::memory_order_relaxed);
  return true;
}

void* Counted(void* block) noexcept {
  if (block != nullptr) gLive.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* Allocate(std::size_t size) noexcept {
  if (ChosenToFail()) return nullptr;
  // malloc(0) may return null, which would pass for a failed allocation, so a request for 0 bytes
  // asks for 1.
  return Counted(std::malloc(size != 0 ? size : 1));
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  if (ChosenToFail()) return nullptr;
  std::size_t align = static_cast<std::size_t>(alignment);
  // posix_memalign rejects an alignment smaller than a pointer: with 8-byte pointers, a request
  // for 4 is raised to 8.
  if (align < sizeof(void*)) align = sizeof(void*);
#ifdef _WIN32
  return Counted(_aligned_malloc(size != 0 ? size : 1, align));
#else
  void* block = nullptr;
  if (posix_memalign(&block, align, size != 0 ? size : 1) != 0) return nullptr;
  return Counted(block);
#endif
}

void Release(void* block) noexcept {
  // Deleting null is legal and must not lower gLive, since no block was counted for it.
  if (block == nullptr) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void ReleaseAligned(void* block) noexcept {
#ifdef _WIN32
  if (block == nullptr) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  _aligned_free(block);
#else
  Release(block);
#endif
}

// Throws at once without calling a new-handler or trying again, so one new expression takes one
// number in the count.
void* OrThrow(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

OperatorNewProbe::OperatorNewProbe(long failAt) {
  // Counting stops while the fields are reset and starts last, so numbering begins at 1 with
  // failAt in place. As the state is global, a second probe made during the first would restart
  // its count, and its end would stop the counting for both.
  gCounting.store(false);
  gCount.store(0);
  gFailAt.store(failAt);
  gFailed.store(false);
  gCounting.store(true);
}

OperatorNewProbe::~OperatorNewProbe() {
  gCounting.store(false);
  gFailAt.store(0);
}

void FailNextAllocationOfThisThread() { tFailNext = true; }

// A running total since the program started, so a leak check compares two readings.
long LiveOperatorNewBlocks() { return gLive.load(); }

long OperatorNewProbe::Count() const { return gCount.load(); }

bool OperatorNewProbe::Failed() const { return gFailed.load(); }

}  // namespace AllocationTests

using AllocationTests::Allocate;
using AllocationTests::AllocateAligned;
using AllocationTests::OrThrow;
using AllocationTests::Release;
using AllocationTests::ReleaseAligned;

#ifdef _WIN32
#  define VISIBLE
#else
#  define VISIBLE __attribute__((visibility("default")))
#endif

VISIBLE void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
VISIBLE void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
// The nothrow forms pass the null straight on, skipping OrThrow.
VISIBLE void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
VISIBLE void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
VISIBLE void* operator new(std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
VISIBLE void* operator new[](std::size_t size, std::align_val_t alignment) {
  return OrThrow(AllocateAligned(size, alignment));
}
VISIBLE void* operator new(std::size_t size, std::align_val_t alignment,
                           const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
VISIBLE void* operator new[](std::size_t size, std::align_val_t alignment,
                             const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

VISIBLE void operator delete(void* block) noexcept { Release(block); }
VISIBLE void operator delete[](void* block) noexcept { Release(block); }
// The size is ignored, as free needs only the pointer.
VISIBLE void operator delete(void* block, std::size_t) noexcept { Release(block); }
VISIBLE void operator delete[](void* block, std::size_t) noexcept { Release(block); }
VISIBLE void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
VISIBLE void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
VISIBLE void operator delete(void* block, std::align_val_t) noexcept { ReleaseAligned(block); }
VISIBLE void operator delete[](void* block, std::align_val_t) noexcept { ReleaseAligned(block); }
VISIBLE void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  ReleaseAligned(block);
}
VISIBLE void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  ReleaseAligned(block);
}
VISIBLE void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  ReleaseAligned(block);
}
VISIBLE void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  ReleaseAligned(block);
}
