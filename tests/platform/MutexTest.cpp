// The global priority mutex: one process-wide lock, recursive per thread, exclusive across
// threads.
#include "support/TestSupport.h"

#include "Kernova/PriorityMutex.h"
#include "Probes.h"

#include <thread>

namespace {

TEST(GlobalMutex, OneInstanceForEveryCallerAndThread) {
  Threads::PriorityMutex* here = &Kernfold::GlobalMutex::Instance();
  Threads::PriorityMutex* there = nullptr;
  std::thread other([&] { there = &Kernfold::GlobalMutex::Instance(); });
  other.join();
  EXPECT_EQ(here, &Kernfold::GlobalMutex::Instance());
  EXPECT_EQ(here, there);
}

TEST(PriorityMutex, RecursiveOnOneThreadAndFreeAfterTheOutermostUnlock) {
  Threads::PriorityMutex& mutex = Kernfold::GlobalMutex::Instance();
  mutex.Lock();
  mutex.Lock();
  {
    std::lock_guard<Threads::PriorityMutex> third(mutex);
  }
  mutex.Unlock();
  mutex.Unlock();
  // Free again: another thread takes and gives it back.
  bool taken = false;
  std::thread other([&] {
    mutex.Lock();
    taken = true;
    mutex.Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(PriorityMutex, ExcludesOtherThreadsWhileHeldRecursively) {
  Threads::PriorityMutex mutex;
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  long counter = 0;  // plain on purpose: only the lock protects it
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      std::lock_guard<Threads::PriorityMutex> outer(mutex);
      std::lock_guard<Threads::PriorityMutex> inner(mutex);
      if (inside.exchange(true)) ++overlaps;
      ++counter;
      inside.store(false);
    }
  };
  PlatformTest::RunTogether(work, work);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, 40000);
}

}  // namespace
