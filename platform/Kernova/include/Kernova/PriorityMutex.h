// A process-wide recursive lock; the global priority mutex is taken before the component lock.
#pragma once

#include "Kernova/KernovaApi.h"

#include <mutex>

namespace Threads {

class KERNOVA_API PriorityMutex {
public:
  PriorityMutex() = default;
  PriorityMutex(const PriorityMutex&) = delete;
  PriorityMutex& operator=(const PriorityMutex&) = delete;

  void Lock();
  void Unlock();

  // BasicLockable, for std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

private:
  std::recursive_mutex mutex_;
};

}  // namespace Threads

namespace Kernfold {

class KERNOVA_API GlobalMutex {
public:
  static Threads::PriorityMutex& Instance();
};

}  // namespace Kernfold
