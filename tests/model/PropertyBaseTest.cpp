// The common attributes: flags, the host's switches, parent and type, the writer frame, the
// returned strings, and that every interface view of every class answers the same.
#include "ModelFixture.h"
#include "support/TestNames.h"

#include <functional>

namespace ModelTests {
namespace {

using namespace Orvane;
using TestSupport::HostString;

// The result starts at -1, which no expectation here accepts, so a getter that returns NS_OK
// without writing its output fails the comparison that follows. The pointer to member sends the
// call through the view passed in, which lets EveryView try the same slot on each interface.
PRBool Read(nsresult (NS_STDCALL hyIProperty::*getter)(PRBool*), hyIProperty* p) {
  PRBool value = -1;
  EXPECT_EQ((p->*getter)(&value), NS_OK);
  return value;
}

// Through the primary view of a concrete class.
PRBool Read(nsresult (NS_STDCALL hyIProperty::*getter)(PRBool*), Property* p) {
  // A concrete class contains hyIProperty more than once, through Property and through its own
  // interface, so a direct conversion would be ambiguous. Going by way of Property picks the
  // primary copy.
  return Read(getter, static_cast<hyIProperty*>(p));
}

// ---- Flag word ----

struct FlagCase {
  const char* name;
  // One bit for each flag: 1 disables, 2 makes read-only, 4 makes visible and 8 marks no default.
  // The fields below hold what the four getters must answer for this word.
  PRUint32 flags;
  PRBool disabled, readOnly, visible, noDefault;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure; without it the struct would appear as raw bytes.
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class FlagWord : public ModelTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagWord, SplitsIntoTheFourFlags) {
  const FlagCase& c = GetParam();
  // The empty parent id matters: GetDisabled also takes the ancestors into account, so a top-level
  // property is needed to see its own bit alone.
  auto* p = owner.Add(new TextProperty("t", "T", "", c.flags, &owner));
  EXPECT_EQ(Read(&hyIProperty::GetDisabled, p), c.disabled);
  EXPECT_EQ(Read(&hyIProperty::GetReadOnly, p), c.readOnly);
  EXPECT_EQ(Read(&hyIProperty::GetVisible, p), c.visible);
  EXPECT_EQ(Read(&hyIProperty::GetNoDefault, p), c.noDefault);
  EXPECT_EQ(Read(&hyIProperty::GetExplicitlySet, p), 0);
}

// Only the low four bits count. 0xFFFFFFF4 has 4 there, so it reads like the usual word, visible
// and nothing else. 0x10 sets just the next bit up and reads like 0.
INSTANTIATE_TEST_SUITE_P(
    Words, FlagWord,
    ::testing::Values(FlagCase{"Usual", 4, 0, 0, 1, 0},  // the builders' usual word
                      FlagCase{"Hidden", 0, 0, 0, 0, 0}, FlagCase{"Disabled", 1, 1, 0, 0, 0},
                      FlagCase{"ReadOnly", 2, 0, 1, 0, 0}, FlagCase{"NoDefault", 8, 0, 0, 0, 1},
                      FlagCase{"AllFour", 15, 1, 1, 1, 1},
                      FlagCase{"HighBits", 0xFFFFFFF4u, 0, 0, 1, 0},
                      FlagCase{"UnknownBit", 0x10u, 0, 0, 0, 0}),
    TestSupport::ByName());

// ---- SetVisible and SetDisabled ----

struct SwitchCase {
  const char* name;
  // The same argument goes to both setters, which disagree outside 0 and 1. For 3, SetVisible sees
  // something other than 1 and hides, while SetDisabled sees the lowest bit set and disables. For
  // 2, both switches end up off.
  PRBool argument;
  PRBool visibleAfter;   // SetVisible: true only for exactly 1
  PRBool disabledAfter;  // SetDisabled: the lowest bit
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class HostSwitches : public ModelTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(HostSwitches, FollowTheirOwnRule) {
  const SwitchCase& c = GetParam();
  // Word 4 starts the property visible and enabled, so a row that expects visible 0 or disabled 1
  // proves a change, and the other rows prove that the state is kept. The log must stay empty in
  // either case.
  auto* p = owner.Add(new NumericProperty("n", "N", "", 3, 4, &owner));
  EXPECT_EQ(p->SetVisible(c.argument), NS_OK);
  EXPECT_EQ(Read(&hyIProperty::GetVisible, p), c.visibleAfter);
  EXPECT_EQ(p->SetDisabled(c.argument), NS_OK);
  EXPECT_EQ(Read(&hyIProperty::GetDisabled, p), c.disabledAfter);
  EXPECT_TRUE(owner.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, HostSwitches,
                         ::testing::Values(SwitchCase{"Zero", 0, 0, 0}, SwitchCase{"One", 1, 1, 1},
                                           SwitchCase{"Two", 2, 0, 0},
                                           SwitchCase{"Three", 3, 0, 1},
                                           SwitchCase{"MinusOne", -1, 0, 1}),
                         TestSupport::ByName());

TEST_F(ModelTest, SetDisabledIsSilentAndKeepsTheValueOfAResettingBoolean) {
  auto* b = owner.Add(new BooleanProperty("b", "B", "", 0, true, 4, &owner));
  ASSERT_EQ(b->SetValue(1), NS_OK);
  b->MarkRuleSource();
  // Cleared after the setup calls, so that anything logged later can only come from SetDisabled.
  owner.log.clear();
  // SetDisabledState(true, true) takes a Boolean built with the same value, reset and flag
  // arguments from 1 back to 0, as DetachedPropertiesActAsIfAlone checks. The host's switch must
  // not do that: it changes the flag and leaves the 1 in place.
  EXPECT_EQ(b->SetDisabled(1), NS_OK);
  EXPECT_EQ(b->Value(), 1);
  EXPECT_TRUE(owner.log.empty());
}

TEST_F(ModelTest, SetNameReplacesTheName) {
  auto* p = owner.Add(new Button("b", "Old", "", "act", 4, &owner));
  EXPECT_EQ(p->SetName("New name"), NS_OK);
  HostString name;
  EXPECT_EQ(p->GetName(name.Out()), NS_OK);
  EXPECT_EQ(name.str(), "New name");
}

// ---- Parent and effective disabled state ----

TEST_F(ModelTest, TopLevelPropertyHasNoParentAndItsOwnState) {
  auto* p = owner.Add(new BooleanProperty("b", "B", "", 0, false, 5, &owner));
  // A non-null marker: the null check below then shows that GetParent wrote null itself and did
  // not just leave the caller's variable alone.
  hyIProperty* parent = reinterpret_cast<hyIProperty*>(0x1);
  EXPECT_EQ(p->GetParent(&parent), NS_OK);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(Read(&hyIProperty::GetDisabled, p), 1);
  EXPECT_EQ(owner.lookups, 0);  // no parent id, no lookup
}

TEST_F(ModelTest, ParentIdNamingNoPropertyGivesNull) {
  auto* p = owner.Add(new TextProperty("t", "T", "missing", 4, &owner));
  hyIProperty* parent = reinterpret_cast<hyIProperty*>(0x1);
  EXPECT_EQ(p->GetParent(&parent), NS_OK);
  EXPECT_EQ(parent, nullptr);
  // A parent that cannot be found is treated as absent, not as an error, so the disabled state
  // falls back to the property's own clear bit.
  EXPECT_EQ(Read(&hyIProperty::GetDisabled, p), 0);
}

TEST_F(ModelTest, GetParentHandsOutThePrimaryViewWithOneReference) {
  auto* group = owner.Add(new Group("g", "G", "", {"t"}, 4, &owner));
  auto* text = owner.Add(new TextProperty("t", "T", "g", 4, &owner));
  hyIProperty* parent = nullptr;
  ASSERT_EQ(text->GetParent(&parent), NS_OK);
  EXPECT_EQ(parent, static_cast<hyIProperty*>(static_cast<Property*>(group)));
  // The owner's reference plus the caller's.
  EXPECT_EQ(parent->AddRef(), 3u);
  // The count runs 1 for the owner, 2 after GetParent, 3 after the extra AddRef above. This
  // release undoes that AddRef; the next gives back what GetParent handed out and leaves the
  // owner's 1.
  parent->Release();
  EXPECT_EQ(parent->Release(), 1u);
}

TEST_F(ModelTest, DisabledAncestorDisablesWithoutTouchingTheChild) {
  auto* node = owner.Add(new Node("n", "N", "", {"g"}, 4, &owner));
  auto* group = owner.Add(new Group("g", "G", "n", {"b"}, 4, &owner));
  auto* b = owner.Add(new BooleanProperty("b", "B", "g", 1, true, 4, &owner));

  EXPECT_EQ(Read(&hyIProperty::GetDisabled, b), 0);
  // The state is inherited when it is read, not copied down: b answers disabled while its own flag
  // stays clear, so nothing in b has to be restored when the group is enabled again.
  group->SetDisabledState(true, false);
  EXPECT_EQ(Read(&hyIProperty::GetDisabled, b), 1);
  EXPECT_FALSE(b->OwnDisabled());
  group->SetDisabledState(false, false);
  // The group is enabled again by now, so b can only be disabled through its grandparent, which
  // shows that the walk goes past the first level.
  node->SetDisabled(1);
  EXPECT_TRUE(b->IsDisabled());
  node->SetDisabled(0);
  EXPECT_EQ(Read(&hyIProperty::GetDisabled, b), 0);
  // The Boolean is of the resetting kind and still holds 1: a disabled ancestor does not trigger
  // the reset.
  EXPECT_EQ(b->Value(), 1);
}

// ---- Type codes ----

TEST_F(ModelTest, GetTypeReportsTheClassCodeAndRefusesANullPointer) {
  // Each id is the expected code as text, so the id printed on a failure names the class that gave
  // the wrong answer.
  const std::vector<std::pair<Property*, PRInt32>> cases = {
      {owner.Add(new BooleanProperty("0", "", "", 0, false, 4, &owner)), 0},
      {owner.Add(new NumericProperty("1", "", "", 0, 4, &owner)), 1},
      {owner.Add(new StringListProperty("2", "", "", "", {"a"}, 4, &owner)), 2},
      {owner.Add(new ChoiceListProperty("3", "", "", "", {"a"}, 4, &owner)), 3},
      {owner.Add(new StringProperty("4", "", "", "", 4, &owner)), 4},
      {owner.Add(new Node("5", "", "", {}, 4, &owner)), 5},
      {owner.Add(new Group("6", "", "", {}, 4, &owner)), 6},
      {owner.Add(new TextProperty("7", "", "", 4, &owner)), 7},
      {owner.Add(new Button("8", "", "", "", 4, &owner)), 8},
  };
  for (const auto& c : cases) {
    // Starts at -1 because 0 is a real code, that of the Boolean; a getter that wrote nothing
    // would otherwise pass for it.
    PRInt32 type = -1;
    EXPECT_EQ(c.first->GetType(&type), NS_OK);
    EXPECT_EQ(type, c.second) << c.first->Id();
    EXPECT_EQ(c.first->TypeCode(), c.second);
    EXPECT_EQ(c.first->GetType(nullptr), NS_ERROR_NULL_POINTER);
  }
}

// ---- Returned strings ----

TEST_F(ModelTest, EmptyIdComesBackAsATerminatorOnly) {
  auto* p = owner.Add(new TextProperty("", "", "", 4, &owner));
  HostString id;
  ASSERT_EQ(p->GetId(id.Out()), NS_OK);
  // An empty string is a block of one terminator, which keeps it distinct from null, the sign of a
  // failed allocation in the next test.
  ASSERT_FALSE(id.IsNull());
  EXPECT_EQ(id.get()[0], '\0');
}

TEST_F(ModelTest, FailedStringAllocationGivesNullAndSuccess) {
  auto* button = owner.Add(new Button("btn", "Button", "", "run", 4, &owner));
  auto* text = owner.Add(new StringProperty("s", "S", "", "value", 4, &owner));
  auto* list = owner.Add(new ChoiceListProperty("c", "C", "", "x", {"x", "y"}, 4, &owner));
  // The getters belong to different classes and GetValueAt also takes an index, so lambdas bring
  // them to one signature that the loop can call.
  const std::vector<std::pair<const char*, std::function<nsresult(char**)>>> getters = {
      {"GetId", [&](char** out) { return button->GetId(out); }},
      {"GetName", [&](char** out) { return text->GetName(out); }},
      {"GetValue", [&](char** out) { return text->GetValue(out); }},
      {"list GetValue", [&](char** out) { return list->GetValue(out); }},
      {"GetValueAt", [&](char** out) { return list->GetValueAt(1, out); }},
      {"GetAction", [&](char** out) { return button->GetAction(out); }},
  };
  for (const auto& getter : getters) {
    // Armed afresh in each round, so every getter meets a failure of its own. NS_OK therefore does
    // not promise a string: a caller has to check the pointer too.
    TestSupport::FailAllocations fail(1);
    char* out = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(getter.second(&out), NS_OK) << getter.first;
    EXPECT_EQ(out, nullptr) << getter.first;
  }
}

// ---- Writer frame ----

struct Writer {
  const char* name;
  std::function<nsresult()> call;
};

TEST_F(ModelTest, EveryWriterRefusesAfterAboutToDestructAndReadersStillAnswer) {
  auto* b = owner.Add(new BooleanProperty("b", "B", "", 0, true, 4, &owner));
  auto* n = owner.Add(new NumericProperty("n", "N", "", 1, 0, 9, 4, &owner));
  auto* s = owner.Add(new StringProperty("s", "S", "", "old", 4, &owner));
  auto* sl = owner.Add(new StringListProperty("sl", "SL", "", "old", {"a"}, 4, &owner));
  auto* cl = owner.Add(new ChoiceListProperty("cl", "CL", "", "old", {"a"}, 4, &owner));
  auto* node = owner.Add(new Node("node", "Node", "", {}, 4, &owner));
  auto* group = owner.Add(new Group("group", "Group", "", {}, 4, &owner));
  auto* text = owner.Add(new TextProperty("text", "Text", "", 4, &owner));
  auto* button = owner.Add(new Button("button", "Button", "", "act", 4, &owner));
  const std::vector<Property*> all = {b, n, s, sl, cl, node, group, text, button};
  // All nine are invalidated before the first writer runs, and the list views below are queried
  // afterwards, so QueryInterface has to go on working in this state.
  for (Property* p : all) p->AboutToDestruct();

  auto slView = QueryTo<hyIStringListProperty>(sl);
  auto clView = QueryTo<hyIChoiceListProperty>(cl);
  std::vector<Writer> writers = {
      {"Boolean SetValue", [&] { return b->SetValue(1); }},
      {"Boolean SetValueMarked", [&] { return b->SetValueMarked(1, false); }},
      {"Numeric SetValue", [&] { return n->SetValue(5); }},
      {"Numeric SetValueMarked", [&] { return n->SetValueMarked(5, true); }},
      {"String SetValue", [&] { return s->SetValue("new"); }},
      {"String SetValueMarked", [&] { return s->SetValueMarked("new", true); }},
      {"StringList SetValue", [&] { return slView->SetValue("new"); }},
      {"ChoiceList SetValue", [&] { return clView->SetValue("new"); }},
  };
  // Three common writers for each of nine properties add 27 entries to the 8 value writers, 35
  // calls in all. The lambdas copy p because they run after this loop, when a reference to the
  // loop variable would dangle.
  for (Property* p : all) {
    writers.push_back({"SetName", [p] { return p->SetName("renamed"); }});
    writers.push_back({"SetDisabled", [p] { return p->SetDisabled(1); }});
    writers.push_back({"SetVisible", [p] { return p->SetVisible(0); }});
  }
  // The arguments differ from the current state, such as SetVisible(0) on a visible property, so a
  // writer that reported the error but still made the change is caught by the readers below.
  for (const Writer& w : writers) EXPECT_EQ(w.call(), HY_ERROR_COMPONENT_INVALID) << w.name;

  EXPECT_EQ(b->Value(), 0);
  EXPECT_EQ(n->Value(), 1);
  EXPECT_EQ(s->Value(), "old");
  EXPECT_EQ(sl->Value(), "old");
  EXPECT_EQ(cl->Value(), "old");
  for (Property* p : all) {
    HostString name;
    EXPECT_EQ(p->GetName(name.Out()), NS_OK);
    EXPECT_EQ(name.str(), p->Name());
    // Needed beside the comparison above, which would also hold if the rename had gone through and
    // both readers returned the new name.
    EXPECT_NE(p->Name(), "renamed");
    EXPECT_EQ(Read(&hyIProperty::GetDisabled, p), 0);
    EXPECT_EQ(Read(&hyIProperty::GetVisible, p), 1);
    EXPECT_EQ(Read(&hyIProperty::GetExplicitlySet, p), 0);
  }
  PRInt32 value = -1;
  EXPECT_EQ(n->GetValue(&value), NS_OK);
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(owner.log.empty());
}

TEST_F(ModelTest, ValueChangesNotifyWithTheComponentLockHeld) {
  auto* b = owner.Add(new BooleanProperty("b", "B", "", 0, false, 4, &owner));
  ASSERT_EQ(b->SetValue(1), NS_OK);
  // Asserted first because lockHeld has one entry per log entry; its two values mean something
  // only when exactly these two notifications arrived.
  ASSERT_EQ(owner.log, (Strings{"changed:b", "value:b"}));
  EXPECT_EQ(owner.lockHeld, (std::vector<bool>{true, true}));
  EXPECT_FALSE(ComponentLock::HeldByCurrentThread());
}

// ---- Interface views ----

// One interface a class answers, and how to reach the hyIProperty slots at its start.
struct View {
  const char* name;
  // A reference, not a copy, so the id it is bound to must outlive the View.
  const nsID& iid;
  hyIProperty* (*cast)(void*);
};

template <class I>
View ViewOf(const char* name) {
  return {name, I::GetIID(), [](void* raw) -> hyIProperty* { return static_cast<I*>(raw); }};
}

struct ClassCase {
  const char* name;
  // A factory and not an object, because the parameters are built apart from the fixture, whose
  // owner exists only while a test runs.
  std::function<Property*(PropertyOwner*)> make;
  PRInt32 type;
  std::vector<View> views;  // besides hyIProperty
};

void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.name; }

// Word 6 is 4 + 2, visible and read-only, which is what EveryView expects from each class. The
// view order matters too, since the test pairs its views with this list by index.
std::vector<ClassCase> AllClasses() {
  return {
      {"Boolean",
       [](PropertyOwner* o) { return new BooleanProperty("p", "Name", "parent", 0, false, 6, o); },
       0, {ViewOf<hyIBooleanProperty>("hyIBooleanProperty")}},
      {"Numeric",
       [](PropertyOwner* o) { return new NumericProperty("p", "Name", "parent", 0, 6, o); }, 1,
       {ViewOf<hyINumericProperty>("hyINumericProperty")}},
      {"StringList",
       [](PropertyOwner* o) {
         return new StringListProperty("p", "Name", "parent", "", {"a"}, 6, o);
       },
       2,
       {ViewOf<hyIStringListProperty>("hyIStringListProperty"),
        ViewOf<hyIStringProperty>("hyIStringProperty")}},
      {"ChoiceList",
       [](PropertyOwner* o) {
         return new ChoiceListProperty("p", "Name", "parent", "", {"a"}, 6, o);
       },
       3,
       {ViewOf<hyIChoiceListProperty>("hyIChoiceListProperty"),
        ViewOf<hyIStringProperty>("hyIStringProperty")}},
      {"String",
       [](PropertyOwner* o) { return new StringProperty("p", "Name", "parent", "", 6, o); }, 4,
       {ViewOf<hyIStringProperty>("hyIStringProperty")}},
      {"Node", [](PropertyOwner* o) { return new Node("p", "Name", "parent", {}, 6, o); }, 5,
       {ViewOf<hyINode>("hyINode")}},
      {"Group", [](PropertyOwner* o) { return new Group("p", "Name", "parent", {}, 6, o); }, 6,
       {ViewOf<hyIGroup>("hyIGroup")}},
      {"Text", [](PropertyOwner* o) { return new TextProperty("p", "Name", "parent", 6, o); }, 7,
       {ViewOf<hyITextProperty>("hyITextProperty")}},
      {"Button",
       [](PropertyOwner* o) { return new Button("p", "Name", "parent", "act", 6, o); }, 8,
       {ViewOf<hyIButton>("hyIButton")}},
  };
}

const std::vector<View>& AllViews() {
  static const std::vector<View> views = {
      ViewOf<hyIBooleanProperty>("hyIBooleanProperty"),
      ViewOf<hyINumericProperty>("hyINumericProperty"),
      ViewOf<hyIStringProperty>("hyIStringProperty"),
      ViewOf<hyIStringListProperty>("hyIStringListProperty"),
      ViewOf<hyIChoiceListProperty>("hyIChoiceListProperty"),
      ViewOf<hyITextProperty>("hyITextProperty"),
      ViewOf<hyIButton>("hyIButton"),
      ViewOf<hyINode>("hyINode"),
      ViewOf<hyIGroup>("hyIGroup"),
  };
  return views;
}

class EveryView : public ModelTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(EveryView, AnswersTheCommonMethodsAsThePrimaryView) {
  const ClassCase& c = GetParam();
  // GetParent finds this group through the owner by the id "parent", so it has to be registered
  // for the parent checks in the loop to pass.
  owner.Add(new Group("parent", "Parent", "", {"p"}, 4, &owner));
  Property* object = owner.Add(c.make(&owner));
  hyIProperty* primary = object;

  void* raw = nullptr;
  ASSERT_EQ(primary->QueryInterface(hyIProperty::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, primary);
  primary->Release();

  // The primary view gets a reference of its own here, while the others adopt the one
  // QueryInterface returned. Index 0 is the primary view, so views[i] belongs to c.views[i - 1].
  std::vector<RefPtr<hyIProperty>> views = {RefPtr<hyIProperty>(primary)};
  for (const View& v : c.views) {
    raw = nullptr;
    ASSERT_EQ(primary->QueryInterface(v.iid, &raw), NS_OK) << v.name;
    hyIProperty* view = v.cast(raw);
    // Different addresses show that the loop below really runs through separate interface parts
    // and not through the primary one again.
    EXPECT_NE(static_cast<void*>(view), static_cast<void*>(primary)) << v.name;
    views.push_back(RefPtr<hyIProperty>::Adopt(view));
  }

  int renamed = 0;
  for (const RefPtr<hyIProperty>& view : views) {
    hyIProperty* p = view.get();
    EXPECT_EQ(IdOf(p), "p");
    // Each view must read the name its predecessor wrote: the first expects "Name" and writes
    // "Name1", the second expects "Name1" and writes "Name2". A view with a name of its own would
    // fail here.
    const std::string expectedName = renamed == 0 ? "Name" : "Name" + std::to_string(renamed);
    HostString name;
    EXPECT_EQ(p->GetName(name.Out()), NS_OK);
    EXPECT_EQ(name.str(), expectedName);
    // A change through this view is seen through the primary one.
    ++renamed;
    EXPECT_EQ(p->SetName(("Name" + std::to_string(renamed)).c_str()), NS_OK);
    EXPECT_EQ(IdOf(primary), "p");

    EXPECT_EQ(Read(&hyIProperty::GetReadOnly, p), 1);
    EXPECT_EQ(Read(&hyIProperty::GetNoDefault, p), 0);
    EXPECT_EQ(Read(&hyIProperty::GetExplicitlySet, p), 0);
    // Set through this view, read through the primary one, then put back, so that the next view
    // starts from the same enabled and visible state.
    EXPECT_EQ(p->SetDisabled(1), NS_OK);
    EXPECT_EQ(Read(&hyIProperty::GetDisabled, primary), 1);
    EXPECT_EQ(p->SetDisabled(0), NS_OK);
    EXPECT_EQ(Read(&hyIProperty::GetDisabled, p), 0);
    EXPECT_EQ(p->SetVisible(0), NS_OK);
    EXPECT_EQ(Read(&hyIProperty::GetVisible, primary), 0);
    EXPECT_EQ(p->SetVisible(1), NS_OK);
    EXPECT_EQ(Read(&hyIProperty::GetVisible, p), 1);

    hyIProperty* parent = nullptr;
    EXPECT_EQ(p->GetParent(&parent), NS_OK);
    RefPtr<hyIProperty> heldParent = RefPtr<hyIProperty>::Adopt(parent);
    ASSERT_TRUE(heldParent);
    EXPECT_EQ(IdOf(parent), "parent");

    PRInt32 type = -1;
    EXPECT_EQ(p->GetType(&type), NS_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(p->GetType(nullptr), NS_ERROR_NULL_POINTER);

    // One reference count behind every view.
    const nsrefcnt before = primary->AddRef();
    // The value before already includes the probing AddRef on the primary view. A separate counter
    // in this view would not give exactly one more.
    EXPECT_EQ(p->AddRef(), before + 1);
    EXPECT_EQ(p->Release(), before);
    primary->Release();

    // Every view reaches every other view and the component's nsISupports.
    void* back = nullptr;
    EXPECT_EQ(p->QueryInterface(hyIProperty::GetIID(), &back), NS_OK);
    EXPECT_EQ(back, primary);
    static_cast<nsISupports*>(back)->Release();
    void* identity = nullptr;
    EXPECT_EQ(p->QueryInterface(nsISupports::GetIID(), &identity), NS_OK);
    // COM identity requires one nsISupports pointer for the whole object, whichever view is asked.
    // The class has several nsISupports bases, so the casts spell out which one serves as the
    // identity.
    EXPECT_EQ(identity, static_cast<nsISupports*>(static_cast<nsISupportsWeakReference*>(
                            static_cast<Kernfold::Component*>(object))));
    static_cast<nsISupports*>(identity)->Release();
    void* weak = nullptr;
    EXPECT_EQ(p->QueryInterface(nsISupportsWeakReference::GetIID(), &weak), NS_OK);
    static_cast<nsISupports*>(weak)->Release();
    for (std::size_t i = 1; i < views.size(); ++i) {
      void* other = nullptr;
      EXPECT_EQ(p->QueryInterface(c.views[i - 1].iid, &other), NS_OK);
      EXPECT_EQ(c.views[i - 1].cast(other), views[i].get()) << c.views[i - 1].name;
      static_cast<nsISupports*>(other)->Release();
    }
  }

  // The interfaces of the other classes are refused.
  for (const View& v : AllViews()) {
    bool own = false;
    // A list class answers hyIStringProperty as well as its own interface, so both are skipped and
    // the seven others must be refused.
    for (const View& mine : c.views) own = own || mine.iid == v.iid;
    if (own) continue;
    // A refused query must overwrite this marker with null, unlike a failed GetItem on a
    // collection, which leaves the output alone.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(primary->QueryInterface(v.iid, &none), NS_ERROR_NO_INTERFACE) << v.name;
    EXPECT_EQ(none, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryView, ::testing::ValuesIn(AllClasses()),
                         TestSupport::ByName());

// The string slots of the list classes answer the same through both string-bearing views.
TEST_F(ModelTest, ListClassesShareTheStringValueAcrossTheirViews) {
  auto* list = owner.Add(new StringListProperty("l", "L", "", "first", {"a", "b"}, 4, &owner));
  auto asString = QueryTo<hyIStringProperty>(list);
  auto asList = QueryTo<hyIStringListProperty>(list);
  ASSERT_TRUE(asString);
  ASSERT_TRUE(asList);
  // Neither "second" nor "third" is among the entries "a" and "b", yet both are accepted, and the
  // entry count stays 2.
  EXPECT_EQ(asList->SetValue("second"), NS_OK);
  HostString value;
  EXPECT_EQ(asString->GetValue(value.Out()), NS_OK);
  EXPECT_EQ(value.str(), "second");
  EXPECT_EQ(asString->SetValue("third"), NS_OK);
  EXPECT_EQ(asList->GetValue(value.Out()), NS_OK);
  EXPECT_EQ(value.str(), "third");
  PRInt32 count = -1;
  EXPECT_EQ(asList->GetValueCount(&count), NS_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(owner.log, (Strings{"changed:l", "value:l", "changed:l", "value:l"}));
}

}  // namespace
}  // namespace ModelTests
