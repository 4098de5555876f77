// The component base: reference counting, its QueryInterface, weak references and validity.
#include "support/TestSupport.h"

#include "Kernova/Component.h"
#include "Probes.h"

#include <vector>

namespace {

using PlatformTest::Probe;
using PlatformTest::RefCount;

// Checks how long a heap-allocated Probe lives, using its reference count, its QueryInterface and
// the weak references it hands out. A Probe starts with the one reference its creator owns, and a
// test ends by giving back what it took, because the Release that reaches zero destroys the
// object. The destroyed counter passed to the constructor makes that moment visible. The racing
// tests start two callbacks through RunTogether and accept only results that some order of the two
// calls could give.
class ComponentTest : public TestSupport::LeakCheckedTest {};

TEST_F(ComponentTest, StartsWithOneReferenceAndDiesAtZero) {
  // Taken before the Probe exists, so the checks compare differences and do not depend on objects
  // that were already alive.
  const long live = LeakDetection::LiveObjectCount();
  std::atomic<int> destroyed{0};
  auto* probe = new Probe(&destroyed);
  EXPECT_EQ(LeakDetection::LiveObjectCount(), live + 1);
  EXPECT_EQ(RefCount(probe), 1u);
  EXPECT_EQ(probe->AddRef(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(LeakDetection::LiveObjectCount(), live);
}

TEST_F(ComponentTest, CountIsExactUnderConcurrentAddRefAndRelease) {
  std::atomic<int> destroyed{0};
  auto* probe = new Probe(&destroyed);
  // Each pass adds one reference and drops it again, so 2 x 20000 passes must cancel out. The
  // test's own reference keeps the count at 1 or more throughout; a lost update would show as an
  // early destruction or a final count other than 1.
  auto churn = [&] {
    for (int i = 0; i < 20000; ++i) {
      probe->AddRef();
      probe->Release();
    }
  };
  PlatformTest::RunTogether(churn, churn);
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(RefCount(probe), 1u);
  probe->Release();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(ComponentTest, QueryInterfaceAnswersTheComponentViewOnly) {
  auto* probe = new Probe();
  // Converting to a base may shift the address, so results are compared with this converted
  // pointer and not with probe itself.
  nsISupportsWeakReference* componentView = probe;
  for (const nsID* iid : {&nsISupports::GetIID(), &nsISupportsWeakReference::GetIID()}) {
    void* raw = nullptr;
    ASSERT_EQ(probe->QueryInterface(*iid, &raw), NS_OK) << iid->ToString();
    EXPECT_EQ(raw, static_cast<void*>(componentView));
    EXPECT_EQ(RefCount(probe), 2u);
    // Gives back the reference QueryInterface added; without it the second pass would find a count
    // of 3.
    static_cast<nsISupports*>(raw)->Release();
  }
  // Starts non-null, so the null found afterwards proves that the failing call cleared it.
  void* raw = probe;
  EXPECT_TRUE(NS_FAILED(probe->QueryInterface(nsIWeakReference::GetIID(), &raw)));
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(probe->QueryInterface(nsISupports::GetIID(), nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(RefCount(probe), 1u);
  probe->Release();
}

TEST_F(ComponentTest, ValidUntilAboutToDestruct) {
  auto* probe = new Probe();
  EXPECT_TRUE(probe->IsImplementationValid());
  EXPECT_TRUE(probe->IsImplementationValid());
  probe->AboutToDestruct();
  EXPECT_FALSE(probe->IsImplementationValid());
  // Marking it does not end its life: that is up to its references.
  EXPECT_EQ(RefCount(probe), 1u);
  probe->Release();
}

class WeakReferenceTest : public TestSupport::LeakCheckedTest {};

TEST_F(WeakReferenceTest, YieldsStrongReferencesWhileTheObjectLives) {
  auto* probe = new Probe();
  nsIWeakReference* weak = nullptr;
  // The weak reference has a count of its own, so it is released separately, here after the probe
  // has gone.
  ASSERT_EQ(probe->GetWeakReference(&weak), NS_OK);
  ASSERT_NE(weak, nullptr);
  // A weak reference does not keep the object alive.
  EXPECT_EQ(RefCount(probe), 1u);

  void* raw = nullptr;
  ASSERT_EQ(weak->QueryReferent(nsISupportsWeakReference::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<void*>(static_cast<nsISupportsWeakReference*>(probe)));
  EXPECT_EQ(RefCount(probe), 2u);
  static_cast<nsISupports*>(raw)->Release();

  // An interface the object does not answer fails without a reference left behind.
  raw = probe;
  EXPECT_TRUE(NS_FAILED(weak->QueryReferent(nsIWeakReference::GetIID(), &raw)));
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(RefCount(probe), 1u);

  probe->Release();
  weak->Release();
}

TEST_F(WeakReferenceTest, FailsOnceTheObjectIsGoneAndOutlivesIt) {
  std::atomic<int> destroyed{0};
  auto* probe = new Probe(&destroyed);
  nsIWeakReference* first = nullptr;
  nsIWeakReference* second = nullptr;
  ASSERT_EQ(probe->GetWeakReference(&first), NS_OK);
  ASSERT_EQ(probe->GetWeakReference(&second), NS_OK);
  // This is the only strong reference, since neither weak reference added one, so the object dies
  // here.
  probe->Release();
  ASSERT_EQ(destroyed.load(), 1);

  for (nsIWeakReference* weak : {first, second}) {
    void* raw = &raw;
    EXPECT_TRUE(NS_FAILED(weak->QueryReferent(nsISupports::GetIID(), &raw)));
    EXPECT_EQ(raw, nullptr);
  }
  first->Release();
  second->Release();
}

TEST_F(WeakReferenceTest, DoesNotReviveAnObjectDuringItsDestruction) {
  nsIWeakReference* weak = nullptr;
  nsresult duringDestruction = NS_OK;
  void* revived = &revived;
  // The callback captures weak by reference because it is filled in only after construction. Both
  // results start as a success and a non-null pointer, so a callback that never ran would fail the
  // test.
  auto* probe = new Probe(nullptr, [&](Probe*) {
    duringDestruction = weak->QueryReferent(nsISupports::GetIID(), &revived);
  });
  ASSERT_EQ(probe->GetWeakReference(&weak), NS_OK);
  probe->Release();
  EXPECT_TRUE(NS_FAILED(duringDestruction));
  EXPECT_EQ(revived, nullptr);
  weak->Release();
}

TEST_F(WeakReferenceTest, QueryReferentRacingTheLastReleaseNeverRevives) {
  int revivedCount = 0;
  // Either thread may come first, so the race is repeated and each round is judged by the outcome
  // it had.
  for (int round = 0; round < 2000; ++round) {
    std::atomic<int> destroyed{0};
    auto* probe = new Probe(&destroyed);
    nsIWeakReference* weak = nullptr;
    ASSERT_EQ(probe->GetWeakReference(&weak), NS_OK);

    nsrefcnt afterRelease = 99;
    nsresult rv = NS_OK;
    void* raw = nullptr;
    int destroyedWhileHeld = -1;
    PlatformTest::RunTogether([&] { afterRelease = probe->Release(); },
                              [&] {
                                rv = weak->QueryReferent(nsISupports::GetIID(), &raw);
                                // Read at once on the querying thread, while its new reference is
                                // held; a 1 here would mean that a dead object was handed out.
                                if (NS_SUCCEEDED(rv)) destroyedWhileHeld = destroyed.load();
                              });
    if (NS_SUCCEEDED(rv)) {
      // The query won: the release was not the last one and the object is still whole.
      ++revivedCount;
      ASSERT_NE(raw, nullptr);
      EXPECT_EQ(destroyedWhileHeld, 0);
      // The query raised the count from 1 to 2 and the racing release lowered it to 1, so the
      // release below is the one that reaches 0.
      EXPECT_NE(afterRelease, 0u);
      EXPECT_EQ(destroyed.load(), 0);
      EXPECT_EQ(static_cast<nsISupports*>(raw)->Release(), 0u);
    } else {
      // The release won: the object died once and the query handed nothing out.
      EXPECT_EQ(raw, nullptr);
      EXPECT_EQ(afterRelease, 0u);
    }
    EXPECT_EQ(destroyed.load(), 1) << "round " << round;
    weak->Release();
    if (HasFailure()) break;
  }
  // Recorded and not checked, because the split between the two outcomes depends on thread
  // scheduling.
  RecordProperty("queries_that_won", revivedCount);
}

TEST_F(WeakReferenceTest, ConcurrentFirstRequestsBothTrackTheObject) {
  for (int round = 0; round < 200; ++round) {
    // A new object each round makes both calls compete to be the first request on it.
    auto* probe = new Probe();
    nsIWeakReference* a = nullptr;
    nsIWeakReference* b = nullptr;
    PlatformTest::RunTogether([&] { probe->GetWeakReference(&a); },
                              [&] { probe->GetWeakReference(&b); });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (nsIWeakReference* weak : {a, b}) {
      void* raw = nullptr;
      ASSERT_EQ(weak->QueryReferent(nsISupports::GetIID(), &raw), NS_OK);
      static_cast<nsISupports*>(raw)->Release();
    }
    probe->Release();
    // A weak reference that lost track of the object in the race would show here, by still
    // answering after the last release.
    for (nsIWeakReference* weak : {a, b}) {
      void* raw = nullptr;
      EXPECT_TRUE(NS_FAILED(weak->QueryReferent(nsISupports::GetIID(), &raw)));
      weak->Release();
    }
  }
}

}  // namespace
