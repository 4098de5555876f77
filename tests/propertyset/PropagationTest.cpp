// Change propagation: the host's events and their trace lines, the property-rule engine's
// decisions, the whole-list pass after construction, listeners that call back in (and those
// that put a source back while its rules run), and rule cycles through value resets.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "SetFixture.h"
#include "base/Frames.h"
#include "base/Trace.h"
#include "support/TestNames.h"

namespace SetTests {
namespace {

class PropagationTest : public TestSupport::LeakCheckedTest {};

// ---- The decision table ----

struct DecisionCase {
  bool disables;  // the rule: false enableIf, true disableIf
  bool match;     // the value text equals the rule's value
  bool disabled;  // the target's effective state before
  bool calls;     // SetDisabledState is called
};

// The row's rule, whether the value matches it, and the target's state before.
std::string RowText(const DecisionCase& c) {
  return std::string(c.disables ? "disableIf" : "enableIf") +
         (c.match ? " matching" : " not matching") +
         (c.disabled ? " from disabled" : " from enabled");
}

void PrintTo(const DecisionCase& c, std::ostream* out) { *out << RowText(c); }

class DecisionTable : public PropagationTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTable, CallsSetDisabledStateOnlyWhenTheWantedStateDiffers) {
  const DecisionCase& c = GetParam();
  const std::string rule =
      c.disables ? DisableIfProperty("src", "A") : EnableIfProperty("src", "A");
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("src", "String", Default("none")) +
                                            Prop("tgt", "String", Default("t") + rule)));
  ASSERT_EQ(Get(*set, "tgt")->SetDisabled(c.disabled ? 1 : 0), NS_OK);
  EventRecorder events(*set);

  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->EvaluateRules("src", c.match ? "A" : "B", true);

  const bool after = c.calls ? !c.disabled : c.disabled;
  EXPECT_EQ(Get(*set, "tgt")->OwnDisabled(), after);
  EXPECT_EQ(events.log, c.calls ? Strings{"disable:tgt"} : Strings{});

  // The notify switch is passed through: off, the same call raises nothing.
  ASSERT_EQ(Get(*set, "tgt")->SetDisabled(c.disabled ? 1 : 0), NS_OK);
  set->EvaluateRules("src", c.match ? "A" : "B", false);
  EXPECT_EQ(Get(*set, "tgt")->OwnDisabled(), after);
  EXPECT_EQ(events.log, c.calls ? Strings{"disable:tgt"} : Strings{});
}

INSTANTIATE_TEST_SUITE_P(Rows, DecisionTable,
                         ::testing::Values(DecisionCase{false, true, true, true},
                                           DecisionCase{false, true, false, false},
                                           DecisionCase{false, false, false, true},
                                           DecisionCase{false, false, true, false},
                                           DecisionCase{true, true, false, true},
                                           DecisionCase{true, true, true, false},
                                           DecisionCase{true, false, true, true},
                                           DecisionCase{true, false, false, false}),
                         TestSupport::NamedBy(RowText));

TEST_F(PropagationTest, OnlyActiveRulesOfThatSourceWithAKnownTargetAreEvaluated) {
  const std::string ghost =
      "<property id=\"ghost\"><name>g</name><valueType>Str<!-- split -->ing</valueType>" +
      DisableIfProperty("src", "A") + "</property>\n";
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("src", "String", Default("none")) + ghost + Prop("other", "String", Default("x")) +
      Prop("tgt", "String", DisableIfProperty("other", "A"))));
  EventRecorder events(*set);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->EvaluateRules("src", "A", true);     // its only rule names a target that was not built
  set->EvaluateRules("nobody", "A", true);  // no rule has that source
  set->EvaluateRules("SRC", "A", true);     // ids compare byte for byte
  EXPECT_EQ(events.log, Strings{});
  EXPECT_FALSE(Disabled(*set, "tgt"));
}

// ---- Value texts ----

struct ValueTextCase {
  const char* name;
  const char* type;
  const char* start;     // the source's default
  std::string newValue;  // set by the host: a number for Boolean and Numeric
  const char* ruleValue;
  bool matches;
};

void PrintTo(const ValueTextCase& c, std::ostream* out) { *out << c.name; }

class ValueTexts : public PropagationTest, public ::testing::WithParamInterface<ValueTextCase> {};

TEST_P(ValueTexts, RulesCompareTheSourcesValueTextByteForByte) {
  const ValueTextCase& c = GetParam();
  RefPtr<Varelle> set = Build(
      WriteDatabase(Prop("src", c.type, Default(c.start)) +
                    Prop("tgt", "String", Default("t") + DisableIfProperty("src", c.ruleValue))));
  ASSERT_FALSE(Disabled(*set, "tgt"));
  if (std::strcmp(c.type, "String") == 0) {
    ASSERT_EQ(SetText(*set, "src", c.newValue), NS_OK);
  } else {
    ASSERT_EQ(SetInt(*set, "src", std::stoi(c.newValue)), NS_OK);
  }
  EXPECT_EQ(Disabled(*set, "tgt"), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueTexts,
    ::testing::Values(ValueTextCase{"booleanOne", "Boolean", "0", "1", "1", true},
                      ValueTextCase{"booleanWord", "Boolean", "0", "1", "true", false},
                      ValueTextCase{"booleanZero", "Boolean", "1", "0", "0", true},
                      ValueTextCase{"booleanTwo", "Boolean", "0", "2", "2", true},
                      ValueTextCase{"numericNegative", "Numeric", "0", "-3", "-3", true},
                      ValueTextCase{"numericSpace", "Numeric", "0", "-3", "- 3", false},
                      ValueTextCase{"numericLeadingZero", "Numeric", "0", "-3", "-03", false},
                      ValueTextCase{"numericPlus", "Numeric", "0", "3", "+3", false},
                      ValueTextCase{"numericLarge", "Numeric", "0", "300", "300", true},
                      ValueTextCase{"stringExact", "String", "", "abc", "abc", true},
                      ValueTextCase{"stringCase", "String", "", "abc", "ABC", false},
                      ValueTextCase{"stringSpace", "String", "", "abc", "abc ", false}),
    TestSupport::ByName());

// ---- Value changes, their events and their rules ----

TEST_F(PropagationTest, ABooleanSourceEnablesAndDisablesItsTarget) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("src", "Boolean", Default("0")) +
                          Prop("tgt", "String", Default("t") + EnableIfProperty("src", "1"))));
  ASSERT_TRUE(Disabled(*set, "tgt"));
  EventRecorder events(*set);

  ASSERT_EQ(SetInt(*set, "src", 1), NS_OK);
  EXPECT_FALSE(Disabled(*set, "tgt"));
  EXPECT_EQ(events.Take(), (Strings{"changed:src", "value:src", "disable:tgt"}));

  ASSERT_EQ(SetInt(*set, "src", 0), NS_OK);
  EXPECT_TRUE(Disabled(*set, "tgt"));
  EXPECT_EQ(events.Take(), (Strings{"changed:src", "value:src", "disable:tgt"}));
}

TEST_F(PropagationTest, SettingTheValueASourceAlreadyHasSendsAndEvaluatesNothing) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("src", "Numeric", Default("4")) +
                          Prop("tgt", "String", Default("t") + EnableIfProperty("src", "4"))));
  ASSERT_FALSE(Disabled(*set, "tgt"));
  ASSERT_EQ(Get(*set, "tgt")->SetDisabled(1), NS_OK);  // out of line with its rule, silently
  EventRecorder events(*set);
  ASSERT_EQ(SetInt(*set, "src", 4), NS_OK);
  EXPECT_EQ(events.log, Strings{});
  EXPECT_TRUE(Disabled(*set, "tgt"));
}

TEST_F(PropagationTest, ABooleanResetOnDisableReportsItsChangeBeforeTheDisableStatus) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("src", "Boolean", Default("1")) +
                          Prop("resets", "Boolean", Default("0") + EnableIfProperty("src", "1")) +
                          Prop("keeps", "Boolean",
                               Default("0") + "<valueOnDisabled>currentValue</valueOnDisabled>" +
                                   EnableIfProperty("src", "1"))));
  ASSERT_EQ(SetInt(*set, "resets", 1), NS_OK);
  ASSERT_EQ(SetInt(*set, "keeps", 1), NS_OK);
  EventRecorder events(*set);

  ASSERT_EQ(SetInt(*set, "src", 0), NS_OK);
  EXPECT_EQ(events.log, (Strings{"changed:src", "value:src", "changed:resets", "value:resets",
                                 "disable:resets", "disable:keeps"}));
  EXPECT_EQ(IntValue(*set, "resets"), 0);
  EXPECT_TRUE(Get(*set, "resets")->IsExplicitlySet());  // the reset counts as set explicitly
  EXPECT_EQ(IntValue(*set, "keeps"), 1);
  EXPECT_TRUE(Disabled(*set, "resets"));
  EXPECT_TRUE(Disabled(*set, "keeps"));
}

TEST_F(PropagationTest, ATargetUnderADisabledParentCountsAsDisabled) {
  RefPtr<Varelle> set = Build(
      WriteDatabase(Group("G", {"enabled", "disabled"}) + Prop("src", "String", Default("0")) +
                    Prop("enabled", "String", Default("e") + EnableIfProperty("src", "1")) +
                    Prop("disabled", "String", Default("d") + DisableIfProperty("src", "1"))));
  ASSERT_EQ(Get(*set, "G")->SetDisabled(1), NS_OK);
  ASSERT_EQ(Get(*set, "enabled")->SetDisabled(0), NS_OK);
  ASSERT_EQ(Get(*set, "disabled")->SetDisabled(0), NS_OK);
  EventRecorder events(*set);

  ASSERT_EQ(SetText(*set, "src", "1"), NS_OK);
  // The enableIf rule clears the own flag, which was clear already, and reports it; the
  // disableIf rule finds its target disabled through the group and makes no call.
  EXPECT_EQ(events.log, (Strings{"changed:src", "value:src", "disable:enabled"}));
  EXPECT_FALSE(Get(*set, "enabled")->OwnDisabled());
  EXPECT_FALSE(Get(*set, "disabled")->OwnDisabled());
  EXPECT_TRUE(Disabled(*set, "disabled"));
}

TEST_F(PropagationTest, TwoRulesOnOneTargetApplyInListOrderAndTheLastCallWins) {
  // Only the first enableIf and disableIf of an entry are read, so both rules sit in one entry.
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("src", "String", Default("A")) +
      Prop("tgt", "String",
           Default("t") + EnableIfProperty("src", "A") + DisableIfProperty("src", "B"))));
  ASSERT_FALSE(Disabled(*set, "tgt"));
  EventRecorder events(*set);

  ASSERT_EQ(SetText(*set, "src", "C"), NS_OK);
  EXPECT_EQ(events.log, (Strings{"changed:src", "value:src", "disable:tgt", "disable:tgt"}));
  EXPECT_FALSE(Disabled(*set, "tgt"));
}

TEST_F(PropagationTest, RulesFollowChainsDepthFirstInListOrder) {
  // a disables b (resetting it), which is itself the source of c's rule; d follows a's
  // second rule only after the whole chain under b.
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("a", "Boolean", Default("0")) +
                          Prop("b", "Boolean", Default("0") + DisableIfProperty("a", "1")) +
                          Prop("c", "String", Default("c") + EnableIfProperty("b", "1")) +
                          Prop("d", "String", Default("d") + DisableIfProperty("a", "1"))));
  ASSERT_EQ(SetInt(*set, "b", 1), NS_OK);
  ASSERT_FALSE(Disabled(*set, "c"));
  EventRecorder events(*set);

  ASSERT_EQ(SetInt(*set, "a", 1), NS_OK);
  EXPECT_EQ(events.log, (Strings{"changed:a", "value:a", "changed:b", "value:b", "disable:c",
                                 "disable:b", "disable:d"}));
}

// ---- The whole-list pass ----

struct SourceKindCase {
  const char* type;
  const char* value;
  bool notifies;
};

void PrintTo(const SourceKindCase& c, std::ostream* out) { *out << c.type; }

class SourceKinds : public PropagationTest, public ::testing::WithParamInterface<SourceKindCase> {};

TEST_P(SourceKinds, NotifyDuringTheWholeListPassOnlyForBooleanSources) {
  const SourceKindCase& c = GetParam();
  const std::string path =
      WriteDatabase(Prop("src", c.type, Default(c.value)) +
                    Prop("tgt", "String", Default("t") + EnableIfProperty("src", c.value)));
  const Strings notified = {"2:class Orvane::Varelle::OnDisableStatusChanged()",
                            "3:class Orvane::Varelle::OnDisableStatusChanged()"};
  RefPtr<Varelle> set;
  {
    TestSupport::TraceCapture capture;
    set = Build(path);
    EXPECT_EQ(EventTraceLines(capture), c.notifies ? notified : Strings{});
  }
  EXPECT_FALSE(Disabled(*set, "tgt"));
  RefPtr<Property> source = Get(*set, "src");
  auto* number = dynamic_cast<Orvane::ValueProperty<PRInt32>*>(source.get());
  auto* text = dynamic_cast<Orvane::ValueProperty<std::string>*>(source.get());
  EXPECT_TRUE(number != nullptr ? number->IsRuleSource() : text->IsRuleSource());

  // The pass again, with the target out of line: the same switch.
  ASSERT_EQ(Get(*set, "tgt")->SetDisabled(1), NS_OK);
  EventRecorder events(*set);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->Rules().ApplyPropertyRules();
  EXPECT_FALSE(Disabled(*set, "tgt"));
  EXPECT_EQ(events.log, c.notifies ? Strings{"disable:tgt"} : Strings{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourceKinds,
                         ::testing::Values(SourceKindCase{"Boolean", "1", true},
                                           SourceKindCase{"Numeric", "12", false},
                                           SourceKindCase{"String", "on", false},
                                           SourceKindCase{"ChoiceList", "on", false},
                                           SourceKindCase{"StringList", "on", false}),
                         TestSupport::NamedBy(&SourceKindCase::type));

TEST_F(PropagationTest, SourcesWithoutAValuePassNothingOn) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("note", "Text") + Prop("go", "Button") + Node("N", {}) +
                          Prop("byText", "String", EnableIfProperty("note", "")) +
                          Prop("byButton", "String", EnableIfProperty("go", "")) +
                          Prop("byNode", "String", EnableIfProperty("N", "")) +
                          Prop("byNobody", "String", EnableIfProperty("nobody", ""))));
  for (const char* id : {"byText", "byButton", "byNode", "byNobody"}) {
    EXPECT_TRUE(Disabled(*set, id)) << id;  // kept the disabled start of an enableIf entry
  }
}

// ---- Event arguments and trace lines ----

TEST_F(PropagationTest, EachStringEventCarriesItsOwnFreshBlock) {
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("speed", "Numeric", Default("1"))));
  RefPtr<hyIStringEvent> event;
  ASSERT_EQ(set->GetPropertyValueChangedEvent(event.Receive()), NS_OK);
  struct Seen {
    std::string text;
    std::size_t size;
    long outstanding;
  };
  std::vector<Seen> seen;
  auto listener = RefPtr<StringListener>::Adopt(new StringListener([&](const char* block) {
    seen.push_back({block != nullptr ? block : "<null>", QM_HY_NS_BlockSize(block),
                    QM_HY_NS_OutstandingAllocations()});
  }));
  ASSERT_EQ(event->Subscribe(listener.get()), NS_OK);
  const long before = QM_HY_NS_OutstandingAllocations();

  ASSERT_EQ(SetInt(*set, "speed", 2), NS_OK);
  ASSERT_EQ(SetInt(*set, "speed", 3), NS_OK);
  {
    TestSupport::FailAllocations fail(1);
    ASSERT_EQ(SetInt(*set, "speed", 4), NS_OK);
  }
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(seen[i].text, "speed");
    EXPECT_EQ(seen[i].size, 6u);                 // "speed" and its NUL
    EXPECT_EQ(seen[i].outstanding, before + 1);  // this event's block alone
  }
  EXPECT_EQ(seen[2].text, "<null>");                     // a failed copy raises the event with null
  EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), before);  // the event freed each block
  EXPECT_EQ(IntValue(*set, "speed"), 4);
  event->Unsubscribe(listener.get());
}

TEST_F(PropagationTest, TraceClassNamesReadAsTheReferencePlatformWritesThem) {
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("flag", "Boolean", Default("0"))));
  const Orvane::PropertyOwner& owner = *set;
  const Property& flag = *Get(*set, "flag");
  // One after the other in one process: each name is that of the type given.
  const struct {
    const std::type_info& type;
    const char* name;
  } cases[] = {
      {typeid(owner), "class Orvane::Varelle"},  // the object's own class, not the static one
      {typeid(flag), "class Orvane::BooleanProperty"},
      {typeid(std::runtime_error), "class std::runtime_error"},
      {typeid(Orvane::TraceChannel), "enum Orvane::TraceChannel"},
      {typeid(int), "int"},
      {typeid(owner), "class Orvane::Varelle"},
  };
  for (const auto& c : cases) EXPECT_EQ(Orvane::RuntimeClassName(c.type), c.name);
}

TEST_F(PropagationTest, OneChangeWritesFourTraceLinesAroundItsTwoEvents) {
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("speed", "Numeric", Default("1")) +
                                            Prop("src", "Boolean", Default("0")) +
                                            Prop("tgt", "String", EnableIfProperty("src", "1"))));
  TestSupport::TraceCapture capture;
  ASSERT_EQ(SetInt(*set, "speed", 2), NS_OK);
  EXPECT_EQ(EventTraceLines(capture),
            (Strings{"2:class Orvane::Varelle::OnPropertyChanged()",
                     "3:class Orvane::Varelle::OnPropertyChanged()",
                     "2:class Orvane::Varelle::OnPropertyValueChanged()",
                     "3:class Orvane::Varelle::OnPropertyValueChanged()"}));

  // Each phase-3 line follows its event's listeners.
  EventRecorder events(*set);
  events.hook = [&](const std::string&) {
    events.log.push_back("lines:" + std::to_string(EventTraceLines(capture).size()));
  };
  ASSERT_EQ(SetInt(*set, "src", 1), NS_OK);
  EXPECT_EQ(events.log,
            (Strings{"changed:src", "lines:5", "value:src", "lines:7", "disable:tgt", "lines:9"}));
  EXPECT_EQ(EventTraceLines(capture).size(), 10u);
}

// ---- Listeners that call back in ----

TEST_F(PropagationTest, AListenerMayReadAndChangeTheSetAndItsNestedChangesComeFirst) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("a", "Numeric", Default("1")) + Prop("b", "String", Default("x")) +
                          Prop("c", "String", Default("c") + DisableIfProperty("a", "2")) +
                          Prop("d", "String", Default("d") + EnableIfProperty("b", "y"))));
  EventRecorder events(*set);
  PRInt32 seenValue = 0;
  std::string seenText;
  events.hook = [&](const std::string& entry) {
    if (entry == "value:a") {
      // Reading through the host interfaces, on the same thread, inside the writer frame.
      hyIProperty* p = nullptr;
      ASSERT_EQ(set->GetProperty("a", &p), NS_OK);
      RefPtr<hyINumericProperty> a = Orvane::QueryTo<hyINumericProperty>(p);
      p->Release();
      ASSERT_EQ(a->GetValue(&seenValue), NS_OK);
      RefPtr<hyIStringEvent> again;
      ASSERT_EQ(set->GetPropertyValueChangedEvent(again.Receive()), NS_OK);
      ASSERT_EQ(SetText(*set, "b", "y"), NS_OK);
      events.log.push_back("nested done");
    }
    if (entry == "disable:c") {
      TestSupport::HostString b;
      ASSERT_EQ(As<Orvane::StringProperty>(*set, "b")->GetValue(b.Out()), NS_OK);
      seenText = b.str();
    }
  };
  ASSERT_EQ(SetInt(*set, "a", 2), NS_OK);
  events.log.push_back("outer done");

  EXPECT_EQ(seenValue, 2);
  EXPECT_EQ(seenText, "y");
  EXPECT_EQ(events.log, (Strings{"changed:a", "value:a", "changed:b", "value:b", "disable:d",
                                 "nested done", "disable:c", "outer done"}));
  EXPECT_FALSE(Orvane::ComponentLock::HeldByCurrentThread());
}

// ---- A listener that puts a rule source back ----

// Every active rule's target stands as the rule wants it for its source's value now (each
// target of these fixtures carries one rule).
void ExpectTargetsAgreeWithTheirSources(Varelle& set) {
  for (const Orvane::PropertyRule& rule : set.Rules().PropertyRules()) {
    if (!rule.active) continue;
    RefPtr<Property> source = Get(set, rule.sourceId);
    std::string text;
    ASSERT_TRUE(Orvane::VisitValue(source.get(), [&](auto& p) { text = p.ValueText(); }));
    const bool wantDisabled = rule.disables == (rule.value == text);
    EXPECT_EQ(Disabled(set, rule.targetId), wantDisabled)
        << rule.targetId << " with " << rule.sourceId << " at " << text;
  }
}

struct PutBackCase {
  const char* name;
  std::string entries;
  std::vector<std::pair<std::string, PRInt32>> before;  // the host's changes before listening
  std::pair<std::string, PRInt32> change;                // the host's change under test
  std::string heard;                                     // the event the listener answers
  std::pair<std::string, PRInt32> putBack;  // what it sets the first time it hears it
  Strings events;
};

void PrintTo(const PutBackCase& c, std::ostream* out) { *out << c.name; }

class PutBack : public PropagationTest, public ::testing::WithParamInterface<PutBackCase> {};

TEST_P(PutBack, TheSourcesRulesRunAgainWithTheValueItEndsWith) {
  const PutBackCase& c = GetParam();
  RefPtr<Varelle> set = Build(WriteDatabase(c.entries));
  for (const auto& [id, value] : c.before) ASSERT_EQ(SetInt(*set, id, value), NS_OK);
  EventRecorder events(*set);
  bool done = false;
  events.hook = [&](const std::string& entry) {
    if (entry != c.heard || done) return;
    done = true;
    EXPECT_EQ(SetInt(*set, c.putBack.first, c.putBack.second), NS_OK);
  };

  ASSERT_EQ(SetInt(*set, c.change.first, c.change.second), NS_OK);
  ASSERT_TRUE(done);
  EXPECT_EQ(IntValue(*set, c.putBack.first), c.putBack.second);
  ExpectTargetsAgreeWithTheirSources(*set);
  // The running pass ends with the value it began with; the next one follows it.
  EXPECT_EQ(events.log, c.events);
}

// a enables b, a resetting Boolean, and b is the source of the two targets.
const std::string kResetChain =
    Prop("a", "Boolean", Default("1")) +
    Prop("b", "Boolean", Default("0") + EnableIfProperty("a", "1")) +
    Prop("t_en", "String", Default("e") + EnableIfProperty("b", "1")) +
    Prop("t_dis", "String", Default("d") + DisableIfProperty("b", "1"));

INSTANTIATE_TEST_SUITE_P(
    Cases, PutBack,
    ::testing::Values(
        PutBackCase{"numericSource",
                    Prop("src_n", "Numeric", Default("0")) +
                        Prop("t_en", "String", Default("e") + EnableIfProperty("src_n", "5")) +
                        Prop("t_dis", "String", Default("d") + DisableIfProperty("src_n", "5")),
                    {},
                    {"src_n", 5},
                    "disable:t_en",
                    {"src_n", 0},
                    {"changed:src_n", "value:src_n", "disable:t_en", "changed:src_n",
                     "value:src_n", "disable:t_dis", "disable:t_en", "disable:t_dis"}},
        // a turns 0: b resets to 0, which disables t_en, whose listener turns a back to 1.
        PutBackCase{"headOfAResetChain",
                    kResetChain,
                    {{"b", 1}},
                    {"a", 0},
                    "disable:t_en",
                    {"a", 1},
                    {"changed:a", "value:a", "changed:b", "value:b", "disable:t_en", "changed:a",
                     "value:a", "disable:t_dis", "disable:b", "disable:b"}},
        // The same, but the listener turns b, the reset link, back to 1 before its disable.
        PutBackCase{"linkOfAResetChain",
                    kResetChain,
                    {{"b", 1}},
                    {"a", 0},
                    "disable:t_en",
                    {"b", 1},
                    {"changed:a", "value:a", "changed:b", "value:b", "disable:t_en", "changed:b",
                     "value:b", "disable:t_dis", "disable:t_en", "disable:t_dis", "disable:b"}},
        // src_n's last run, at 0, changed nothing, and nothing rules read has changed yet when
        // r's reset reports its value and the listener puts src_n back to 0: that change is not
        // taken for a run that would change nothing.
        PutBackCase{"beforeAnythingChanged",
                    Prop("src_n", "Numeric", Default("0")) +
                        Prop("r", "Boolean", Default("0") + DisableIfProperty("src_n", "5")),
                    {{"r", 1}},
                    {"src_n", 5},
                    "value:r",
                    {"src_n", 0},
                    {"changed:src_n", "value:src_n", "changed:r", "value:r", "changed:src_n",
                     "value:src_n", "disable:r", "disable:r"}}),
    TestSupport::ByName());

TEST_F(PropagationTest, TwoListenersThatFlipEachOtherStopAtTheBound) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("src_n", "Numeric", Default("0")) +
                          Prop("t_en", "String", Default("e") + EnableIfProperty("src_n", "5")) +
                          Prop("t_dis", "String", Default("d") + DisableIfProperty("src_n", "5"))));
  RefPtr<hyIStringEvent> event;
  ASSERT_EQ(set->GetDisableStatusChangedEvent(event.Receive()), NS_OK);
  // One puts the source to 0 whenever t_en turns enabled, the other to 5 whenever it turns
  // disabled: each run of the source's rules makes the other listener change it again.
  auto flipper = [&](bool whenEnabled, PRInt32 value) {
    return RefPtr<StringListener>::Adopt(
        new StringListener([&set, whenEnabled, value](const char* id) {
          if (id == nullptr || std::strcmp(id, "t_en") != 0) return;
          if (Disabled(*set, "t_en") != whenEnabled) {
            EXPECT_EQ(SetInt(*set, "src_n", value), NS_OK);
          }
        }));
  };
  RefPtr<StringListener> toZero = flipper(true, 0);
  RefPtr<StringListener> toFive = flipper(false, 5);
  // The first run and then as many runs again as the bound allows, each switching t_en; the
  // bound holds for one change, so the second round gets as many.
  const std::size_t runs = Orvane::RuleEngine::kMaxRunsAgain + 1;
  const PRInt32 lastRun = runs % 2 == 1 ? 5 : 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(event->Subscribe(toZero.get()), NS_OK);
    ASSERT_EQ(event->Subscribe(toFive.get()), NS_OK);
    EventRecorder events(*set);
    ::testing::internal::CaptureStderr();
    const nsresult result = SetInt(*set, "src_n", 5);
    const std::string said = ::testing::internal::GetCapturedStderr();

    // The host's value was stored; the listeners' loop is cut short and said so once, naming
    // the source.
    EXPECT_EQ(result, NS_OK);
    EXPECT_NE(said.find("\"src_n\""), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "disable:t_en"),
              static_cast<std::ptrdiff_t>(runs));
    // The targets stand as the last completed run left them, for the value before the last
    // flip.
    EXPECT_EQ(IntValue(*set, "src_n"), lastRun == 5 ? 0 : 5);
    EXPECT_EQ(Disabled(*set, "t_en"), lastRun != 5);
    EXPECT_EQ(Disabled(*set, "t_dis"), lastRun == 5);

    // With the listeners gone, the next change brings everything in line, without a word.
    event->Unsubscribe(toZero.get());
    event->Unsubscribe(toFive.get());
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(SetInt(*set, "src_n", 7), NS_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ExpectTargetsAgreeWithTheirSources(*set);
  }
}

// ---- Rule cycles ----

TEST_F(PropagationTest, ARuleCycleThroughValueResetsEnds) {
  // a disables b and b disables a, each resetting the other on the way.
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("b", "Boolean", Default("0") + DisableIfProperty("a", "1")) +
                          Prop("a", "Boolean", Default("0") + DisableIfProperty("b", "0"))));
  // After construction b, at its default 0, has disabled a.
  ASSERT_TRUE(Disabled(*set, "a"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Get(*set, "a")->SetDisabled(0), NS_OK);
    ASSERT_EQ(Get(*set, "b")->SetDisabled(0), NS_OK);
    ASSERT_EQ(SetInt(*set, "b", 1), NS_OK);
    EventRecorder events(*set);

    // a=1: a's rules disable b, whose reset to 0 runs b's rules, which disable a, whose reset
    // would run a's rules again while they are still running: that is where it stops. The
    // second round shows that a's rules run again once their evaluation is over.
    ASSERT_EQ(SetInt(*set, "a", 1), NS_OK);
    EXPECT_EQ(events.log, (Strings{"changed:a", "value:a", "changed:b", "value:b", "changed:a",
                                   "value:a", "disable:a", "disable:b"}));
    EXPECT_EQ(IntValue(*set, "a"), 0);
    EXPECT_EQ(IntValue(*set, "b"), 0);
    EXPECT_TRUE(Disabled(*set, "a"));
    EXPECT_TRUE(Disabled(*set, "b"));
  }
}

TEST_F(PropagationTest, ARuleOnItsOwnSourceEnds) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("self", "Boolean", Default("0") + DisableIfProperty("self", "1"))));
  EventRecorder events(*set);
  ASSERT_EQ(SetInt(*set, "self", 1), NS_OK);
  EXPECT_EQ(events.log,
            (Strings{"changed:self", "value:self", "changed:self", "value:self", "disable:self"}));
  EXPECT_EQ(IntValue(*set, "self"), 0);
  EXPECT_TRUE(Disabled(*set, "self"));
}

TEST_F(PropagationTest, ALongChainOfResetsRunsToItsEnd) {
  // Each link disables the next when it turns 1, and every reset turns the next link's source
  // value from 1 to 0: a chain as deep as the database is long.
  constexpr int kLinks = 400;
  std::string entries;
  for (int i = 0; i < kLinks; ++i) {
    const std::string rule = i == 0 ? "" : DisableIfProperty("l" + std::to_string(i - 1), "0");
    entries += Prop("l" + std::to_string(i), "Boolean", Default("0") + rule);
  }
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  for (int i = 0; i < kLinks; ++i) {
    const std::string id = "l" + std::to_string(i);
    ASSERT_EQ(Get(*set, id)->SetDisabled(0), NS_OK);
  }
  for (int i = kLinks - 1; i >= 0; --i) ASSERT_EQ(SetInt(*set, "l" + std::to_string(i), 1), NS_OK);
  ASSERT_EQ(SetInt(*set, "l0", 0), NS_OK);
  for (int i = 1; i < kLinks; ++i) {
    const std::string id = "l" + std::to_string(i);
    EXPECT_TRUE(Disabled(*set, id)) << id;
    EXPECT_EQ(IntValue(*set, id), 0) << id;
  }
}

}  // namespace
}  // namespace SetTests
