/*
 * Forwards to a recursive mutex, so a thread may lock again but must unlock as many times.
 */
#include "Kernova/PriorityMutex.h"

namespace Threads {

void PriorityMutex::Lock() { mutex_.lock(); }
void PriorityMutex::Unlock() { mutex_.unlock(); }

}  // namespace Threads

namespace Kernfold {

Threads::PriorityMutex& GlobalMutex::Instance() {
  static Threads::PriorityMutex* instance = new Threads::PriorityMutex();  // never destroyed
  return *instance;
}

}  // namespace Kernfold
