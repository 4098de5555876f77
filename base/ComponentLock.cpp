#include "base/ComponentLock.h"
#include "base/LockCheck.h"
#include "base/Report.h"

#include "os/Os.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Orvane {
namespace {

struct LockState {
  std::int32_t recursion = 0;
  std::atomic<std::uint32_t> owner{0};  // 0 when free; written by exchange
  std::mutex mutex;
};

// Created on first use and destroyed at unload.
LockState& State() {
  static LockState state;
  return state;
}

}  // namespace

void ComponentLock::Acquire() {
  LockState& s = State();
  const std::uint32_t self = Os::CurrentThreadId();
  // A relaxed load is enough: a thread finds its own identifier here only if it stored it itself.
  if (s.owner.load(std::memory_order_relaxed) == self) {
    ++s.recursion;
    return;
  }
  s.mutex.lock();
  s.owner.exchange(self);
  s.recursion = 1;
}

void ComponentLock::Release() {
  LockState& s = State();
  if (--s.recursion > 0) return;
  // Cleared before the unlock, so this 0 cannot overwrite the next holder's identifier.
  s.owner.exchange(0);
  s.mutex.unlock();
}

bool ComponentLock::HeldByCurrentThread() {
  return State().owner.load() == Os::CurrentThreadId();
}

void ComponentLockNotHeld(const char* function) noexcept {
  // Composed without allocating: the process is about to abort.
  char line[1024];
  std::snprintf(line, sizeof line, "Varelle: %s ran without the component lock", function);
  ReportToUser(line);
  std::abort();
}

int ComponentLock::Depth() { return HeldByCurrentThread() ? State().recursion : 0; }

}  // namespace Orvane
