// The host events: listener order and thread, the references the event holds, unsubscribing
// during a raise, teardown, and the string block that the string event takes over.
#include "support/TestSupport.h"

#include "Kernova/Events.h"
#include "Probes.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using PlatformTest::ObjectListener;
using PlatformTest::Probe;
using PlatformTest::RefCount;
using PlatformTest::StringListener;

// Drives an object event and a string event with listeners that log their calls, then checks call
// order, reference counts and outstanding blocks. The fixture creates both events before a test
// and releases them after it. String tests mostly subscribe through Recorder, raise the event and
// compare the whole log. Raising the string event uses up its block, so each raise needs a new one
// from here, copied with its terminator: "gone" takes 5 bytes.
char* Block(const std::string& text) {
  auto* block = static_cast<char*>(QM_HY_NS_Alloc(text.size() + 1));
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// The base class's SetUp runs first and its TearDown last, so the events are created and released
// between the two.
class EventsTest : public TestSupport::LeakCheckedTest {
protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    ASSERT_EQ(Kernfold::CreateIEvent(nullptr, &objectEvent), NS_OK);
    ASSERT_EQ(Kernfold::CreateIEvent(nullptr, &stringEvent), NS_OK);
  }
  void TearDown() override {
    // Null when SetUp stopped early or when a test has already released the event itself.
    if (objectEvent != nullptr) objectEvent->Release();
    if (stringEvent != nullptr) stringEvent->Release();
    LeakCheckedTest::TearDown();
  }

  // A string listener that records its name into calls; the event owns it once subscribed.
  StringListener* Recorder(const std::string& name, StringListener::Callback then = {}) {
    // The name and the extra action are captured by value, because the listener runs after
    // Recorder has returned.
    auto* listener = new StringListener([this, name, then](StringListener* self, const char* t) {
      calls.push_back(name + ":" + t);
      if (then) then(self, t);
    });
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(stringEvent->Subscribe(listener), NS_OK);
    // Leaves the event as sole owner. The returned pointer is borrowed and must not be used once
    // the listener is unsubscribed or the event torn down.
    listener->Release();
    return listener;
  }

  hyIObjectEvent* objectEvent = nullptr;
  hyIStringEvent* stringEvent = nullptr;
  // Entries have the form "name:text" and share one log, so their order shows the order of calls
  // across listeners.
  std::vector<std::string> calls;
};

TEST_F(EventsTest, CreateGivesOneReferenceUsableAsItsInterface) {
  EXPECT_EQ(RefCount(objectEvent), 1u);
  EXPECT_EQ(RefCount(stringEvent), 1u);
  void* raw = nullptr;
  ASSERT_EQ(objectEvent->QueryInterface(hyIObjectEvent::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<void*>(objectEvent));
  static_cast<nsISupports*>(raw)->Release();
  ASSERT_EQ(stringEvent->QueryInterface(hyIStringEvent::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<void*>(stringEvent));
  static_cast<nsISupports*>(raw)->Release();
  ASSERT_EQ(stringEvent->QueryInterface(nsISupports::GetIID(), &raw), NS_OK);
  static_cast<nsISupports*>(raw)->Release();
  raw = stringEvent;
  EXPECT_TRUE(NS_FAILED(stringEvent->QueryInterface(hyIObjectEvent::GetIID(), &raw)));
  EXPECT_EQ(raw, nullptr);
}

TEST_F(EventsTest, CreateRefusesAnOuterObjectAndANullResult) {
  // A non-null outer object asks for aggregation, which both overloads must refuse while leaving
  // the result null.
  auto* outer = new Probe();
  hyIObjectEvent* objectResult = nullptr;
  hyIStringEvent* stringResult = nullptr;
  EXPECT_TRUE(NS_FAILED(Kernfold::CreateIEvent(outer, &objectResult)));
  EXPECT_TRUE(NS_FAILED(Kernfold::CreateIEvent(outer, &stringResult)));
  EXPECT_EQ(objectResult, nullptr);
  EXPECT_EQ(stringResult, nullptr);
  // The cast selects the overload; a bare nullptr would fit both.
  EXPECT_EQ(Kernfold::CreateIEvent(nullptr, static_cast<hyIObjectEvent**>(nullptr)),
            NS_ERROR_NULL_POINTER);
  EXPECT_EQ(Kernfold::CreateIEvent(nullptr, static_cast<hyIStringEvent**>(nullptr)),
            NS_ERROR_NULL_POINTER);
  outer->Release();
}

TEST_F(EventsTest, ListenersRunInSubscriptionOrderOnTheRaisingThread) {
  std::vector<int> order;
  std::vector<ObjectListener*> listeners;
  auto* subject = new Probe();
  for (int i = 0; i < 4; ++i) {
    auto* listener = new ObjectListener([&order, i, subject](ObjectListener*, nsISupports* s) {
      // Converts along the same base path as the raise below, so that the two addresses can be
      // compared.
      EXPECT_EQ(s, static_cast<nsISupports*>(static_cast<nsISupportsWeakReference*>(subject)));
      order.push_back(i);
    });
    ASSERT_EQ(objectEvent->Subscribe(listener), NS_OK);
    listeners.push_back(listener);
  }
  std::thread raiser([&] {
    EXPECT_EQ(objectEvent->Raise(static_cast<nsISupportsWeakReference*>(subject)), NS_OK);
  });
  // Read before the join, since a joined thread reports only the default id.
  const std::thread::id raiserId = raiser.get_id();
  raiser.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  for (ObjectListener* listener : listeners) {
    EXPECT_EQ(listener->thread, raiserId);
    listener->Release();
  }
  // The event does not keep the subject it passed on.
  EXPECT_EQ(RefCount(static_cast<nsISupportsWeakReference*>(subject)), 1u);
  subject->Release();
}

TEST_F(EventsTest, TheEventHoldsAReferenceToEachListenerAndTeardownDropsThem) {
  auto* a = new StringListener();
  auto* b = new StringListener();
  ASSERT_EQ(stringEvent->Subscribe(a), NS_OK);
  ASSERT_EQ(stringEvent->Subscribe(b), NS_OK);
  // One reference comes from new and one from Subscribe.
  EXPECT_EQ(RefCount(a), 2u);
  EXPECT_EQ(RefCount(b), 2u);
  ASSERT_EQ(stringEvent->Teardown(), NS_OK);
  EXPECT_EQ(RefCount(a), 1u);
  EXPECT_EQ(RefCount(b), 1u);

  // After teardown a raise reaches nobody and still frees its block.
  const long blocks = QM_HY_NS_OutstandingAllocations();
  // Block allocates after the baseline was taken, so an equal count afterwards means that Raise
  // freed it.
  EXPECT_EQ(stringEvent->Raise(Block("gone")), NS_OK);
  EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), blocks);
  a->Release();
  b->Release();
}

TEST_F(EventsTest, ReleasingTheEventDropsItsListeners) {
  auto* listener = new ObjectListener();
  ASSERT_EQ(objectEvent->Subscribe(listener), NS_OK);
  EXPECT_EQ(RefCount(listener), 2u);
  objectEvent->Release();
  // Keeps TearDown from releasing the event a second time.
  objectEvent = nullptr;
  EXPECT_EQ(RefCount(listener), 1u);
  listener->Release();
}

TEST_F(EventsTest, UnsubscribeGivesBackTheReferenceAndFailsForAStranger) {
  auto* listener = new ObjectListener();
  auto* stranger = new ObjectListener();
  ASSERT_EQ(objectEvent->Subscribe(listener), NS_OK);
  EXPECT_EQ(objectEvent->Unsubscribe(listener), NS_OK);
  EXPECT_EQ(RefCount(listener), 1u);
  // A listener already removed is treated like one that was never subscribed.
  EXPECT_TRUE(NS_FAILED(objectEvent->Unsubscribe(listener)));
  EXPECT_TRUE(NS_FAILED(objectEvent->Unsubscribe(stranger)));
  EXPECT_EQ(objectEvent->Subscribe(nullptr), NS_ERROR_NULL_POINTER);
  listener->Release();
  stranger->Release();
}

TEST_F(EventsTest, AListenerMayUnsubscribeItselfDuringOnEvent) {
  // The event holds the only reference to "self": it must live through its own OnEvent.
  Recorder("first");
  Recorder("self", [this](StringListener* self, const char*) {
    // The push that follows still reads the captured this, which is stored in the listener's own
    // callback, so the listener must outlast its removal until OnEvent returns.
    EXPECT_EQ(stringEvent->Unsubscribe(self), NS_OK);
    calls.push_back("still alive");
  });
  Recorder("last");
  ASSERT_EQ(stringEvent->Raise(Block("1")), NS_OK);
  ASSERT_EQ(stringEvent->Raise(Block("2")), NS_OK);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:1", "self:1", "still alive", "last:1",
                                             "first:2", "last:2"}));
}

TEST_F(EventsTest, AListenerMayUnsubscribeAnotherDuringOnEvent) {
  // Captured by reference, because the remover is subscribed before this listener exists; it is
  // set before the first raise.
  StringListener* later = nullptr;
  StringListener* earlier = Recorder("earlier");
  Recorder("remover", [&](StringListener*, const char* text) {
    // Only the first raise removes anything. By the second, both pointers may dangle, as the event
    // held the last references.
    if (std::string(text) != "1") return;
    EXPECT_EQ(stringEvent->Unsubscribe(later), NS_OK);
    EXPECT_EQ(stringEvent->Unsubscribe(earlier), NS_OK);
  });
  later = Recorder("later");
  Recorder("last");
  ASSERT_EQ(stringEvent->Raise(Block("1")), NS_OK);
  ASSERT_EQ(stringEvent->Raise(Block("2")), NS_OK);
  // A listener removed before its turn is not called; one already called is unaffected.
  EXPECT_EQ(calls, (std::vector<std::string>{"earlier:1", "remover:1", "last:1", "remover:2",
                                             "last:2"}));
}

TEST_F(EventsTest, TeardownDuringOnEventStopsTheRaise) {
  // Teardown also drops the event's reference to the listener that is running at that moment.
  Recorder("first", [this](StringListener*, const char*) { stringEvent->Teardown(); });
  Recorder("second");
  ASSERT_EQ(stringEvent->Raise(Block("x")), NS_OK);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:x"}));
}

TEST_F(EventsTest, StringBlockIsFreedAfterTheListenersHaveRun) {
  const long blocks = QM_HY_NS_OutstandingAllocations();
  std::vector<long> outstandingDuring;
  for (int i = 0; i < 2; ++i) {
    Recorder("r" + std::to_string(i), [&](StringListener*, const char*) {
      outstandingDuring.push_back(QM_HY_NS_OutstandingAllocations());
    });
  }
  char* block = Block("value changed");
  // The two subscriptions add nothing to this count, so the one extra is the string block.
  ASSERT_EQ(QM_HY_NS_OutstandingAllocations(), blocks + 1);
  ASSERT_EQ(stringEvent->Raise(block), NS_OK);
  EXPECT_EQ(calls, (std::vector<std::string>{"r0:value changed", "r1:value changed"}));
  // Both listeners see the block still outstanding, so it is not freed until the last one has been
  // called.
  EXPECT_EQ(outstandingDuring, (std::vector<long>{blocks + 1, blocks + 1}));
  EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), blocks);
}

// With no listener to call, freeing the block cannot depend on a call having taken place.
TEST_F(EventsTest, StringEventWithoutListenersStillFreesTheBlock) {
  const long blocks = QM_HY_NS_OutstandingAllocations();
  ASSERT_EQ(stringEvent->Raise(Block("nobody listens")), NS_OK);
  EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), blocks);
}

}  // namespace
