// The library's process-wide component lock: recursive per thread, made of a recursion count,
// the owning thread's identifier and a plain mutex. Readers hold it; writers take it after the
// global priority mutex.
#pragma once

namespace Orvane {

class ComponentLock {
public:
  static void Acquire();
  static void Release();
  // True when the calling thread holds the lock (for assertions and tests).
  static bool HeldByCurrentThread();

private:
  // Current recursion depth as seen by the owning thread; 0 when another thread or none holds
  // it. Read by the tests alone, through ComponentLockProbe, which only they define.
  static int Depth();
  friend struct ComponentLockProbe;
};

class ComponentLockGuard {
public:
  ComponentLockGuard() { ComponentLock::Acquire(); }
  ~ComponentLockGuard() { ComponentLock::Release(); }
  ComponentLockGuard(const ComponentLockGuard&) = delete;
  ComponentLockGuard& operator=(const ComponentLockGuard&) = delete;
};

}  // namespace Orvane
