// Eight host threads calling the library at once, each for a fixed number of rounds: sets
// shared by every thread and sets of one thread's own, value changes, listings, saves and
// restores, listeners coming and going, sets removed and released; and a property handed from
// the thread that owns its set to another one while the set is released. Every thread checks
// what it gets back, not only that nothing crashed. The TSan stage runs these too.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "robustness/HostCalls.h"

namespace Robustness {
namespace {

constexpr int kThreads = 8;

// Runs body(index) on kThreads threads started together, and waits for all of them.
void OnEightThreads(const std::function<void(int)>& body) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (!go.load()) std::this_thread::yield();
      body(t);
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go = true;
  for (std::thread& thread : threads) thread.join();
}

// Every set, property, listener and string block the threads made is gone at the end.
using ThreadStressTest = TestSupport::LeakCheckedTest;

// ---- The hand-off ----

// A property of a Cortex-M set, with the id of its parent ("" for a top-level node). Leaves
// of each kind, a group and a node, at different depths.
struct HandedProperty {
  const char* id;
  const char* parent;
};
const HandedProperty kHanded[] = {
    {"JTAGChainPosition", "JTAGChainGroup"},   // Numeric, enabled by a rule
    {"SWOBaudRate", "SWOGroup"},               // Numeric
    {"SWOEnable", "SWOGroup"},                 // Boolean, a rule source
    {"InitScriptPath", "StartupGroup"},        // String
    {"StartupSymbol", "StartupGroup"},         // StringList
    {"ResetType", "ResetGroup"},               // ChoiceList
    {"StartupNote", "StartupGroup"},           // Text
    {"ProbeSelfTest", "DebugInterfaceGroup"},  // Button
    {"ConnectTimeoutMs", "GeneralNode"},       // a generic setting
    {"SWOGroup", "TraceNode"},                 // Group
    {"TraceNode", ""},                         // Node
};
constexpr int kHandOffRounds = 60;  // per pair of threads

// What one pair of threads passes between its two sides in a round.
struct HandOff {
  std::mutex mutex;
  std::condition_variable changed;
  int round = -1;                     // the round whose property is in `property`
  hyIProperty* property = nullptr;    // one reference, taken over by the receiving side
  int finished = -1;                  // the last round the receiving side is done with
  std::atomic<int> calls{0};          // calls the receiving side made in this round
  std::atomic<bool> released{false};  // the owning side has let go of the set
};

// The owning side: gets a set, hands one of its properties over, and lets go of the set
// (removed from the cache, then released: its last reference) while the other side is calling
// the property.
void OwningRounds(int pair, HandOff& handOff) {
  RefPtr<hyIVarelleManager> manager = Manager();
  if (!manager) return;
  const std::string name = "handoff-" + std::to_string(pair);
  for (int round = 0; round < kHandOffRounds && !testing::Test::HasFailure(); ++round) {
    const HandedProperty& handed = kHanded[(round + pair) % std::size(kHanded)];
    RefPtr<hyIVarelle> set =
        GetSet(manager.get(), name, round % 2 == 0 ? "Cortex_M4" : "Cortex_M3");
    if (!set) return;
    RefPtr<hyIProperty> property = Typed(set.get(), handed.id);
    if (!property) return;
    EXPECT_EQ(ParentIdOf(property.get()), handed.parent) << handed.id;
    handOff.calls = 0;
    handOff.released = false;
    {
      std::lock_guard<std::mutex> lock(handOff.mutex);
      handOff.property = property.Forget();
      handOff.round = round;
    }
    handOff.changed.notify_all();
    // Let go of the set once the other side is calling the property.
    while (handOff.calls.load() == 0) std::this_thread::yield();
    EXPECT_EQ(manager->RemovePropertySet(name.c_str()), NS_OK);
    set.Reset();
    handOff.released = true;
    std::unique_lock<std::mutex> lock(handOff.mutex);
    handOff.changed.wait(lock, [&] { return handOff.finished == round; });
  }
}

void OwningSide(int pair, HandOff& handOff) {
  OwningRounds(pair, handOff);
  // Wakes the other side for good, also after a round that stopped early.
  {
    std::lock_guard<std::mutex> lock(handOff.mutex);
    handOff.round = kHandOffRounds;
  }
  handOff.changed.notify_all();
}

// The receiving side: calls the property while its set goes away, and after. Before the set is
// gone the parent is the one the database names; after it, the property answers as a
// detached one: no parent, no children, and its own id still.
void ReceivingSide(int pair, HandOff& handOff) {
  for (int round = 0; round < kHandOffRounds; ++round) {
    RefPtr<hyIProperty> property;
    {
      std::unique_lock<std::mutex> lock(handOff.mutex);
      handOff.changed.wait(lock, [&] { return handOff.round >= round; });
      if (handOff.round != round) return;  // the owning side stopped early
      property = RefPtr<hyIProperty>::Adopt(handOff.property);
      handOff.property = nullptr;
    }
    const HandedProperty& handed = kHanded[(round + pair) % std::size(kHanded)];
    for (;;) {
      const bool released = handOff.released.load();
      PRBool disabled = PR_FALSE;
      EXPECT_EQ(property->GetDisabled(&disabled), NS_OK);
      RefPtr<hyIProperty> parent;
      EXPECT_EQ(property->GetParent(parent.Receive()), NS_OK);
      if (parent) {
        EXPECT_EQ(IdOf(parent.get()), handed.parent) << handed.id;
      }
      std::vector<RefPtr<hyIProperty>> children = ChildrenOf(property.get(), false);
      ++handOff.calls;
      if (released) {
        // The set was gone before these calls began.
        EXPECT_FALSE(parent) << handed.id << " kept a parent after its set was released";
        EXPECT_TRUE(children.empty()) << handed.id << " listed children after its set went";
        break;
      }
    }
    EXPECT_EQ(IdOf(property.get()), handed.id);
    property.Reset();  // the last reference: the property goes on this thread
    {
      std::lock_guard<std::mutex> lock(handOff.mutex);
      handOff.finished = round;
    }
    handOff.changed.notify_all();
  }
}

TEST_F(ThreadStressTest, APropertyHandedToAnotherThreadOutlivesItsSetReleasedMeanwhile) {
  HandOff handOffs[kThreads / 2];
  OnEightThreads([&](int t) {
    if (t % 2 == 0) {
      OwningSide(t / 2, handOffs[t / 2]);
    } else {
      ReceivingSide(t / 2, handOffs[t / 2]);
    }
  });
  for (HandOff& handOff : handOffs) {
    // A property still here was handed over but never received.
    if (handOff.property != nullptr) handOff.property->Release();
  }
}

// ---- The mixed host workload ----

constexpr int kRounds = 40;         // per thread
constexpr int kRebuildEvery = 10;   // the thread's own set is removed and rebuilt this often
constexpr int kUncachedEvery = 20;  // uncached sets are created and released this often
constexpr PRInt32 kTimeoutDefault = 5000;

const char* const kIsas[] = {"Cortex_M4", "ARM9", "PELDAW_tarsella_serial", "CS_DAP"};

// The connection timeout a thread writes in a round: unique to the pair, inside the bounds.
PRInt32 TimeoutOf(int thread, int round) { return 1000 + thread * 10000 + round; }

// Whether a timeout read from a shared set is one that some thread wrote, or the default.
bool IsWrittenTimeout(PRInt32 value) {
  if (value == kTimeoutDefault) return true;
  const PRInt32 offset = value - 1000;
  return offset >= 0 && offset < kThreads * 10000 && offset % 10000 < kRounds;
}

// One thread's own values for a round, written through the property interfaces.
struct OwnValues {
  PRInt32 timeout;
  PRInt32 haltAfterReset;
  std::string script;
  std::string symbol;
  std::string reset;
};

// None of these is a default in any family, so that even the first write to a fresh set is a
// change and marks the value explicitly set (a write of the shown value marks nothing, and
// only marked values are saved). Fresh sets start at even rounds, whose HaltAfterReset value
// differs from its default (1) as well.
OwnValues OwnValuesOf(int thread, int round) {
  static const char* const kResets[] = {"Core Reset", "No Reset"};
  return OwnValues{TimeoutOf(thread, round), round % 2,
                   "init-" + std::to_string(thread) + "-" + std::to_string(round) + ".ini",
                   "sym_" + std::to_string(thread) + "_" + std::to_string(round),
                   kResets[round % 2]};
}
static_assert(kRebuildEvery % 2 == 0, "fresh sets must start at even rounds");

// The properties of a thread's own set that its values go to.
struct OwnProperties {
  explicit OwnProperties(hyIVarelle* set)
      : timeout(Typed<hyINumericProperty>(set, "ConnectTimeoutMs")),
        halt(Typed<hyIBooleanProperty>(set, "HaltAfterReset")),
        script(Typed<hyIStringProperty>(set, "InitScriptPath")),
        symbol(Typed<hyIStringListProperty>(set, "StartupSymbol")),
        reset(Typed<hyIChoiceListProperty>(set, "ResetType")) {}
  bool Complete() const { return timeout && halt && script && symbol && reset; }

  void Write(const OwnValues& v) {
    EXPECT_EQ(timeout->SetValue(v.timeout), NS_OK);
    EXPECT_EQ(halt->SetValue(v.haltAfterReset), NS_OK);
    EXPECT_EQ(script->SetValue(v.script.c_str()), NS_OK);
    EXPECT_EQ(symbol->SetValue(v.symbol.c_str()), NS_OK);
    EXPECT_EQ(reset->SetValue(v.reset.c_str()), NS_OK);
  }
  void ExpectValues(const OwnValues& v, const char* when) {
    EXPECT_EQ(IntOf(timeout.get()), v.timeout) << when;
    EXPECT_EQ(IntOf(halt.get()), v.haltAfterReset) << when;
    EXPECT_EQ(TextOf(script.get()), v.script) << when;
    EXPECT_EQ(TextOf(symbol.get()), v.symbol) << when;
    EXPECT_EQ(TextOf(reset.get()), v.reset) << when;
  }

  RefPtr<hyINumericProperty> timeout;
  RefPtr<hyIBooleanProperty> halt;
  RefPtr<hyIStringProperty> script;
  RefPtr<hyIStringListProperty> symbol;
  RefPtr<hyIChoiceListProperty> reset;
};

// Listeners on the three events of a set while alive: counts what reached them from any
// thread, the value events naming one id and the disable-status events naming another. A
// raise running on another thread may still call a listener after it was unsubscribed (the
// event holds it for that call), so what the listeners write lives as long as they do.
class Subscription {
 public:
  Subscription(hyIVarelle* set, std::string valueId, std::string disableId)
      : counts_(std::make_shared<Counts>()) {
    counts_->valueId = std::move(valueId);
    counts_->disableId = std::move(disableId);
    EXPECT_EQ(set->GetPropertyChangedEvent(changedEvent_.Receive()), NS_OK);
    RefPtr<hyIVarelleEvents> events = QueryTo<hyIVarelleEvents>(set);
    EXPECT_TRUE(events);
    if (!changedEvent_ || !events) return;
    EXPECT_EQ(events->GetPropertyValueChangedEvent(valueEvent_.Receive()), NS_OK);
    EXPECT_EQ(events->GetDisableStatusChangedEvent(disableEvent_.Receive()), NS_OK);
    if (!valueEvent_ || !disableEvent_) return;
    std::shared_ptr<Counts> counts = counts_;
    changedListener_ = RefPtr<ObjectListener>::Adopt(new ObjectListener([counts](nsISupports* s) {
      EXPECT_NE(s, nullptr);
      ++counts->changed;
    }));
    valueListener_ = RefPtr<StringListener>::Adopt(new StringListener([counts](const char* id) {
      ASSERT_NE(id, nullptr);
      if (counts->valueId == id) ++counts->values;
    }));
    disableListener_ = RefPtr<StringListener>::Adopt(new StringListener([counts](const char* id) {
      ASSERT_NE(id, nullptr);
      if (counts->disableId == id) ++counts->disables;
    }));
    EXPECT_EQ(changedEvent_->Subscribe(changedListener_.get()), NS_OK);
    EXPECT_EQ(valueEvent_->Subscribe(valueListener_.get()), NS_OK);
    EXPECT_EQ(disableEvent_->Subscribe(disableListener_.get()), NS_OK);
  }
  ~Subscription() {
    if (!disableListener_) return;
    EXPECT_EQ(changedEvent_->Unsubscribe(changedListener_.get()), NS_OK);
    EXPECT_EQ(valueEvent_->Unsubscribe(valueListener_.get()), NS_OK);
    EXPECT_EQ(disableEvent_->Unsubscribe(disableListener_.get()), NS_OK);
    // Unsubscribed once: a second time finds nothing.
    EXPECT_EQ(valueEvent_->Unsubscribe(valueListener_.get()), NS_ERROR_FAILURE);
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  int Changed() const { return counts_->changed.load(); }
  int Values() const { return counts_->values.load(); }
  int Disables() const { return counts_->disables.load(); }

 private:
  struct Counts {
    std::string valueId;
    std::string disableId;
    std::atomic<int> changed{0};
    std::atomic<int> values{0};
    std::atomic<int> disables{0};
  };
  std::shared_ptr<Counts> counts_;
  RefPtr<hyIObjectEvent> changedEvent_;
  RefPtr<hyIStringEvent> valueEvent_;
  RefPtr<hyIStringEvent> disableEvent_;
  RefPtr<ObjectListener> changedListener_;
  RefPtr<StringListener> valueListener_;
  RefPtr<StringListener> disableListener_;
};

// Walks the whole tree of a set from its nodes with a work list: every listed child names the
// listing container as its parent, and the visible children are among all children. Returns
// the number of entries listed.
int WalkTree(hyIVarelle* set) {
  int listed = 0;
  std::vector<RefPtr<hyIProperty>> work = NodesOf(set);
  for (const RefPtr<hyIProperty>& node : work) EXPECT_EQ(ParentIdOf(node.get()), "");
  while (!work.empty()) {
    RefPtr<hyIProperty> container = std::move(work.back());
    work.pop_back();
    ++listed;
    const std::string id = IdOf(container.get());
    std::vector<RefPtr<hyIProperty>> all = ChildrenOf(container.get(), false);
    std::vector<RefPtr<hyIProperty>> visible = ChildrenOf(container.get(), true);
    EXPECT_LE(visible.size(), all.size()) << id;
    for (RefPtr<hyIProperty>& child : all) {
      EXPECT_EQ(ParentIdOf(child.get()), id);
      PRInt32 type = -1;
      EXPECT_EQ(child->GetType(&type), NS_OK);
      if (type == Orvane::kNodeType || type == Orvane::kGroupType) {
        work.push_back(std::move(child));
      } else {
        ++listed;
      }
    }
  }
  return listed;
}

// One thread's share of the mixed workload.
void HostThread(int t) {
  const char* const isa = kIsas[t % std::size(kIsas)];
  const std::string ownName = "stress-own-" + std::to_string(t);
  RefPtr<hyIVarelle> own;
  int ownTreeSize = -1;
  for (int round = 0; round < kRounds && !testing::Test::HasFailure(); ++round) {
    RefPtr<hyIVarelleManager> manager = Manager();
    if (!manager) return;

    // The thread's own set, built anew after each removal: a fresh one has the default values.
    const bool fresh = !own;
    if (fresh) {
      own = GetSet(manager.get(), ownName, isa);
      if (!own) return;
    }
    {
      OwnProperties values(own.get());
      if (!values.Complete()) return;
      if (fresh) {
        EXPECT_EQ(IntOf(values.timeout.get()), kTimeoutDefault) << "a rebuilt set";
      }

      // Values written and read back with nobody else on this set; each change reaches the
      // thread's listener once, on this thread. "No Reset" disables the delay after reset and
      // the other method enables it again: one disable-status change, but none on a fresh set,
      // whose default method leaves the delay enabled as well.
      Subscription subscription(own.get(), "ConnectTimeoutMs", "ResetDelayMs");
      const OwnValues mine = OwnValuesOf(t, round);
      values.Write(mine);
      values.ExpectValues(mine, "as written");
      EXPECT_EQ(subscription.Values(), 1);
      EXPECT_GE(subscription.Changed(), 5);
      EXPECT_EQ(subscription.Disables(), fresh ? 0 : 1) << mine.reset;
      RefPtr<hyIProperty> delay = Typed(own.get(), "ResetDelayMs");
      PRBool delayDisabled = PR_FALSE;
      if (delay) {
        EXPECT_EQ(delay->GetDisabled(&delayDisabled), NS_OK);
      }
      EXPECT_EQ(delayDisabled != PR_FALSE, mine.reset == "No Reset");

      // A save restores what it holds: other values written over it, then loaded back.
      HostString saved;
      ASSERT_EQ(own->SaveValues(saved.Out()), NS_OK);
      ASSERT_FALSE(saved.IsNull());
      EXPECT_NE(saved.str().find("\"InitScriptPath\""), std::string::npos) << saved.str();
      values.Write(OwnValuesOf(t, round + kRounds + 1));  // every value other than mine
      EXPECT_EQ(own->LoadValues(saved.get()), NS_OK);
      values.ExpectValues(mine, "after loading the saved text");
    }

    // The own tree lists the same entries every round.
    const int treeSize = WalkTree(own.get());
    EXPECT_GT(treeSize, 0);
    if (ownTreeSize >= 0) {
      EXPECT_EQ(treeSize, ownTreeSize) << isa;
    }
    ownTreeSize = treeSize;

    // A set every thread uses at once. The option set changes with each caller and re-runs the
    // option rules under the others.
    RefPtr<hyIVarelle> shared;
    if (round % 3 == 2) {
      shared = GetSetWithOptions(manager.get(), "stress-shared-flash", "Cortex_M4",
                                 {"partnum", "interface"},
                                 {"ARVQ2100F256", t % 2 == 0 ? "JTAG" : "SWD"});
      if (shared) {
        EXPECT_TRUE(Typed(shared.get(), "FlashProgrammerNode"));
      }
    } else {
      shared =
          GetSet(manager.get(), "stress-shared-" + std::to_string(round % 3), kIsas[round % 3]);
    }
    if (!shared) return;
    {
      Subscription subscription(shared.get(), "ConnectTimeoutMs", "CommunicationLogFile");
      RefPtr<hyINumericProperty> timeout =
          Typed<hyINumericProperty>(shared.get(), "ConnectTimeoutMs");
      if (!timeout) return;
      EXPECT_EQ(timeout->SetValue(TimeoutOf(t, round)), NS_OK);
      // The change was raised on this thread before SetValue returned; what is read now may
      // be another thread's value, but always one that was written.
      EXPECT_GE(subscription.Values(), 1);
      EXPECT_PRED1(IsWrittenTimeout, IntOf(timeout.get()));
      RefPtr<hyIBooleanProperty> logging =
          Typed<hyIBooleanProperty>(shared.get(), "LogCommunication");
      if (logging) {
        EXPECT_EQ(logging->SetValue((t + round) % 2), NS_OK);
      }
      EXPECT_GT(WalkTree(shared.get()), 0);
      HostString saved;
      EXPECT_EQ(shared->SaveValues(saved.Out()), NS_OK);
      EXPECT_NE(saved.str().find("PropertyValues"), std::string::npos) << saved.str();
    }
    shared.Reset();

    // Sets outside the cache, made and let go.
    if (round % kUncachedEvery == kUncachedEvery - 1) {
      RefPtr<hyIVarelle> generic;
      EXPECT_EQ(manager->CreateGenericPropertySet(generic.Receive()), NS_OK);
      RefPtr<hyIVarelle> uncached;
      EXPECT_EQ(manager->CreatePropertySet(isa, uncached.Receive()), NS_OK);
      if (generic && uncached) {
        HostString target;
        EXPECT_EQ(generic->GetTarget(target.Out()), NS_OK);
        EXPECT_EQ(target.str(), "generic");
        EXPECT_GT(WalkTree(uncached.get()), 0);
      }
    }

    // Removed from the cache, then released: the set is gone, as its weak reference shows.
    if (round % kRebuildEvery == kRebuildEvery - 1) {
      RefPtr<nsISupportsWeakReference> source = QueryTo<nsISupportsWeakReference>(own.get());
      RefPtr<nsIWeakReference> weak;
      ASSERT_TRUE(source);
      ASSERT_EQ(source->GetWeakReference(weak.Receive()), NS_OK);
      source.Reset();
      EXPECT_EQ(manager->RemovePropertySet(ownName.c_str()), NS_OK);
      own.Reset();
      void* raw = nullptr;
      EXPECT_NE(weak->QueryReferent(hyIVarelle::GetIID(), &raw), NS_OK);
      EXPECT_EQ(raw, nullptr);
    }
  }
  if (own) {
    RefPtr<hyIVarelleManager> manager = Manager();
    if (manager) {
      EXPECT_EQ(manager->RemovePropertySet(ownName.c_str()), NS_OK);
    }
  }
}

TEST_F(ThreadStressTest, EightHostThreadsShareSetsAndKeepTheirOwnValues) {
  OnEightThreads(HostThread);
}

}  // namespace
}  // namespace Robustness
