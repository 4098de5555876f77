// Nodes, groups and the collections they hand out; value-descendant counts; deep chains; and
// properties that outlive their owner.
#include "ModelFixture.h"
#include "support/TestNames.h"


#include <climits>
#include <memory>

namespace ModelTests {
namespace {

using namespace Orvane;

// The collection arrives with one reference for the caller, which Adopt takes over without adding
// another. A second overload serves groups because a pointer to member is tied to its interface.
RefPtr<hyIProperties> Listing(nsresult (NS_STDCALL hyINode::*method)(hyIProperties**), hyINode* node) {
  hyIProperties* out = nullptr;
  EXPECT_EQ((node->*method)(&out), NS_OK);
  return RefPtr<hyIProperties>::Adopt(out);
}

RefPtr<hyIProperties> Listing(nsresult (NS_STDCALL hyIGroup::*method)(hyIProperties**), hyIGroup* group) {
  hyIProperties* out = nullptr;
  EXPECT_EQ((group->*method)(&out), NS_OK);
  return RefPtr<hyIProperties>::Adopt(out);
}

// ---- The four listings ----

struct ListingCase {
  const char* name;
  bool group;
  bool visibleOnly;
  // In the order of the container's child list, not in the order of registration or of the ids.
  Strings expected;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

class Listings : public ModelTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(Listings, ApplyTheirTwoFilters) {
  const ListingCase& c = GetParam();
  // Each name tests one rule: "missing" has no property behind it, "emptyGroup" holds no value
  // property, the two hidden ones lack the visible bit, and "disabledText" shows that being
  // disabled does not hide a child.
  const Strings children = {"hiddenBool", "missing", "numeric", "emptyGroup",
                            "disabledText", "fullNode", "hiddenNode"};
  Property* container =
      c.group ? static_cast<Property*>(owner.Add(new Group("c", "C", "", children, 4, &owner)))
              : static_cast<Property*>(owner.Add(new Node("c", "C", "", children, 4, &owner)));
  // The container is registered above, before its children, so that the value properties below can
  // be counted in it as they are created.
  owner.Add(new BooleanProperty("hiddenBool", "", "c", 0, true, 0, &owner));
  owner.Add(new NumericProperty("numeric", "", "c", 0, 4, &owner));
  owner.Add(new Group("emptyGroup", "", "c", {}, 4, &owner));
  owner.Add(new TextProperty("disabledText", "", "c", 5, &owner));
  owner.Add(new Node("fullNode", "", "c", {"leaf"}, 4, &owner));
  owner.Add(new StringProperty("leaf", "", "fullNode", "", 4, &owner));
  owner.Add(new Node("hiddenNode", "", "c", {"leaf2"}, 0, &owner));
  // This leaf gives the hidden node a value descendant, so when a visible listing leaves the node
  // out, only its flag can be the cause.
  owner.Add(new StringProperty("leaf2", "", "hiddenNode", "", 4, &owner));
  // A later id in the map that no child names changes nothing.
  owner.Add(new TextProperty("stranger", "", "", 4, &owner));

  RefPtr<hyIProperties> listed;
  if (c.group) {
    auto* g = static_cast<Group*>(container);
    listed = Listing(c.visibleOnly ? &hyIGroup::GetVisibleChildren : &hyIGroup::GetChildren, g);
  } else {
    auto* n = static_cast<Node*>(container);
    listed = Listing(c.visibleOnly ? &hyINode::GetVisibleChildren : &hyINode::GetChildren, n);
  }
  ASSERT_TRUE(listed);
  EXPECT_EQ(IdsOf(listed.get()), c.expected);
}

// Seven ids are given. The missing one drops out everywhere, which leaves six for GroupAll. A node
// also drops the empty group, leaving five for NodeAll. The visible listings lose the two hidden
// children as well, leaving four for the group and three for the node.
INSTANTIATE_TEST_SUITE_P(
    Filters, Listings,
    ::testing::Values(
        ListingCase{"NodeVisible", false, true, {"numeric", "disabledText", "fullNode"}},
        ListingCase{"NodeAll",
                    false,
                    false,
                    {"hiddenBool", "numeric", "disabledText", "fullNode", "hiddenNode"}},
        ListingCase{"GroupVisible",
                    true,
                    true,
                    {"numeric", "emptyGroup", "disabledText", "fullNode"}},
        ListingCase{"GroupAll",
                    true,
                    false,
                    {"hiddenBool", "numeric", "emptyGroup", "disabledText", "fullNode",
                     "hiddenNode"}}),
    TestSupport::ByName());

TEST_F(ModelTest, ListingIsASnapshot) {
  auto* node = owner.Add(new Node("n", "N", "", {"a", "b"}, 4, &owner));
  auto* a = owner.Add(new BooleanProperty("a", "A", "n", 0, true, 4, &owner));
  owner.Add(new BooleanProperty("b", "B", "n", 0, true, 4, &owner));

  RefPtr<hyIProperties> before = Listing(&hyINode::GetVisibleChildren, node);
  // The first collection keeps the entry it took while a was visible; the filter is applied again
  // only when a new listing is asked for.
  ASSERT_EQ(a->SetVisible(0), NS_OK);
  EXPECT_EQ(IdsOf(before.get()), (Strings{"a", "b"}));
  RefPtr<hyIProperties> after = Listing(&hyINode::GetVisibleChildren, node);
  EXPECT_EQ(IdsOf(after.get()), (Strings{"b"}));
  EXPECT_NE(before.get(), after.get());
}

TEST_F(ModelTest, EmptyChildListGivesAnEmptyCollection) {
  auto* group = owner.Add(new Group("g", "G", "", {}, 4, &owner));
  RefPtr<hyIProperties> listed = Listing(&hyIGroup::GetChildren, group);
  PRInt32 count = -1;
  EXPECT_EQ(listed->GetCount(&count), NS_OK);
  EXPECT_EQ(count, 0);
  hyIProperty* untouched = reinterpret_cast<hyIProperty*>(0x1);
  // Index 0 is already out of range when the count is 0. The failed call leaves the marker in
  // place, so a caller must go by the result and not by the pointer.
  EXPECT_EQ(listed->GetItem(0, &untouched), NS_ERROR_FAILURE);
  EXPECT_EQ(untouched, reinterpret_cast<hyIProperty*>(0x1));
}

// ---- The collection ----

TEST_F(ModelTest, GetItemHandsOutEntriesInRangeOnly) {
  auto* first = owner.Add(new TextProperty("first", "", "", 4, &owner));
  auto* last = owner.Add(new Button("last", "", "", "", 4, &owner));
  auto collection = RefPtr<Properties>::Adopt(
      new Properties({RefPtr<Property>(first), RefPtr<Property>(last)}));

  // Both ends of the range are tried: -1 and INT_MIN below it, 2 as the first index past two
  // entries, and INT_MAX.
  for (PRInt32 index : {-1, 2, INT_MIN, INT_MAX}) {
    hyIProperty* untouched = reinterpret_cast<hyIProperty*>(0x1);
    EXPECT_EQ(collection->GetItem(index, &untouched), NS_ERROR_FAILURE) << index;
    EXPECT_EQ(untouched, reinterpret_cast<hyIProperty*>(0x1));
  }

  hyIProperty* item = nullptr;
  ASSERT_EQ(collection->GetItem(1, &item), NS_OK);
  EXPECT_EQ(item, static_cast<hyIProperty*>(static_cast<Property*>(last)));
  // The owner, the collection and the caller hold it; the caller's release leaves it alive.
  EXPECT_EQ(item->Release(), 2u);
  EXPECT_EQ(IdOf(last), "last");

  void* raw = nullptr;
  ASSERT_EQ(collection->QueryInterface(hyIProperties::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<hyIProperties*>(collection.get()));
  static_cast<hyIProperties*>(raw)->Release();
  raw = nullptr;
  ASSERT_EQ(collection->QueryInterface(nsISupports::GetIID(), &raw), NS_OK);
  static_cast<nsISupports*>(raw)->Release();
  EXPECT_EQ(collection->QueryInterface(hyIProperty::GetIID(), &raw), NS_ERROR_NO_INTERFACE);
}

TEST_F(ModelTest, CollectionReleasesItsEntriesWithItself) {
  auto* text = owner.Add(new TextProperty("t", "", "", 4, &owner));
  const long live = LeakDetection::LiveObjectCount();
  {
    auto collection = RefPtr<Properties>::Adopt(new Properties({RefPtr<Property>(text)}));
    // The collection itself is the one extra live object; it refers to the text and does not copy
    // it.
    EXPECT_EQ(LeakDetection::LiveObjectCount(), live + 1);
    // The owner holds 1 and the collection 1, so this AddRef gives 3. Once the collection is gone,
    // the same probe gives 2.
    EXPECT_EQ(text->AddRef(), 3u);
    text->Release();
  }
  EXPECT_EQ(LeakDetection::LiveObjectCount(), live);
  EXPECT_EQ(text->AddRef(), 2u);
  text->Release();
}

// ---- Value-descendant counts ----

TEST_F(ModelTest, ValuePropertiesCountInEveryEnclosingContainerOnce) {
  auto* outer = owner.Add(new Node("outer", "", "", {"inner", "g"}, 4, &owner));
  auto* inner = owner.Add(new Node("inner", "", "outer", {"text"}, 4, &owner));
  auto* group = owner.Add(new Group("g", "", "outer", {"b", "btn", "sub"}, 4, &owner));
  auto* sub = owner.Add(new Node("sub", "", "g", {}, 4, &owner));
  owner.Add(new TextProperty("text", "", "inner", 4, &owner));
  // The text counts in its parent and in each container above that. The group still has 0, so the
  // outer node lists only "inner" although its child list names "g" too.
  EXPECT_EQ(inner->ValueDescendants(), 1);
  EXPECT_EQ(outer->ValueDescendants(), 1);
  EXPECT_EQ(IdsOf(Listing(&hyINode::GetChildren, outer).get()), (Strings{"inner"}));

  owner.Add(new BooleanProperty("b", "", "g", 0, true, 4, &owner));
  owner.Add(new Button("btn", "", "g", "", 4, &owner));
  // The Boolean and the button raise the group from 0 to 2 and the outer node from 1 to 3. The
  // inner node is a sibling and stays at 1.
  EXPECT_EQ(group->ValueDescendants(), 2);
  EXPECT_EQ(outer->ValueDescendants(), 3);
  EXPECT_EQ(inner->ValueDescendants(), 1);
  EXPECT_EQ(sub->ValueDescendants(), 0);
  EXPECT_EQ(IdsOf(Listing(&hyINode::GetChildren, outer).get()), (Strings{"inner", "g"}));
  // The group keeps its empty node, a node would not.
  EXPECT_EQ(IdsOf(Listing(&hyIGroup::GetChildren, group).get()), (Strings{"b", "btn", "sub"}));

  // Every value class counts; containers never do.
  owner.Add(new NumericProperty("n", "", "sub", 0, 4, &owner));
  owner.Add(new NumericProperty("nb", "", "sub", 0, 0, 1, 4, &owner));
  owner.Add(new StringProperty("s", "", "sub", "", 4, &owner));
  owner.Add(new StringListProperty("sl", "", "sub", "", {}, 4, &owner));
  owner.Add(new ChoiceListProperty("cl", "", "sub", "", {}, 4, &owner));
  owner.Add(new Group("g2", "", "sub", {}, 4, &owner));
  owner.Add(new Node("n2", "", "sub", {}, 4, &owner));
  // Five value properties were added under "sub", so it goes from 0 to 5, the group from 2 to 7
  // and the outer node from 3 to 8. The last two additions are containers and add nothing.
  EXPECT_EQ(sub->ValueDescendants(), 5);
  EXPECT_EQ(group->ValueDescendants(), 7);
  EXPECT_EQ(outer->ValueDescendants(), 8);
}

TEST_F(ModelTest, NodeHoldingOnlyContainersIsLeftOutOfItsParentNode) {
  auto* top = owner.Add(new Node("top", "", "", {"shell", "leaf"}, 4, &owner));
  // The child list is not empty, but the count of value descendants is 0, and that count is what a
  // parent node filters by.
  owner.Add(new Node("shell", "", "top", {"g", "n"}, 4, &owner));
  owner.Add(new Group("g", "", "shell", {}, 4, &owner));
  owner.Add(new Node("n", "", "shell", {}, 4, &owner));
  owner.Add(new TextProperty("leaf", "", "top", 4, &owner));
  EXPECT_EQ(IdsOf(Listing(&hyINode::GetChildren, top).get()), (Strings{"leaf"}));
  EXPECT_EQ(IdsOf(Listing(&hyINode::GetVisibleChildren, top).get()), (Strings{"leaf"}));
}

// ---- A deep chain, walked on a small stack ----

struct ChainResult {
  // The defaults are the opposite of what the test expects, or impossible as a count, so a step
  // that did not run shows up as a failure.
  bool disabledAtStart = true;
  bool disabledWithTopDisabled = false;
  bool disabledAfterClearing = true;
  PRInt32 topCount = -1;
  PRInt32 middleCount = -1;
  PRInt32 listedUnderTop = -1;
  std::string parentOfValue;
};

// Builds 100,000 nested nodes with one Boolean at the bottom and walks the chain. Runs on a
// thread whose stack is far smaller than a recursive walk of that depth would need.
void BuildAndWalkChain(TestOwner& owner, ChainResult& result) {
  const int depth = 100000;
  auto id = [](int i) { return "n" + std::to_string(i); };
  std::vector<Node*> nodes;
  nodes.reserve(depth);
  for (int i = 0; i < depth; ++i) {
    // Node i names node i + 1 as its child and node i - 1 as its parent; the last one, n99999,
    // names "value". Building from the top down registers each container before what it holds.
    const std::string child = i + 1 < depth ? id(i + 1) : std::string("value");
    nodes.push_back(
        owner.Add(new Node(id(i), "", i == 0 ? std::string() : id(i - 1), {child}, 4, &owner)));
  }
  // Creating the one value property raises the count in all 100,000 ancestors, so this line is
  // itself a walk of the full depth.
  auto* value = owner.Add(new BooleanProperty("value", "", id(depth - 1), 0, true, 4, &owner));

  PRBool disabled = -1;
  value->GetDisabled(&disabled);
  result.disabledAtStart = disabled != 0;
  // Disabling the topmost node is the longest case for the reader: no nearer ancestor is disabled,
  // so the walk has to reach the top.
  nodes.front()->SetDisabled(1);
  value->GetDisabled(&disabled);
  result.disabledWithTopDisabled = disabled != 0;
  nodes.front()->SetDisabled(0);
  result.disabledAfterClearing = value->IsDisabled();
  result.topCount = nodes.front()->ValueDescendants();
  result.middleCount = nodes[depth / 2]->ValueDescendants();
  hyIProperties* listed = nullptr;
  nodes.front()->GetVisibleChildren(&listed);
  if (listed != nullptr) {
    listed->GetCount(&result.listedUnderTop);
    listed->Release();
  }
  hyIProperty* parent = nullptr;
  value->GetParent(&parent);
  if (parent != nullptr) {
    result.parentOfValue = IdOf(parent);
    parent->Release();
  }
}

TEST_F(ModelTest, HundredThousandNestedNodesWalkWithoutRecursion) {
  struct Job {
    TestOwner* owner;
    ChainResult result;
  } job{&owner, {}};
  // 256 KiB over 100,000 levels is about 2.6 bytes a level, less than a return address, so a walk
  // that recursed once per level would overflow the stack.
  ASSERT_TRUE(TestSupport::RunOnStack(256 * 1024, [&] { BuildAndWalkChain(*job.owner, job.result); }));

  EXPECT_FALSE(job.result.disabledAtStart);
  EXPECT_TRUE(job.result.disabledWithTopDisabled);
  EXPECT_FALSE(job.result.disabledAfterClearing);
  EXPECT_EQ(job.result.topCount, 1);
  EXPECT_EQ(job.result.middleCount, 1);
  EXPECT_EQ(job.result.listedUnderTop, 1);
  EXPECT_EQ(job.result.parentOfValue, "n99999");
}

// ---- Properties that outlive their owner ----

TEST_F(ModelTest, DetachedPropertiesActAsIfAlone) {
  auto setOwner = std::make_unique<TestOwner>();
  TestOwner& set = *setOwner;
  set.Add(new Node("node", "", "", {"group"}, 4, &set));
  auto* group = set.Add(new Group("group", "", "node", {"b", "s"}, 5, &set));
  auto* b = set.Add(new BooleanProperty("b", "", "group", 0, true, 4, &set));
  auto* s = set.Add(new StringProperty("s", "", "group", "x", 4, &set));
  b->MarkRuleSource();
  // What the host still holds when the set goes away.
  RefPtr<BooleanProperty> heldBoolean(b);
  RefPtr<StringProperty> heldString(s);
  RefPtr<Group> heldGroup(group);
  ASSERT_TRUE(b->IsDisabled());
  setOwner.reset();  // detaches, releases its references and frees the owner

  EXPECT_EQ(heldBoolean->Owner().get(), nullptr);
  hyIProperty* parent = reinterpret_cast<hyIProperty*>(0x1);
  EXPECT_EQ(heldBoolean->GetParent(&parent), NS_OK);
  EXPECT_EQ(parent, nullptr);
  PRBool disabled = -1;
  EXPECT_EQ(heldBoolean->GetDisabled(&disabled), NS_OK);
  EXPECT_EQ(disabled, 0);  // the disabled group is out of reach
  EXPECT_TRUE(heldGroup->IsDisabled());

  // The host's writers refuse: no set is left to save what they would take.
  EXPECT_EQ(heldBoolean->SetValue(1), HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(heldBoolean->Value(), 0);
  EXPECT_FALSE(heldBoolean->IsExplicitlySet());
  // The library's own change steps still run, with nobody to tell; as ever, under the lock.
  Orvane::ComponentLockGuard lock;
  EXPECT_EQ(heldBoolean->ApplyValue(1, true), NS_OK);
  EXPECT_EQ(heldBoolean->Value(), 1);
  heldBoolean->SetDisabledState(true, true);
  EXPECT_EQ(heldBoolean->Value(), 0);
  heldString->SetDefaultValue("y");
  heldString->MarkRuleSource();
  EXPECT_EQ(heldString->Value(), "y");

  hyIProperties* listed = nullptr;
  ASSERT_EQ(heldGroup->GetChildren(&listed), NS_OK);
  auto children = RefPtr<hyIProperties>::Adopt(listed);
  PRInt32 count = -1;
  EXPECT_EQ(children->GetCount(&count), NS_OK);
  EXPECT_EQ(count, 0);

  // A detached value property counts in no ancestor.
  auto late = RefPtr<TextProperty>::Adopt(new TextProperty("late", "", "group", 4, nullptr));
  EXPECT_EQ(heldGroup->ValueDescendants(), 2);
}

// A listener that makes the set go away in the middle of a change: the rest of the change
// reaches nobody and touches nothing freed.
class VanishingOwner final : public PropertyOwner {
public:
  RefPtr<Property> GetProperty(std::string_view) override { return nullptr; }
  void OnPropertyChanged(Property* property) override {
    ++calls;
    property->Detach();
    held.Reset();  // the last reference to the property
  }
  void OnPropertyValueChanged(std::string_view) override { ++calls; }
  void OnDisableStatusChanged(std::string_view) override { ++calls; }
  void EvaluateRules(std::string_view, const std::string&, bool) override { ++calls; }

  RefPtr<Property> held;
  int calls = 0;
};

TEST_F(ModelTest, PropertyReleasedByItsListenerFinishesTheChangeSafely) {
  VanishingOwner vanishing;
  auto* b = new BooleanProperty("b", "", "", 0, false, 4, &vanishing);
  vanishing.held = RefPtr<Property>::Adopt(b);
  b->MarkRuleSource();
  // Zeroed because the setup may already have called the owner.
  vanishing.calls = 0;
  EXPECT_EQ(b->SetValue(1), NS_OK);
  // A change normally sends OnPropertyChanged and then OnPropertyValueChanged. The first call
  // detaches the property, so the second must not arrive. The pointer b dangles by now, which is
  // why the test looks only at the owner.
  EXPECT_EQ(vanishing.calls, 1);
  EXPECT_FALSE(vanishing.held);
}

// An owner whose count has reached zero on another thread: it is being destroyed and refuses
// every hold. Its properties must treat it as gone, never call into it and never revive it.
class DyingOwner final : public PropertyOwner {
public:
  RefPtr<Property> GetProperty(std::string_view id) override {
    ++calls;
    return id == "group" ? group : nullptr;
  }
  void OnPropertyChanged(Property*) override { ++calls; }
  void OnPropertyValueChanged(std::string_view) override { ++calls; }
  void OnDisableStatusChanged(std::string_view) override { ++calls; }
  void EvaluateRules(std::string_view, const std::string&, bool) override { ++calls; }
  bool TryAddOwnerRef() override {
    if (dying) return false;
    ++holds;
    return true;
  }
  void ReleaseOwnerRef() override { --holds; }

  RefPtr<Property> group;
  bool dying = false;
  int calls = 0;
  int holds = 0;
};

TEST_F(ModelTest, AnOwnerBeingDestroyedIsNeitherCalledNorHeld) {
  DyingOwner owner;
  owner.group = RefPtr<Property>::Adopt(new Group("group", "", "", {"b"}, 5, &owner));
  auto b = RefPtr<BooleanProperty>::Adopt(new BooleanProperty("b", "", "group", 0, true, 4, &owner));
  b->MarkRuleSource();
  auto* group = static_cast<Group*>(owner.group.get());
  EXPECT_EQ(group->ValueDescendants(), 1);
  EXPECT_TRUE(b->IsDisabled());  // through the group's own flag, while the owner lives
  EXPECT_EQ(owner.holds, 0) << "every hold is given back";

  owner.dying = true;
  owner.calls = 0;
  hyIProperty* parent = reinterpret_cast<hyIProperty*>(1);
  EXPECT_EQ(b->GetParent(&parent), NS_OK);
  EXPECT_EQ(parent, nullptr);
  EXPECT_FALSE(b->IsDisabled());  // no parent to inherit from
  EXPECT_EQ(b->SetValue(1), NS_OK);
  Orvane::ComponentLockGuard lock;  // the owner is published: changes hold the lock
  b->SetDisabledState(true, true);  // the reset and the report reach nobody
  hyIProperties* children = nullptr;
  EXPECT_EQ(group->GetChildren(&children), NS_OK);
  PRInt32 count = -1;
  children->GetCount(&count);
  children->Release();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(owner.calls, 0);
  EXPECT_EQ(owner.holds, 0);
  b->Detach();
  group->Detach();
}

}  // namespace
}  // namespace ModelTests
