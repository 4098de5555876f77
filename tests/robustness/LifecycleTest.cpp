// A thousand create/release cycles of every object a host can reach: the manager, sets by each
// way of making one, each kind of property, the collections of listings, events with their
// listeners, and string blocks. After each cycle the counts are back where they were, and at
// the end no component is alive and no string block is outstanding.
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "robustness/HostCalls.h"

namespace Robustness {
namespace {

constexpr int kCycles = 1000;

// Every object made by a cycle is gone when the cycle ends; the process holds none at the end.
class LifecycleTest : public TestSupport::LeakCheckedTest {
 protected:
  void TearDown() override {
    set.Reset();
    manager.Reset();
    LeakCheckedTest::TearDown();
    EXPECT_EQ(LeakDetection::LiveObjectCount(), 0) << "components alive at the end";
    EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), 0) << "string blocks outstanding at the end";
  }

  // The manager and one cached Cortex-M set, held for the test.
  void HoldSet() {
    manager = Manager();
    ASSERT_TRUE(manager);
    set = GetSet(manager.get(), "lifecycle", "Cortex_M4");
    ASSERT_TRUE(set);
  }

  // Whether the counts are back at those taken before the cycles; a test stops at the first
  // cycle that leaves something behind.
  static testing::AssertionResult AtBaseline(long live, long blocks) {
    const long moreLive = LeakDetection::LiveObjectCount() - live;
    const long moreBlocks = QM_HY_NS_OutstandingAllocations() - blocks;
    if (moreLive == 0 && moreBlocks == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << moreLive << " components and " << moreBlocks << " string blocks more than before";
  }

  RefPtr<hyIVarelleManager> manager;
  RefPtr<hyIVarelle> set;
};

// The string block of a getter, freed at once; the text for checking.
template <class Getter>
std::string Block(Getter&& getter) {
  HostString text;
  EXPECT_EQ(getter(text.Out()), NS_OK);
  EXPECT_FALSE(text.IsNull());
  return text.str();
}

TEST_F(LifecycleTest, TheManagerGoesWithItsLastReferenceEveryTime) {
  const long live = LeakDetection::LiveObjectCount();
  const long blocks = QM_HY_NS_OutstandingAllocations();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    RefPtr<hyIVarelleManager> first = Manager();
    ASSERT_TRUE(first);
    EXPECT_EQ(LeakDetection::LiveObjectCount(), live + 1);
    // A second request while one lives gives the same manager, with its own reference.
    RefPtr<hyIVarelleManager> second = Manager();
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(Block([&](char** out) { return first->GetDatabaseFileName(out); }),
              "PropertiesDB.xml");
    second.Reset();
    first.Reset();
    ASSERT_TRUE(AtBaseline(live, blocks)) << "manager, cycle " << cycle;
  }
}

// The four ways the manager makes a set, taken in turn; the two uncached ways ignore the name.
const char* const kWays[] = {"GetPropertySet", "GetPropertySetWithOptions", "CreatePropertySet",
                             "CreateGenericPropertySet"};
constexpr std::size_t kGenericWay = 3;

nsresult MakeSet(std::size_t way, hyIVarelleManager* manager, const char* name, hyIVarelle** out) {
  switch (way) {
    case 0:
      return manager->GetPropertySet(name, "Cortex_M4", out);
    case 1: {
      const char* names[] = {"partnum", "interface"};
      const char* values[] = {"ARVQ2100F256", "VLX77"};
      return manager->GetPropertySetWithOptions(name, "Cortex_M4", 0, 2, names, values, out);
    }
    case 2:
      return manager->CreatePropertySet("Cortex_M4", out);
    default:
      return manager->CreateGenericPropertySet(out);
  }
}

// A property of each kind a Cortex-M set holds, and those the generic set holds.
struct Kind {
  const char* id;
  PRInt32 type;
};
const Kind kKinds[] = {
    {"HaltAfterReset", Orvane::kBooleanType},   {"SWOBaudRate", Orvane::kNumericType},
    {"StartupSymbol", Orvane::kStringListType}, {"ResetType", Orvane::kChoiceListType},
    {"InitScriptPath", Orvane::kStringType},    {"TraceNode", Orvane::kNodeType},
    {"SWOGroup", Orvane::kGroupType},           {"StartupNote", Orvane::kTextType},
    {"ProbeSelfTest", Orvane::kButtonType},
};
const Kind kGenericKinds[] = {
    {"RealTimeMode", Orvane::kBooleanType},
    {"ConnectTimeoutMs", Orvane::kNumericType},
    {"CommunicationLogFile", Orvane::kStringType},
    {"GeneralNode", Orvane::kNodeType},
    {"GeneralNote", Orvane::kTextType},
    {"RestoreFactorySettings", Orvane::kButtonType},
};

// Sets made by each of the four ways, in turn. Each cycle also keeps one property past the set
// (the set's last reference goes first) and leaves a listener subscribed when the set goes:
// both go all the same.
TEST_F(LifecycleTest, EverySetGoesWithItsLastReferenceAndTakesItsTreeAlong) {
  manager = Manager();
  ASSERT_TRUE(manager);
  const long live = LeakDetection::LiveObjectCount();
  const long blocks = QM_HY_NS_OutstandingAllocations();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const std::size_t way = cycle % std::size(kWays);
    const bool generic = way == kGenericWay;
    const std::string name = "lifecycle-" + std::to_string(cycle);
    RefPtr<hyIVarelle> made;
    ASSERT_EQ(MakeSet(way, manager.get(), name.c_str(), made.Receive()), NS_OK) << kWays[way];
    ASSERT_TRUE(made) << kWays[way];

    const Kind* kept = generic
                           ? &kGenericKinds[(cycle / std::size(kWays)) % std::size(kGenericKinds)]
                           : &kKinds[cycle % std::size(kKinds)];
    RefPtr<hyIProperty> property = Typed(made.get(), kept->id);
    ASSERT_TRUE(property) << kWays[way] << " " << kept->id;

    RefPtr<hyIStringEvent> event;
    RefPtr<hyIVarelleEvents> events = QueryTo<hyIVarelleEvents>(made.get());
    ASSERT_TRUE(events);
    ASSERT_EQ(events->GetPropertyValueChangedEvent(event.Receive()), NS_OK);
    {
      auto listener = RefPtr<StringListener>::Adopt(new StringListener([](const char*) {}));
      EXPECT_EQ(event->Subscribe(listener.get()), NS_OK);
    }
    event.Reset();
    events.Reset();

    EXPECT_EQ(manager->RemovePropertySet(name.c_str()), NS_OK);
    made.Reset();
    // The property answers without its set, then goes with its last reference.
    PRInt32 type = -1;
    EXPECT_EQ(property->GetType(&type), NS_OK);
    EXPECT_EQ(type, kept->type);
    EXPECT_EQ(ParentIdOf(property.get()), "");
    EXPECT_TRUE(ChildrenOf(property.get(), false).empty());
    EXPECT_EQ(IdOf(property.get()), kept->id);
    property.Reset();
    ASSERT_TRUE(AtBaseline(live, blocks)) << kWays[way] << ", cycle " << cycle;
  }
}

// Each kind of property, asked for a thousand times with its own view and its text getters:
// the set's count of references to it is the same afterwards, and the set takes it along.
TEST_F(LifecycleTest, PropertiesOfEveryKindAreLentAndGivenBack) {
  HoldSet();
  const long live = LeakDetection::LiveObjectCount();
  const long blocks = QM_HY_NS_OutstandingAllocations();
  for (const Kind& kind : kKinds) {
    RefPtr<hyIProperty> held = Typed(set.get(), kind.id);
    ASSERT_TRUE(held) << kind.id;
    const nsrefcnt references = ReferencesOf(held.get());
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      RefPtr<hyIProperty> property = Typed(set.get(), kind.id);
      ASSERT_TRUE(property);
      EXPECT_EQ(Block([&](char** out) { return property->GetId(out); }), kind.id);
      Block([&](char** out) { return property->GetName(out); });
      switch (kind.type) {
        case Orvane::kBooleanType:
          IntOf(Typed<hyIBooleanProperty>(set.get(), kind.id).get());
          break;
        case Orvane::kNumericType:
          IntOf(Typed<hyINumericProperty>(set.get(), kind.id).get());
          break;
        case Orvane::kStringListType: {
          RefPtr<hyIStringListProperty> list = Typed<hyIStringListProperty>(set.get(), kind.id);
          TextOf(list.get());
          Block([&](char** out) { return list->GetValueAt(0, out); });
          break;
        }
        case Orvane::kChoiceListType: {
          RefPtr<hyIChoiceListProperty> list = Typed<hyIChoiceListProperty>(set.get(), kind.id);
          TextOf(list.get());
          Block([&](char** out) { return list->GetValueAt(0, out); });
          break;
        }
        case Orvane::kStringType:
          TextOf(Typed<hyIStringProperty>(set.get(), kind.id).get());
          break;
        case Orvane::kNodeType:
        case Orvane::kGroupType:
          EXPECT_FALSE(ChildrenOf(property.get(), false).empty());
          break;
        case Orvane::kTextType:
          EXPECT_TRUE(Typed<hyITextProperty>(set.get(), kind.id));
          break;
        case Orvane::kButtonType:
          Block([&](char** out) { return Typed<hyIButton>(set.get(), kind.id)->GetAction(out); });
          break;
      }
      ParentIdOf(property.get());
      property.Reset();
      ASSERT_EQ(ReferencesOf(held.get()), references) << kind.id << ", cycle " << cycle;
      ASSERT_TRUE(AtBaseline(live, blocks)) << kind.id << ", cycle " << cycle;
    }
  }
}

// Listings: the nodes of the set and the children of every node and group, all and visible.
TEST_F(LifecycleTest, CollectionsGoWithTheirLastReference) {
  HoldSet();
  std::vector<RefPtr<hyIProperty>> containers = NodesOf(set.get());
  ASSERT_FALSE(containers.empty());
  for (const char* group : {"SWOGroup", "StartupGroup", "JTAGChainGroup"}) {
    containers.push_back(Typed(set.get(), group));
  }
  const long live = LeakDetection::LiveObjectCount();
  const long blocks = QM_HY_NS_OutstandingAllocations();
  const std::size_t nodes = NodesOf(set.get()).size();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(NodesOf(set.get()).size(), nodes);
    const RefPtr<hyIProperty>& container = containers[cycle % containers.size()];
    EXPECT_FALSE(ChildrenOf(container.get(), false).empty());
    ChildrenOf(container.get(), true);
    ASSERT_TRUE(AtBaseline(live, blocks)) << IdOf(container.get()) << ", cycle " << cycle;
  }
}

// The three events, with listeners subscribed while values change and unsubscribed again; the
// text blocks the string events raise are freed after the listeners ran.
TEST_F(LifecycleTest, EventsAndListenersComeAndGo) {
  HoldSet();
  RefPtr<hyINumericProperty> timeout = Typed<hyINumericProperty>(set.get(), "ConnectTimeoutMs");
  RefPtr<hyIBooleanProperty> logging = Typed<hyIBooleanProperty>(set.get(), "LogCommunication");
  ASSERT_TRUE(timeout && logging);
  const long live = LeakDetection::LiveObjectCount();
  const long blocks = QM_HY_NS_OutstandingAllocations();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    RefPtr<hyIObjectEvent> changedEvent;
    RefPtr<hyIStringEvent> valueEvent;
    RefPtr<hyIStringEvent> disableEvent;
    ASSERT_EQ(set->GetPropertyChangedEvent(changedEvent.Receive()), NS_OK);
    RefPtr<hyIVarelleEvents> events = QueryTo<hyIVarelleEvents>(set.get());
    ASSERT_TRUE(events);
    ASSERT_EQ(events->GetPropertyValueChangedEvent(valueEvent.Receive()), NS_OK);
    ASSERT_EQ(events->GetDisableStatusChangedEvent(disableEvent.Receive()), NS_OK);

    int changed = 0;
    std::vector<std::string> values;
    std::vector<std::string> disables;
    auto changedListener = RefPtr<ObjectListener>::Adopt(
        new ObjectListener([&](nsISupports* subject) { changed += subject != nullptr ? 1 : 0; }));
    auto valueListener = RefPtr<StringListener>::Adopt(
        new StringListener([&](const char* id) { values.push_back(id); }));
    auto disableListener = RefPtr<StringListener>::Adopt(
        new StringListener([&](const char* id) { disables.push_back(id); }));
    EXPECT_EQ(changedEvent->Subscribe(changedListener.get()), NS_OK);
    EXPECT_EQ(valueEvent->Subscribe(valueListener.get()), NS_OK);
    EXPECT_EQ(disableEvent->Subscribe(disableListener.get()), NS_OK);

    // A value change, and a rule source whose change enables or disables the log file.
    EXPECT_EQ(timeout->SetValue(1000 + cycle), NS_OK);
    EXPECT_EQ(logging->SetValue(cycle % 2 == 0 ? 1 : 0), NS_OK);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(values, (std::vector<std::string>{"ConnectTimeoutMs", "LogCommunication"}));
    EXPECT_EQ(disables, std::vector<std::string>{"CommunicationLogFile"});

    EXPECT_EQ(changedEvent->Unsubscribe(changedListener.get()), NS_OK);
    EXPECT_EQ(valueEvent->Unsubscribe(valueListener.get()), NS_OK);
    EXPECT_EQ(disableEvent->Unsubscribe(disableListener.get()), NS_OK);
    changedListener.Reset();
    valueListener.Reset();
    disableListener.Reset();
    changedEvent.Reset();
    valueEvent.Reset();
    disableEvent.Reset();
    events.Reset();
    ASSERT_TRUE(AtBaseline(live, blocks)) << "events, cycle " << cycle;
  }
}

// The texts a host receives: names, saves, values, the manager's file name; each freed.
TEST_F(LifecycleTest, StringBlocksAreAllFreed) {
  HoldSet();
  RefPtr<hyIStringProperty> script = Typed<hyIStringProperty>(set.get(), "InitScriptPath");
  ASSERT_TRUE(script);
  const long live = LeakDetection::LiveObjectCount();
  const long blocks = QM_HY_NS_OutstandingAllocations();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const std::string path = "script-" + std::to_string(cycle) + ".ini";
    EXPECT_EQ(script->SetValue(path.c_str()), NS_OK);
    EXPECT_EQ(TextOf(script.get()), path);
    EXPECT_EQ(Block([&](char** out) { return set->GetName(out); }), "lifecycle");
    EXPECT_EQ(Block([&](char** out) { return set->GetTarget(out); }), "ARVENQ");
    const std::string saved = Block([&](char** out) { return set->SaveValues(out); });
    EXPECT_NE(saved.find(path), std::string::npos) << saved;
    EXPECT_NE(
        Block([&](char** out) { return set->SavePropertyValues("StartupGroup", out); }).find(path),
        std::string::npos);
    EXPECT_EQ(set->LoadValues(saved.c_str()), NS_OK);
    Block([&](char** out) { return manager->GetDatabaseFileName(out); });
    ASSERT_TRUE(AtBaseline(live, blocks)) << "string blocks, cycle " << cycle;
  }
}

}  // namespace
}  // namespace Robustness
