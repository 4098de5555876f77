// The owning smart pointer and the interface tables that every component class uses.
#include "support/TestSupport.h"

#include "base/Implements.h"
#include "base/RefPtr.h"

namespace {

using Orvane::RefPtr;

// AddRef returns the raised count, so one less is the count before the call. The object must be
// held by someone, or the Release here would destroy it.
template <class T>
nsrefcnt RefCount(T* object) {
  const nsrefcnt count = object->AddRef();
  object->Release();
  return count - 1;
}

// The two identifiers must differ, or a query could not tell the views apart.
#define FIRSTVIEW_IID {0x30000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}}
#define SECONDVIEW_IID {0x40000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}}
class IFirst : public nsISupports {
public:
  HY_DECLARE_IID(FIRSTVIEW_IID)
};
class ISecond : public nsISupports {
public:
  HY_DECLARE_IID(SECONDVIEW_IID)
};

// The private destructor leaves Release as the tests' only way to destroy an object; a local
// variable or a plain delete would not compile.
class TwoViews final : public Orvane::Implements<TwoViews, IFirst, ISecond> {
private:
  ~TwoViews() override = default;
};

class RefPtrTest : public TestSupport::LeakCheckedTest {};

TEST_F(RefPtrTest, AdoptTakesOverAndTheConstructorShares) {
  auto* object = new TwoViews();
  {
    // A new object starts with one reference, which Adopt takes over. The count then goes 2 with
    // shared, 3 with copy, stays 3 through the move, and falls to 2 when moved is cleared.
    auto owner = RefPtr<TwoViews>::Adopt(object);
    EXPECT_EQ(RefCount(object), 1u);
    RefPtr<TwoViews> shared(object);
    EXPECT_EQ(RefCount(object), 2u);
    RefPtr<TwoViews> copy = shared;
    EXPECT_EQ(RefCount(object), 3u);
    RefPtr<TwoViews> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(RefCount(object), 3u);
    moved = nullptr;
    EXPECT_EQ(RefCount(object), 2u);
  }
  // Every reference went with its pointer: the object is gone (checked by the fixture).
}

TEST_F(RefPtrTest, ReceiveDropsTheOldReferenceAndForgetGivesItAway) {
  RefPtr<nsIWeakReference> weak;
  auto owner = RefPtr<TwoViews>::Adopt(new TwoViews());
  ASSERT_EQ(owner->GetWeakReference(weak.Receive()), NS_OK);
  ASSERT_EQ(owner->GetWeakReference(weak.Receive()), NS_OK);  // the first one is released
  // The pointer gives up its reference without releasing it, so raw must be released by hand. The
  // count of 1 also shows that the weak reference adds none.
  TwoViews* raw = owner.Forget();
  EXPECT_FALSE(owner);
  EXPECT_EQ(RefCount(raw), 1u);
  raw->Release();
  // The weak reference outlives the object and has to report failure.
  void* gone = &gone;
  EXPECT_TRUE(NS_FAILED(weak->QueryReferent(nsISupports::GetIID(), &gone)));
}

TEST_F(RefPtrTest, QueryToGivesTheViewOrNothing) {
  auto object = RefPtr<TwoViews>::Adopt(new TwoViews());
  RefPtr<ISecond> second = Orvane::QueryTo<ISecond>(object.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(second.get(), static_cast<ISecond*>(object.get()));
  RefPtr<IFirst> first = Orvane::QueryTo<IFirst>(second.get());
  EXPECT_EQ(first.get(), static_cast<IFirst*>(object.get()));
  RefPtr<nsISupportsWeakReference> component = Orvane::QueryTo<nsISupportsWeakReference>(first.get());
  EXPECT_EQ(component.get(), static_cast<nsISupportsWeakReference*>(object.get()));
  // One reference each for object, second, first and component. The two failed queries that follow
  // must leave it at 4.
  EXPECT_EQ(RefCount(object.get()), 4u);
  EXPECT_FALSE(Orvane::QueryTo<nsIWeakReference>(object.get()));
  EXPECT_FALSE(Orvane::QueryTo<IFirst>(static_cast<IFirst*>(nullptr)));
  EXPECT_EQ(RefCount(object.get()), 4u);
}

}  // namespace
