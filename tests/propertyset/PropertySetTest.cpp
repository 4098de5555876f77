// The property set object: construction, its two interface views, lookups, the top-level
// listing, restoring defaults, merging options, the event getters and destruction.
#include "SetFixture.h"
#include "base/Frames.h"

namespace SetTests {
namespace {

using TestSupport::HostString;

class PropertySetTest : public TestSupport::LeakCheckedTest {};

// ---- Construction and the interface views ----

TEST_F(PropertySetTest, KeepsNameTargetAndOptionsAndAddsTheTargetOption) {
  const std::string path = WriteDatabase(Prop("p", "Boolean", Default("0")));
  RefPtr<Varelle> set = Build(path, {"ALL", {{"partnum", "X1"}}, false, false, "core0"});

  HostString name, target;
  EXPECT_EQ(set->GetName(name.Out()), NS_OK);
  EXPECT_EQ(set->GetTarget(target.Out()), NS_OK);
  EXPECT_EQ(name.str(), "core0");
  EXPECT_EQ(target.str(), "ALL");
  EXPECT_EQ(set->Options(), (hyOptionsMap{{"partnum", "X1"}, {"target", "ALL"}}));

  // A "target" the caller gave keeps its value.
  RefPtr<Varelle> given = Build(path, {"ALL", {{"target", "mine"}}});
  EXPECT_EQ(given->Options(), (hyOptionsMap{{"target", "mine"}}));
  HostString givenTarget;
  EXPECT_EQ(given->GetTarget(givenTarget.Out()), NS_OK);
  EXPECT_EQ(givenTarget.str(), "ALL");
}

TEST_F(PropertySetTest, AnswersBothViewsAndTheComponentInterfacesAsOneObject) {
  RefPtr<Varelle> set = Build(WriteDatabase(""));
  hyIVarelle* primary = set.get();

  RefPtr<hyIVarelle> asSet = Orvane::QueryTo<hyIVarelle>(primary);
  RefPtr<hyIVarelleEvents> asEvents = Orvane::QueryTo<hyIVarelleEvents>(primary);
  RefPtr<nsISupports> asSupports = Orvane::QueryTo<nsISupports>(primary);
  RefPtr<nsISupportsWeakReference> asWeak = Orvane::QueryTo<nsISupportsWeakReference>(primary);
  ASSERT_TRUE(asSet && asEvents && asSupports && asWeak);
  EXPECT_EQ(asSet.get(), primary);
  EXPECT_EQ(static_cast<void*>(asEvents.get()),
            static_cast<void*>(static_cast<hyIVarelleEvents*>(set.get())));
  // Back from the second view to the first.
  EXPECT_EQ(Orvane::QueryTo<hyIVarelle>(asEvents.get()).get(), primary);
  EXPECT_FALSE(Orvane::QueryTo<hyIProperty>(primary));

  // Counting through the second view counts the same object.
  EXPECT_EQ(asEvents->AddRef(), 6u);
  EXPECT_EQ(set->Release(), 5u);
}

// ---- Lookups ----

TEST_F(PropertySetTest, GetPropertyComparesIdsByteForByte) {
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("Speed", "Numeric", Default("3")) +
                                            Prop("Note", "Text") + Node("Top", {"Speed"})));
  hyIProperty* found = nullptr;
  EXPECT_EQ(set->GetProperty("Speed", &found), NS_OK);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IdOf(found), "Speed");
  found->Release();

  for (const char* missing : {"speed", "SPEED", "Speed ", "", "Nothing"}) {
    hyIProperty* none = reinterpret_cast<hyIProperty*>(0x1);
    EXPECT_EQ(set->GetProperty(missing, &none), NS_OK) << missing;
    EXPECT_EQ(none, nullptr) << missing;
  }

  // Text properties are found but hold no value: they are not value properties.
  hyIProperty* text = nullptr;
  EXPECT_EQ(set->GetProperty("Note", &text), NS_OK);
  ASSERT_NE(text, nullptr);
  text->Release();
  Strings values;
  for (const auto& p : set->Tree().ValueProperties()) values.emplace_back(p->Id());
  EXPECT_EQ(values, Strings{"Speed"});
}

TEST_F(PropertySetTest, GetParentIdAnswersTheRecordedParentOrNothing) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Node("N", {"a", "Missing"}) + Prop("a", "Boolean", Default("0"))));
  EXPECT_EQ(set->Tree().ParentOf("a"), "N");
  EXPECT_EQ(set->Tree().ParentOf("Missing"), "N");  // recorded though no entry has that id
  EXPECT_EQ(set->Tree().ParentOf("A"), "");
  EXPECT_EQ(set->Tree().ParentOf("N"), "");
}

TEST_F(PropertySetTest, GetNodesListsVisibleTopLevelNodesWithValuesBeneath) {
  const std::string entries = Node("First", {"FirstGroup"}) + Group("FirstGroup", {"v1"}) +
                              Prop("v1", "Boolean", Default("0")) +
                              // Only nodes and groups beneath: left out.
                              Node("Hollow", {"HollowGroup", "HollowNode"}) +
                              Group("HollowGroup", {}) + Node("HollowNode", {}) +
                              // A text property counts as a value beneath.
                              Node("TextOnly", {"note"}) + Prop("note", "Text") +
                              // Hidden after parsing: left out.
                              Node("Hidden", {"v2"}) + Prop("v2", "String", Default("x")) +
                              // A top-level group is never listed.
                              Group("LooseGroup", {"v3"}) + Prop("v3", "Numeric", Default("1")) +
                              Node("Last", {"v4"}) + Prop("v4", "Numeric", Default("1"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  ASSERT_EQ(Get(*set, "Hidden")->SetVisible(0), NS_OK);

  EXPECT_EQ(NodesOf(*set), (Strings{"First", "TextOnly", "Last"}));

  hyIProperties* first = nullptr;
  hyIProperties* second = nullptr;
  ASSERT_EQ(set->GetNodes(&first), NS_OK);
  ASSERT_EQ(set->GetNodes(&second), NS_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(IdsOf(first), IdsOf(second));
}

TEST_F(PropertySetTest, GetNodesLeavesOutNodesWithoutAnyPropertyBeneath) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Node("Outer", {"Inner"}) + Node("Inner", {"G"}) + Group("G", {})));
  EXPECT_EQ(NodesOf(*set), Strings{});
}

// ---- RestoreDefaults ----

TEST_F(PropertySetTest, RestoreDefaultsReturnsEveryValueKindToItsDefault) {
  const std::string entries =
      Prop("b", "Boolean", Default("1")) + Prop("n", "Numeric", Default("5")) +
      Prop("s", "String", Default("abc")) +
      Prop("sl", "StringList", Default("one") + "<values><v>one</v><v>two</v></values>") +
      Prop("cl", "ChoiceList", Default("x") + "<values><v>x</v><v>y</v></values>") +
      Prop("t", "Text") + Prop("btn", "Button", "<action>go</action>") +
      Prop("same", "Numeric", Default("9"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  ASSERT_EQ(SetInt(*set, "b", 0), NS_OK);
  ASSERT_EQ(SetInt(*set, "n", 8), NS_OK);
  ASSERT_EQ(SetText(*set, "s", "changed"), NS_OK);
  ASSERT_EQ(SetText(*set, "sl", "two"), NS_OK);
  ASSERT_EQ(SetText(*set, "cl", "y"), NS_OK);

  EventRecorder events(*set);
  EXPECT_EQ(set->RestoreDefaults(), NS_OK);

  EXPECT_EQ(IntValue(*set, "b"), 1);
  EXPECT_EQ(IntValue(*set, "n"), 5);
  EXPECT_EQ(TextValue(*set, "s"), "abc");
  EXPECT_EQ(TextValue(*set, "sl"), "one");
  EXPECT_EQ(TextValue(*set, "cl"), "x");
  for (const char* id : {"b", "n", "s", "sl", "cl"}) {
    EXPECT_FALSE(Get(*set, id)->IsExplicitlySet()) << id;
  }
  // In id order, and only for values that changed.
  EXPECT_EQ(events.log, (Strings{"changed:b", "value:b", "changed:cl", "value:cl", "changed:n",
                                 "value:n", "changed:s", "value:s", "changed:sl", "value:sl"}));
}

TEST_F(PropertySetTest, RestoreDefaultsLeavesAPropertyWithItsOwnDisabledFlagAlone) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Group("G", {"inner"}) + Prop("inner", "Boolean", Default("0")) +
                          Prop("own", "Boolean", Default("0"))));
  ASSERT_EQ(SetInt(*set, "own", 1), NS_OK);
  ASSERT_EQ(SetInt(*set, "inner", 1), NS_OK);
  ASSERT_EQ(Get(*set, "own")->SetDisabled(1), NS_OK);
  ASSERT_EQ(Get(*set, "G")->SetDisabled(1), NS_OK);

  EXPECT_EQ(set->RestoreDefaults(), NS_OK);
  EXPECT_EQ(IntValue(*set, "own"), 1);
  // Only the own flag counts: a property under a disabled group is reset.
  EXPECT_EQ(IntValue(*set, "inner"), 0);
}

// ---- UpdateOptions ----

// A unique default that holds for mode=fast raises the property-changed event on every option
// pass; a Boolean rule source re-enables its target on every property-rule pass.
const char* const kUpdateEntries =
    "<property id=\"dflt\"><name>d</name><valueType>Numeric</valueType><defaultValue>1"
    "</defaultValue><uniqueDefault value=\"7\"><mode>fast</mode></uniqueDefault></property>\n"
    "<property id=\"src\"><name>s</name><valueType>Boolean</valueType><defaultValue>1"
    "</defaultValue></property>\n"
    "<property id=\"tgt\"><name>t</name><valueType>String</valueType><defaultValue>x"
    "</defaultValue><enableIf><property id=\"src\">1</property></enableIf></property>\n";

class UpdateOptionsTest : public PropertySetTest {
 protected:
  RefPtr<Varelle> BuildWithModeFast() {
    RefPtr<Varelle> set = Build(WriteDatabase(kUpdateEntries), {"ALL", {{"mode", "fast"}}});
    EXPECT_EQ(IntValue(*set, "dflt"), 7);
    EXPECT_FALSE(Disabled(*set, "tgt"));
    // Turned off by the host, silently; a property-rule pass turns it on again.
    EXPECT_EQ(Get(*set, "tgt")->SetDisabled(1), NS_OK);
    return set;
  }
};

TEST_F(UpdateOptionsTest, UnchangedValuesRunNothing) {
  RefPtr<Varelle> set = BuildWithModeFast();
  EventRecorder events(*set);
  for (const hyOptionsMap& given : {hyOptionsMap{}, hyOptionsMap{{"mode", "fast"}},
                                    hyOptionsMap{{"target", "ALL"}}, hyOptionsMap{{"fresh", ""}}}) {
    Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
    set->UpdateOptions(given);
  }
  EXPECT_EQ(events.log, Strings{});
  EXPECT_TRUE(Disabled(*set, "tgt"));
  // A new option with an empty value is stored all the same.
  EXPECT_EQ(set->Options().count("fresh"), 1u);
  EXPECT_EQ(set->Options().at("fresh"), "");
}

TEST_F(UpdateOptionsTest, OneChangedValueRunsTheOptionAndPropertyRulesOnce) {
  RefPtr<Varelle> set = BuildWithModeFast();
  EventRecorder events(*set);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"mode", "fast"}, {"other", "1"}});
  EXPECT_EQ(events.log, (Strings{"changed:dflt", "disable:tgt"}));
  EXPECT_FALSE(Disabled(*set, "tgt"));
  EXPECT_EQ(set->Options().at("other"), "1");
}

TEST_F(UpdateOptionsTest, AnOptionLeftOutKeepsItsValue) {
  RefPtr<Varelle> set = BuildWithModeFast();
  ASSERT_EQ(SetInt(*set, "dflt", 3), NS_OK);  // explicitly set: the default no longer moves it
  EventRecorder events(*set);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"other", "2"}});
  EXPECT_EQ(set->Options().at("mode"), "fast");
  EXPECT_EQ(set->Options().at("target"), "ALL");
  EXPECT_EQ(IntValue(*set, "dflt"), 3);
  EXPECT_EQ(events.log, Strings{"disable:tgt"});

  // A changed value that no longer holds leaves the default where it was.
  set->UpdateOptions({{"mode", "slow"}});
  EXPECT_EQ(As<Orvane::NumericProperty>(*set, "dflt")->DefaultValue(), 7);
}

TEST_F(UpdateOptionsTest, AChangedValueRunsTheFlashStepWhileItIsPending) {
  // Without a part number or a serial connection the flash step builds nothing and stays due.
  RefPtr<Varelle> set = Build(WriteDatabase(kUpdateEntries), {"ALL", {}, false, true});
  EXPECT_TRUE(set->WithFlashProgrammer());
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"ConnectionClass", "serial"}});
  EXPECT_FALSE(set->WithFlashProgrammer());
  // The serial settings file of the installation was parsed into the same set.
  EXPECT_TRUE(Has(*set, "SerialConnectionNode"));
}

// ---- Event getters and an invalid component ----

TEST_F(PropertySetTest, EventGettersHandOutTheSetsOwnEventsWithAReference) {
  RefPtr<Varelle> set = Build(WriteDatabase(""));
  RefPtr<hyIVarelleEvents> events =
      Orvane::QueryTo<hyIVarelleEvents>(static_cast<hyIVarelle*>(set.get()));
  RefPtr<hyIObjectEvent> changed1, changed2;
  RefPtr<hyIStringEvent> value1, value2, disable1, disable2;
  EXPECT_EQ(set->GetPropertyChangedEvent(changed1.Receive()), NS_OK);
  EXPECT_EQ(set->GetPropertyChangedEvent(changed2.Receive()), NS_OK);
  EXPECT_EQ(events->GetPropertyValueChangedEvent(value1.Receive()), NS_OK);
  EXPECT_EQ(events->GetPropertyValueChangedEvent(value2.Receive()), NS_OK);
  EXPECT_EQ(events->GetDisableStatusChangedEvent(disable1.Receive()), NS_OK);
  EXPECT_EQ(events->GetDisableStatusChangedEvent(disable2.Receive()), NS_OK);
  ASSERT_TRUE(changed1 && value1 && disable1);
  EXPECT_EQ(changed1.get(), changed2.get());
  EXPECT_EQ(value1.get(), value2.get());
  EXPECT_EQ(disable1.get(), disable2.get());
  EXPECT_NE(static_cast<void*>(value1.get()), static_cast<void*>(disable1.get()));
}

TEST_F(PropertySetTest, AnInvalidSetRefusesWritersAndEventGettersButStillAnswersReaders) {
  const std::string path = WriteDatabase(Node("N", {"b"}) + Prop("b", "Boolean", Default("1")));
  RefPtr<Varelle> set = Build(path, {"ALL", {}, false, false, "core0"});
  ASSERT_EQ(SetInt(*set, "b", 0), NS_OK);
  set->AboutToDestruct();
  const nsresult invalid = HY_ERROR_COMPONENT_INVALID;

  HostString saved;
  EXPECT_EQ(set->SaveValues(saved.Out()), invalid);
  EXPECT_TRUE(saved.IsNull());
  EXPECT_EQ(set->LoadValues("<PropertyValues/>"), invalid);
  EXPECT_EQ(set->RestoreDefaults(), invalid);
  EXPECT_EQ(IntValue(*set, "b"), 0);

  hyIObjectEvent* changed = reinterpret_cast<hyIObjectEvent*>(0x1);
  EXPECT_EQ(set->GetPropertyChangedEvent(&changed), invalid);
  EXPECT_EQ(changed, reinterpret_cast<hyIObjectEvent*>(0x1));
  hyIStringEvent* value = reinterpret_cast<hyIStringEvent*>(0x1);
  hyIStringEvent* disable = reinterpret_cast<hyIStringEvent*>(0x1);
  EXPECT_EQ(set->GetPropertyValueChangedEvent(&value), invalid);
  EXPECT_EQ(set->GetDisableStatusChangedEvent(&disable), invalid);
  EXPECT_EQ(value, reinterpret_cast<hyIStringEvent*>(0x1));
  EXPECT_EQ(disable, reinterpret_cast<hyIStringEvent*>(0x1));

  HostString name, target;
  EXPECT_EQ(set->GetName(name.Out()), NS_OK);
  EXPECT_EQ(set->GetTarget(target.Out()), NS_OK);
  EXPECT_EQ(name.str(), "core0");
  EXPECT_EQ(target.str(), "ALL");
  EXPECT_EQ(NodesOf(*set), Strings{"N"});
  hyIProperty* found = nullptr;
  EXPECT_EQ(set->GetProperty("b", &found), NS_OK);
  ASSERT_NE(found, nullptr);
  found->Release();
}

TEST_F(PropertySetTest, ReturnedStringsAreFreshBlocksOrNullWhenAllocationFails) {
  RefPtr<Varelle> set = Build(WriteDatabase(""), {"ALL", {}, false, false, "core0"});
  HostString name;
  ASSERT_EQ(set->GetName(name.Out()), NS_OK);
  EXPECT_EQ(QM_HY_NS_BlockSize(name.get()), 6u);
  {
    TestSupport::FailAllocations fail(1);
    EXPECT_EQ(set->GetTarget(name.Out()), NS_OK);
  }
  EXPECT_TRUE(name.IsNull());
}

// ---- Destruction ----

TEST_F(PropertySetTest, PropertiesTheHostStillHoldsOutliveTheirSetSafely) {
  const std::string entries = Node("N", {"G"}) + Group("G", {"b", "s"}) +
                              Prop("b", "Boolean", Default("0")) +
                              Prop("s", "String", Default("x") + EnableIfProperty("b", "1"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  ASSERT_TRUE(Disabled(*set, "s"));

  auto hold = [&](const char* id) {
    hyIProperty* p = nullptr;
    EXPECT_EQ(set->GetProperty(id, &p), NS_OK);
    return RefPtr<hyIProperty>::Adopt(p);
  };
  RefPtr<hyIProperty> node = hold("N");
  RefPtr<hyIProperty> group = hold("G");
  RefPtr<hyIProperty> boolean = hold("b");
  RefPtr<hyIProperty> text = hold("s");
  hyIProperties* nodes = nullptr;
  ASSERT_EQ(set->GetNodes(&nodes), NS_OK);
  RefPtr<hyIProperties> listing = RefPtr<hyIProperties>::Adopt(nodes);
  {
    // A listener the set's events still hold when it goes.
    EventRecorder events(*set);
    set.Reset();
    EXPECT_EQ(events.log, Strings{});
  }

  // No owner any more: no parent, only the own flag, no children, no events, no rules.
  hyIProperty* parent = reinterpret_cast<hyIProperty*>(0x1);
  EXPECT_EQ(boolean->GetParent(&parent), NS_OK);
  EXPECT_EQ(parent, nullptr);
  PRBool disabled = 5;
  EXPECT_EQ(text->GetDisabled(&disabled), NS_OK);
  EXPECT_EQ(disabled, PR_TRUE);
  // Every writer refuses and changes nothing: no set is left to save or report a change.
  RefPtr<hyIBooleanProperty> b = Orvane::QueryTo<hyIBooleanProperty>(boolean.get());
  RefPtr<hyIStringProperty> s = Orvane::QueryTo<hyIStringProperty>(text.get());
  ASSERT_TRUE(b);
  ASSERT_TRUE(s);
  const nsresult invalid = HY_ERROR_COMPONENT_INVALID;
  EXPECT_EQ(b->SetValue(1), invalid);
  EXPECT_EQ(s->SetValue("y"), invalid);
  for (hyIProperty* held : {node.get(), group.get(), boolean.get(), text.get()}) {
    SCOPED_TRACE(IdOf(held));
    EXPECT_EQ(held->SetName("renamed"), invalid);
    EXPECT_EQ(held->SetDisabled(PR_TRUE), invalid);
    EXPECT_EQ(held->SetVisible(PR_FALSE), invalid);
    HostString name;
    EXPECT_EQ(held->GetName(name.Out()), NS_OK);
    EXPECT_NE(name.str(), "renamed");
    PRBool visible = PR_FALSE;
    EXPECT_EQ(held->GetVisible(&visible), NS_OK);
    EXPECT_EQ(visible, PR_TRUE);
    PRBool explicitlySet = -1;
    EXPECT_EQ(held->GetExplicitlySet(&explicitlySet), NS_OK);
    EXPECT_EQ(explicitlySet, PR_FALSE);
  }
  PRInt32 value = -1;
  EXPECT_EQ(b->GetValue(&value), NS_OK);
  EXPECT_EQ(value, 0);
  HostString textValue;
  EXPECT_EQ(s->GetValue(textValue.Out()), NS_OK);
  EXPECT_EQ(textValue.str(), "x");
  EXPECT_EQ(boolean->GetDisabled(&disabled), NS_OK);
  EXPECT_EQ(disabled, PR_FALSE);
  EXPECT_EQ(text->GetDisabled(&disabled), NS_OK);
  EXPECT_EQ(disabled, PR_TRUE);
  RefPtr<hyINode> n = Orvane::QueryTo<hyINode>(node.get());
  ASSERT_TRUE(n);
  hyIProperties* children = nullptr;
  EXPECT_EQ(n->GetChildren(&children), NS_OK);
  EXPECT_EQ(IdsOf(children), Strings{});
  // A listing taken before still holds its entries.
  PRInt32 count = 0;
  EXPECT_EQ(listing->GetCount(&count), NS_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(PropertySetTest, ASetReleasedByAListenerDuringAChangeEndsTheChangeSafely) {
  // The host holds only the set and a rule source; a listener lets go of the set while the
  // source's change is being reported, and a second listener of the same event follows it.
  const std::string entries = Prop("src", "Boolean", Default("0")) +
                              Prop("tgt", "Boolean", Default("0") + EnableIfProperty("src", "1")) +
                              Prop("other", "String", Default("x") + DisableIfProperty("src", "1"));
  for (const std::string releasing : {"changed", "value", "disable"}) {
    SCOPED_TRACE(releasing);
    RefPtr<Varelle> set = Build(WriteDatabase(entries));
    RefPtr<hyIProperty> source = Get(*set, "src");
    Strings seen;
    auto onEvent = [&](const std::string& kind, const std::string& id, bool first) {
      seen.push_back(kind + ":" + id);
      if (first && kind == releasing && set) set.Reset();
    };
    {
      // Subscribed without keeping the event objects: the set holds them alone.
      RefPtr<hyIObjectEvent> changed;
      RefPtr<hyIStringEvent> value, disable;
      ASSERT_EQ(set->GetPropertyChangedEvent(changed.Receive()), NS_OK);
      ASSERT_EQ(set->GetPropertyValueChangedEvent(value.Receive()), NS_OK);
      ASSERT_EQ(set->GetDisableStatusChangedEvent(disable.Receive()), NS_OK);
      for (bool first : {true, false}) {
        auto l1 = RefPtr<ObjectListener>::Adopt(
            new ObjectListener([&, first](nsISupports* s) { onEvent("changed", IdOf(s), first); }));
        auto l2 = RefPtr<StringListener>::Adopt(
            new StringListener([&, first](const char* id) { onEvent("value", id, first); }));
        auto l3 = RefPtr<StringListener>::Adopt(
            new StringListener([&, first](const char* id) { onEvent("disable", id, first); }));
        changed->Subscribe(l1.get());
        value->Subscribe(l2.get());
        disable->Subscribe(l3.get());
      }
    }
    RefPtr<hyIBooleanProperty> b = Orvane::QueryTo<hyIBooleanProperty>(source.get());
    EXPECT_EQ(b->SetValue(1), NS_OK);
    EXPECT_FALSE(set);
    // The raise under way reaches its second listener, and a rule evaluation under way runs to
    // its end; the set goes when the step that was running ends, and reports nothing after.
    const Strings expected =
        releasing == "changed" ? Strings{"changed:src", "changed:src"}
        : releasing == "value"
            ? Strings{"changed:src", "changed:src", "value:src", "value:src"}
            : Strings{"changed:src", "changed:src", "value:src",     "value:src",
                      "disable:tgt", "disable:tgt", "disable:other", "disable:other"};
    EXPECT_EQ(seen, expected);
    PRInt32 value = 0;
    EXPECT_EQ(b->GetValue(&value), NS_OK);
    EXPECT_EQ(value, 1);
  }
}

}  // namespace
}  // namespace SetTests

namespace SetTests {
namespace {

TEST_F(PropertySetTest, ASetReleasedByAListenerDuringARestoreFinishesTheRestore) {
  // Restoring saved values and restoring defaults each apply several values; a listener lets
  // go of the set at the first value event, and the rest of the restore still runs safely.
  const std::string entries = Prop("first", "Numeric", Default("1")) +
                              Prop("second", "Numeric", Default("2"));
  const std::string saved =
      "<PropertyValues><property id=\"first\"><curValue>10</curValue></property>"
      "<property id=\"second\"><curValue>20</curValue></property></PropertyValues>";
  for (const bool defaults : {false, true}) {
    SCOPED_TRACE(defaults ? "RestoreDefaults" : "LoadValues");
    RefPtr<Varelle> set = Build(WriteDatabase(entries));
    RefPtr<hyIProperty> second = Get(*set, "second");
    if (defaults) {
      ASSERT_EQ(set->LoadValues(saved.c_str()), NS_OK);
    }
    Strings seen;
    {
      RefPtr<hyIStringEvent> value;
      ASSERT_EQ(set->GetPropertyValueChangedEvent(value.Receive()), NS_OK);
      auto listener = RefPtr<StringListener>::Adopt(new StringListener([&](const char* id) {
        seen.push_back(id);
        set.Reset();
      }));
      value->Subscribe(listener.get());
    }
    Varelle* raw = set.get();
    const nsresult result = defaults ? raw->RestoreDefaults() : raw->LoadValues(saved.c_str());
    EXPECT_EQ(result, NS_OK);
    EXPECT_FALSE(set);
    EXPECT_EQ(seen, (Strings{"first", "second"}));
    RefPtr<hyINumericProperty> n = Orvane::QueryTo<hyINumericProperty>(second.get());
    PRInt32 value = 0;
    EXPECT_EQ(n->GetValue(&value), NS_OK);
    EXPECT_EQ(value, defaults ? 2 : 20);
  }
}

}  // namespace
}  // namespace SetTests
