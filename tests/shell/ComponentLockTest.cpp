// The component lock and the call frames built on it: recursion per thread, release on every
// way out, exclusion across threads, the validity check and the lock order of writers.
#include "support/TestSupport.h"

#include "Kernova/Component.h"
#include "base/ComponentLock.h"
#include "base/Frames.h"

#include <new>
#include <stdexcept>
#include <thread>

namespace Orvane {

// The tests' seam into the lock: its recursion depth, which no host can read.
struct ComponentLockProbe {
  static int Depth() { return ComponentLock::Depth(); }
};

}  // namespace Orvane

namespace {

using Orvane::ComponentLock;
using Orvane::ComponentLockGuard;

// The depth belongs to the calling thread, so it has to be read inside the body or on the thread
// under test; read elsewhere it gives that other thread's count.
int LockDepth() { return Orvane::ComponentLockProbe::Depth(); }

// Runs fn on another thread and waits for it.
template <class Fn>
void OnOtherThread(Fn&& fn) {
  std::thread other(std::forward<Fn>(fn));
  // Joining before the return lets fn capture the caller's locals by reference and makes its
  // writes visible afterwards. The caller must not hold the component lock if fn takes it, or this
  // join would wait forever.
  other.join();
}

class Plain final : public Kernfold::Component {
  // Private, so a test can neither delete a Plain nor put it on the stack; the fixture gives it up
  // through Release().
  ~Plain() override = default;
};

TEST(ComponentLock, RecursiveAndFreeOnlyAfterTheOutermostRelease) {
  ASSERT_FALSE(ComponentLock::HeldByCurrentThread());
  ComponentLock::Acquire();
  ComponentLock::Acquire();
  ComponentLock::Acquire();
  EXPECT_EQ(LockDepth(), 3);
  // This thread still holds three levels here, so the lambda may only query the lock; taking it
  // would deadlock with the join.
  OnOtherThread([] {
    EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
    EXPECT_EQ(LockDepth(), 0);
  });
  ComponentLock::Release();
  ComponentLock::Release();
  EXPECT_TRUE(ComponentLock::HeldByCurrentThread());
  EXPECT_EQ(LockDepth(), 1);
  ComponentLock::Release();
  EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
  EXPECT_EQ(LockDepth(), 0);

  // Free for another thread, which may itself recurse.
  OnOtherThread([] {
    ComponentLockGuard outer;
    ComponentLockGuard inner;
    EXPECT_EQ(LockDepth(), 2);
  });
  EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
}

TEST(ComponentLock, GuardReleasesWhenAnExceptionLeavesItsScope) {
  try {
    ComponentLockGuard outer;
    try {
      ComponentLockGuard inner;
      throw std::runtime_error("inner");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroyed the inner guard before its handler ran, so the depth fell from 2 to 1
    // while the outer guard still holds its level.
    EXPECT_EQ(LockDepth(), 1);
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
  bool taken = false;
  // A level left behind by the unwinding would show here as a hang, since the other thread would
  // block in its guard.
  OnOtherThread([&] {
    ComponentLockGuard lock;
    taken = true;
  });
  EXPECT_TRUE(taken);
}

TEST(ComponentLock, ExcludesOtherThreads) {
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  long counter = 0;  // plain on purpose: only the lock protects it
  // Holds the threads back until all three exist, so that their loops really compete.
  std::atomic<bool> go{false};
  auto work = [&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) {
      ComponentLockGuard outer;
      // The second level checks that exclusion also holds under recursion: giving back the inner
      // level must not let another thread in.
      ComponentLockGuard inner;
      // exchange returns the previous value, so true means another thread is between this line and
      // the store below. The flag is atomic so that detecting an overlap needs no help from the
      // lock.
      if (inside.exchange(true)) ++overlaps;
      ++counter;
      inside.store(false);
    }
  };
  std::thread a(work), b(work), c(work);
  go.store(true);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Three threads times 20000 rounds; an increment lost to a race would leave the total lower.
  EXPECT_EQ(counter, 60000);
}

class Frames : public TestSupport::LeakCheckedTest {
protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    // Created after the base SetUp and released before the base TearDown, so the component's whole
    // life lies within the base fixture's.
    component = new Plain();
  }
  void TearDown() override {
    component->Release();
    EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
    LeakCheckedTest::TearDown();
  }
  Plain* component = nullptr;
};

TEST_F(Frames, ReaderHoldsTheComponentLockForTheWholeBody) {
  // No real depth is -1, so a body that never ran cannot pass for one that ran without the lock.
  int depth = -1;
  EXPECT_EQ(Orvane::ReaderFrame([&] {
              depth = LockDepth();
              return NS_OK;
            }),
            NS_OK);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(Orvane::ReaderFrame([] { return NS_ERROR_NOT_IMPLEMENTED; }),
            NS_ERROR_NOT_IMPLEMENTED);
}

TEST_F(Frames, ExceptionsBecomeResultCodesAndReleaseTheLock) {
  // The return type is spelled out because a lambda that only throws would otherwise deduce void.
  EXPECT_EQ(Orvane::ReaderFrame([]() -> nsresult { throw std::runtime_error("x"); }),
            NS_ERROR_FAILURE);
  EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
  EXPECT_EQ(Orvane::ReaderFrame([]() -> nsresult { throw std::bad_alloc(); }),
            NS_ERROR_OUT_OF_MEMORY);
  // A string here and an int below: neither derives from std::exception, so the frames must catch
  // more than that hierarchy.
  EXPECT_EQ(Orvane::WriterFrame(*component, []() -> nsresult { throw std::string("x"); }),
            NS_ERROR_FAILURE);
  EXPECT_EQ(Orvane::EventFrame(*component, []() -> nsresult { throw 1; }), NS_ERROR_FAILURE);
  EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
  // The global priority mutex was given back as well: another thread takes both.
  bool taken = false;
  OnOtherThread([&] {
    EXPECT_EQ(Orvane::WriterFrame(*component, [&] {
                taken = true;
                return NS_OK;
              }),
              NS_OK);
  });
  EXPECT_TRUE(taken);
}

TEST_F(Frames, WriterRefusesAnInvalidComponentWithoutRunningTheBody) {
  component->AboutToDestruct();
  bool ran = false;
  auto body = [&] {
    ran = true;
    return NS_OK;
  };
  EXPECT_EQ(Orvane::WriterFrame(*component, body), HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(Orvane::EventFrame(*component, body), HY_ERROR_COMPONENT_INVALID);
  // Must come before the reader call, which runs the same body and sets the flag.
  EXPECT_FALSE(ran);
  EXPECT_EQ(Orvane::ReaderFrame(body), NS_OK) << "readers do not check validity";
  EXPECT_TRUE(ran);
}

TEST_F(Frames, WriterTakesTheComponentLockAndTheEventFrameDoesNot) {
  int writerDepth = -1;
  int eventDepth = -1;
  EXPECT_EQ(Orvane::WriterFrame(*component, [&] {
              writerDepth = LockDepth();
              return NS_OK;
            }),
            NS_OK);
  EXPECT_EQ(Orvane::EventFrame(*component, [&] {
              eventDepth = LockDepth();
              return NS_OK;
            }),
            NS_OK);
  EXPECT_EQ(writerDepth, 1);
  EXPECT_EQ(eventDepth, 0);
}

TEST_F(Frames, NestedCallsOnOneThreadDoNotDeadlock) {
  // A writer that calls a writer and a reader, as a property calls back into its set.
  int innermost = -1;
  const nsresult rv = Orvane::WriterFrame(*component, [&] {
    return Orvane::WriterFrame(*component, [&] {
      return Orvane::ReaderFrame([&] {
        innermost = LockDepth();
        return NS_OK;
      });
    });
  });
  EXPECT_EQ(rv, NS_OK);
  // Each frame adds one level on the same thread: 1 in the outer writer, 2 in the inner one, 3 in
  // the reader.
  EXPECT_EQ(innermost, 3);
}

TEST_F(Frames, WritersOnManyThreadsAreSerialised) {
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      Orvane::WriterFrame(*component, [&] {
        if (inside.exchange(true)) ++overlaps;
        inside.store(false);
        return NS_OK;
      });
      // Shares the flag with the writer above, so a reader overlapping a writer on the other
      // thread counts as well as two writers.
      Orvane::ReaderFrame([&] {
        if (inside.exchange(true)) ++overlaps;
        inside.store(false);
        return NS_OK;
      });
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
