// The value classes: the change step, bounds, defaults, rule sources, the Boolean's reset on
// disable, and the list, text and button readers.
#include "ModelFixture.h"
#include "support/KeptTexts.h"
#include "support/TestNames.h"

#include <climits>
#include <functional>

namespace ModelTests {
namespace {

using namespace Orvane;
using TestSupport::HostString;

// ---- ApplyValue: unchanged values, marks and no-default properties ----

enum class Kind { Boolean, Numeric, String };

// One row sets the state before a single ApplyValue call and the state expected after it, and the
// same row runs against each of the three kinds.
struct ApplyCase {
  const char* name;
  bool noDefault;
  bool explicitBefore;
  PRInt32 newValue;  // the property starts at 0; strings use the decimal text
  bool mark;
  bool explicitAfter;
  // Covers the stored value and the log together: a row that changes expects both notifications,
  // and any other row expects the old 0 and an empty log.
  bool changes;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

// One value property of each kind behind the same integer-valued operations.
struct Subject {
  // A plain pointer, captured by both functions as well, so a Subject must not be used after its
  // property is gone.
  Property* property;
  std::function<nsresult(PRInt32, bool)> apply;
  std::function<std::string()> value;
};

// Each kind starts at zero with a default of zero, which lets one table of integers serve all
// three.
Subject Make(TestOwner& owner, Kind kind, PRUint32 flags) {
  switch (kind) {
    case Kind::Boolean: {
      auto* p = owner.Add(new BooleanProperty("p", "P", "", 0, true, flags, &owner));
      return {p, [p](PRInt32 v, bool m) { return p->ApplyValue(v, m); },
              [p] { return p->ValueText(); }};
    }
    case Kind::Numeric: {
      auto* p = owner.Add(new NumericProperty("p", "P", "", 0, flags, &owner));
      return {p, [p](PRInt32 v, bool m) { return p->ApplyValue(v, m); },
              [p] { return p->ValueText(); }};
    }
    case Kind::String:
    default: {
      auto* p = owner.Add(new StringProperty("p", "P", "", "0", flags, &owner));
      // The number becomes its decimal text, so 1 is applied as "1" and compared with the starting
      // "0" as a string.
      return {p, [p](PRInt32 v, bool m) { return p->ApplyValue(std::to_string(v), m); },
              [p] { return p->ValueText(); }};
    }
  }
}

// Gives the first half of each generated test name, so two kinds must not share a text here.
std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::Boolean:
      return "Boolean";
    case Kind::Numeric:
      return "Numeric";
    case Kind::String:
    default:
      return "String";
  }
}

void PrintTo(Kind kind, std::ostream* out) { *out << KindName(kind); }

// Combine pairs 3 kinds with 8 rows, which makes 24 tests.
class ApplyValueRules : public ModelTest,
                        public ::testing::WithParamInterface<std::tuple<Kind, ApplyCase>> {};

TEST_P(ApplyValueRules, RecordExplicitSetAndNotifyOnlyRealChanges) {
  const Kind kind = std::get<0>(GetParam());
  const ApplyCase& c = std::get<1>(GetParam());
  // Flag 8 makes a property without a default; 4 | 8 is the 12 that a later test passes directly.
  Subject s = Make(owner, kind, c.noDefault ? 4 | 8 : 4);
  // The log is not cleared afterwards, so the check of the whole log below also requires that
  // building the property and setting this flag notify nobody.
  s.property->SetExplicitlySet(c.explicitBefore);

  EXPECT_EQ(s.apply(c.newValue, c.mark), NS_OK);
  EXPECT_EQ(s.property->IsExplicitlySet(), c.explicitAfter);
  EXPECT_EQ(s.value(), std::to_string(c.changes ? c.newValue : 0));
  // The order counts: the property-changed entry comes before the value-changed one.
  EXPECT_EQ(owner.log, (c.changes ? Strings{"changed:p", "value:p"} : Strings{}));
}

// A real change copies the mark into the explicit flag, so an unmarked change clears a flag that
// was set. An unchanged value leaves the flag alone, except on a property without a default, where
// a marked call sets it; an unmarked call does not clear it. StoresTwoUnchanged shows that the
// Boolean keeps 2 as 2 rather than folding it to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyValueRules,
    ::testing::Combine(
        ::testing::Values(Kind::Boolean, Kind::Numeric, Kind::String),
        ::testing::Values(
            ApplyCase{"ChangeMarked", false, false, 1, true, true, true},
            ApplyCase{"ChangeUnmarkedClearsExplicit", false, true, 1, false, false, true},
            ApplyCase{"StoresTwoUnchanged", false, false, 2, true, true, true},
            ApplyCase{"SameValueLeavesExplicitClear", false, false, 0, true, false, false},
            ApplyCase{"SameValueLeavesExplicitSet", false, true, 0, false, true, false},
            ApplyCase{"NoDefaultSameValueMarkedSets", true, false, 0, true, true, false},
            ApplyCase{"NoDefaultSameValueUnmarkedKeeps", true, false, 0, false, false, false},
            ApplyCase{"NoDefaultSameValueOnlyGrows", true, true, 0, false, true, false})),
    TestSupport::NamedBy([](const std::tuple<Kind, ApplyCase>& param) {
      // Gives names such as "Boolean_ChangeMarked"; the kind is needed because every row name
      // occurs once per kind.
      return KindName(std::get<0>(param)) + "_" + std::get<1>(param).name;
    }));

// Flags 5 add the disabled bit 1 to 4, so the group and the Boolean are disabled by their own
// flag, while the numeric with 4 is disabled only through the group.
TEST_F(ModelTest, OwnDisabledFlagIgnoresChangesButAnAncestorDoesNot) {
  owner.Add(new Group("g", "G", "", {"b", "n"}, 5, &owner));
  auto* b = owner.Add(new BooleanProperty("b", "B", "g", 0, true, 5, &owner));
  auto* n = owner.Add(new NumericProperty("n", "N", "g", 3, 4, &owner));

  // A caller cannot tell from the result that the change was dropped: the call succeeds, yet
  // value, explicit flag and log stay as they were.
  EXPECT_EQ(b->SetValue(1), NS_OK);
  EXPECT_EQ(b->Value(), 0);
  EXPECT_FALSE(b->IsExplicitlySet());
  EXPECT_TRUE(owner.log.empty());
  b->SetDisabled(0);
  // The ignored 1 was not kept for later, so enabling the property does not bring it up; it has to
  // be set again.
  EXPECT_EQ(b->Value(), 0);
  EXPECT_EQ(b->SetValue(1), NS_OK);
  EXPECT_EQ(b->Value(), 1);

  // The enclosing group is disabled, the numeric's own flag is not.
  ASSERT_TRUE(n->IsDisabled());
  // SetValue looks at the property's own flag alone, so IsDisabled being true does not mean that a
  // change will be ignored.
  EXPECT_EQ(n->SetValue(7), NS_OK);
  EXPECT_EQ(n->Value(), 7);
}

// "Value" against "Value" counts as unchanged and logs nothing, while "VALUE" differs in case
// alone and is stored and notified as a real change.
TEST_F(ModelTest, StringComparisonIsByBytes) {
  auto* s = owner.Add(new StringProperty("s", "S", "", "Value", 4, &owner));
  EXPECT_EQ(s->SetValue("Value"), NS_OK);
  EXPECT_TRUE(owner.log.empty());
  EXPECT_EQ(s->SetValue("VALUE"), NS_OK);
  EXPECT_EQ(s->Value(), "VALUE");
  EXPECT_EQ(owner.log, (Strings{"changed:s", "value:s"}));
  // An empty string is an ordinary value: it is accepted, and the getter succeeds with empty text
  // instead of failing.
  EXPECT_EQ(s->SetValue(""), NS_OK);
  HostString text;
  EXPECT_EQ(s->GetValue(text.Out()), NS_OK);
  EXPECT_EQ(text.str(), "");
}

// ---- Numeric bounds ----

struct ClampCase {
  const char* name;
  // start is what both the value and the default must be once the constructor has fitted initial
  // into the bounds.
  PRInt32 lower, upper, initial, start;
};

void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.name; }

class NumericClamping : public ModelTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(NumericClamping, InitialValueAndDefaultAreClamped) {
  const ClampCase& c = GetParam();
  // The constructor corrects an initial value outside the bounds, whereas SetValue rejects one;
  // NumericBounds covers that side.
  auto* n = owner.Add(new NumericProperty("n", "N", "", c.initial, c.lower, c.upper, 4, &owner));
  EXPECT_EQ(n->Value(), c.start);
  EXPECT_EQ(n->DefaultValue(), c.start);
  PRInt32 v = 0;
  EXPECT_EQ(n->GetLower(&v), NS_OK);
  // The bounds come back exactly as given, even when lower is above upper; they are neither
  // swapped nor adjusted.
  EXPECT_EQ(v, c.lower);
  EXPECT_EQ(n->GetUpper(&v), NS_OK);
  EXPECT_EQ(v, c.upper);
  // Starts at the opposite of the expected answer, so a getter that wrote nothing would be
  // noticed.
  PRBool hasBounds = 0;
  EXPECT_EQ(n->GetHasBounds(&hasBounds), NS_OK);
  EXPECT_EQ(hasBounds, 1);
}

// For LowerAboveUpper the bounds are 10 and 0 and the initial value is 5: 5 is above the upper
// bound and becomes 0, and it is not then raised to the lower bound 10. Checking the lower bound
// first would give a different result.
INSTANTIATE_TEST_SUITE_P(
    Bounds, NumericClamping,
    ::testing::Values(ClampCase{"AboveUpper", 0, 10, 20, 10},
                      ClampCase{"BelowLower", 0, 10, -5, 0}, ClampCase{"Inside", 0, 10, 5, 5},
                      ClampCase{"AtUpper", 0, 10, 10, 10},
                      ClampCase{"AboveNegativeUpper", -10, -1, 0, -1},
                      ClampCase{"WholeRange", INT_MIN, INT_MAX, INT_MIN, INT_MIN},
                      ClampCase{"LowerAboveUpper", 10, 0, 5, 0}),  // upper checked first
    TestSupport::ByName());

// Each row makes one SetValue call on a property that holds 5 within 0 to 10; both bounds belong
// to the allowed range.
struct BoundCase {
  const char* name;
  PRInt32 newValue;
  nsresult result;
  PRInt32 after;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class NumericBounds : public ModelTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(NumericBounds, SetValueOutsideFailsAndKeepsTheValue) {
  const BoundCase& c = GetParam();
  auto* n = owner.Add(new NumericProperty("n", "N", "", 5, 0, 10, 4, &owner));
  EXPECT_EQ(n->SetValue(c.newValue), c.result);
  EXPECT_EQ(n->Value(), c.after);
  // A rejected value must leave the explicit flag clear too, so a failed call has no effect that
  // can be observed.
  EXPECT_EQ(n->IsExplicitlySet(), c.result == NS_OK);
  // The two entries are the property-changed and the value-changed notification.
  EXPECT_EQ(owner.log.size(), c.result == NS_OK ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, NumericBounds,
                         ::testing::Values(BoundCase{"AboveUpper", 11, NS_ERROR_FAILURE, 5},
                                           BoundCase{"BelowLower", -1, NS_ERROR_FAILURE, 5},
                                           BoundCase{"IntMin", INT_MIN, NS_ERROR_FAILURE, 5},
                                           BoundCase{"IntMax", INT_MAX, NS_ERROR_FAILURE, 5},
                                           BoundCase{"AtUpper", 10, NS_OK, 10},
                                           BoundCase{"AtLower", 0, NS_OK, 0}),
                         TestSupport::ByName());

// Built without bounds, the property must take the extremes of the type as plain values, so
// neither can stand for a missing bound.
TEST_F(ModelTest, UnboundedNumericAcceptsAnyValueAndHasNoBounds) {
  auto* n = owner.Add(new NumericProperty("n", "N", "", 0, 4, &owner));
  for (PRInt32 v : {INT_MIN, INT_MAX, -1}) {
    EXPECT_EQ(n->SetValue(v), NS_OK);
    EXPECT_EQ(n->Value(), v);
  }
  // An arbitrary start value that shows the failing getters leave their out parameter untouched.
  PRInt32 out = 1234;
  EXPECT_EQ(n->GetLower(&out), NS_ERROR_FAILURE);
  EXPECT_EQ(n->GetUpper(&out), NS_ERROR_FAILURE);
  EXPECT_EQ(out, 1234);
  // Neither 0 nor 1, so the 0 read below must have been written by the call.
  PRBool hasBounds = -1;
  EXPECT_EQ(n->GetHasBounds(&hasBounds), NS_OK);
  EXPECT_EQ(hasBounds, 0);
}

// The comparison with the current value comes before the bounds check. With bounds 0 to 10 and a
// current value of 20, setting 20 succeeds as unchanged, while 15 differs from it, is checked and
// fails. Swapping the two checks would make the first call fail.
TEST_F(ModelTest, ValueEqualToAnOutOfBoundsCurrentValueIsAccepted) {
  auto* n = owner.Add(new NumericProperty("n", "N", "", 5, 0, 10, 12, &owner));  // no default
  n->SetDefaultValue(20);  // defaults are not checked against the bounds
  ASSERT_EQ(n->Value(), 20);
  // Drops the notification that the following value caused, so the last check sees the two
  // SetValue calls alone.
  owner.log.clear();
  EXPECT_EQ(n->SetValue(20), NS_OK);
  // Without a default, a marked call with the same value still sets the explicit flag, and does so
  // without a notification.
  EXPECT_TRUE(n->IsExplicitlySet());
  EXPECT_EQ(n->SetValue(15), NS_ERROR_FAILURE);
  EXPECT_EQ(n->Value(), 20);
  EXPECT_TRUE(owner.log.empty());
}

// ---- SetDefaultValue ----

struct DefaultCase {
  const char* name;
  bool explicitlySet;
  PRUint32 flags;
  // True when the current value is expected to move together with the default.
  bool valueFollows;
};

void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.name; }

class DefaultValues : public ModelTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultValues, ValueFollowsOnlyWhenNotExplicitlySet) {
  const DefaultCase& c = GetParam();
  auto* n = owner.Add(new NumericProperty("n", "N", "", 3, 0, 5, c.flags, &owner));
  auto* s = owner.Add(new StringProperty("s", "S", "", "old", c.flags, &owner));
  // Being rule sources, both would leave a "rules:" entry if a new default evaluated the rules.
  // Marking them logs entries of its own, which is why the log is cleared before the calls under
  // test.
  n->MarkRuleSource();
  s->MarkRuleSource();
  n->SetExplicitlySet(c.explicitlySet);
  s->SetExplicitlySet(c.explicitlySet);
  owner.log.clear();

  n->SetDefaultValue(9);  // outside the bounds: not checked
  s->SetDefaultValue("new");

  EXPECT_EQ(n->DefaultValue(), 9);
  EXPECT_EQ(s->DefaultValue(), "new");
  // With the explicit flag set, the default becomes 9 and the value stays 3; without it both
  // become 9, although the upper bound is 5.
  EXPECT_EQ(n->Value(), c.valueFollows ? 9 : 3);
  EXPECT_EQ(s->Value(), c.valueFollows ? "new" : "old");
  EXPECT_EQ(n->IsExplicitlySet(), c.explicitlySet);
  // Only the property-changed notification: no value-changed one, no rule evaluation.
  EXPECT_EQ(owner.log, (c.valueFollows ? Strings{"changed:n", "changed:s"} : Strings{}));
}

// Flags 5 disable the property itself. Unlike SetValue, a new default still reaches the value of
// such a property.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultValues,
                         ::testing::Values(DefaultCase{"NotExplicit", false, 4, true},
                                           DefaultCase{"Explicit", true, 4, false},
                                           DefaultCase{"NotExplicitDisabled", false, 5, true},
                                           DefaultCase{"ExplicitDisabled", true, 5, false}),
                         TestSupport::ByName());

// ---- Rule sources ----

TEST_F(ModelTest, MarkRuleSourceEvaluatesOnceWithTheClassNotifySwitch) {
  auto* b = owner.Add(new BooleanProperty("b", "B", "", 2, false, 4, &owner));
  auto* n = owner.Add(new NumericProperty("n", "N", "", -42, 4, &owner));
  auto* s = owner.Add(new StringProperty("s", "S", "", "Abc", 4, &owner));
  auto* sl = owner.Add(new StringListProperty("sl", "SL", "", "x", {"x"}, 4, &owner));
  auto* cl = owner.Add(new ChoiceListProperty("cl", "CL", "", "", {}, 4, &owner));

  ASSERT_EQ(b->SetValue(0), NS_OK);  // not yet a rule source: no evaluation
  // Both calls are real changes; the second returns the value to 2, which is what the evaluation
  // below must report.
  ASSERT_EQ(b->SetValue(2), NS_OK);
  owner.log.clear();

  b->MarkRuleSource();
  n->MarkRuleSource();
  s->MarkRuleSource();
  sl->MarkRuleSource();
  cl->MarkRuleSource();
  EXPECT_TRUE(b->IsRuleSource());
  EXPECT_TRUE(cl->IsRuleSource());
  // One entry per call, in the order of the calls; an empty value is reported too, as "cl=" with
  // nothing after it.
  EXPECT_EQ(owner.log, (Strings{"rules:b=2,notify", "rules:n=-42,quiet", "rules:s=Abc,quiet",
                                "rules:sl=x,quiet", "rules:cl=,quiet"}));
}

// A later change evaluates with notifications on for all three classes, including the numeric and
// the string, whose evaluation on marking was quiet.
TEST_F(ModelTest, ChangesOfARuleSourceReachTheRuleEngineAfterTheNotifications) {
  auto* b = owner.Add(new BooleanProperty("b", "B", "", 0, false, 4, &owner));
  auto* n = owner.Add(new NumericProperty("n", "N", "", 0, 4, &owner));
  auto* s = owner.Add(new StringProperty("s", "S", "", "", 4, &owner));
  b->MarkRuleSource();
  n->MarkRuleSource();
  s->MarkRuleSource();
  owner.log.clear();

  ASSERT_EQ(b->SetValue(2), NS_OK);
  ASSERT_EQ(n->SetValue(INT_MIN), NS_OK);
  // An unmarked change still notifies and evaluates the rules; the mark affects the explicit flag
  // alone.
  ASSERT_EQ(s->SetValueMarked("On", false), NS_OK);
  ASSERT_EQ(s->SetValue("On"), NS_OK);  // unchanged: nothing
  EXPECT_EQ(owner.log, (Strings{"changed:b", "value:b", "rules:b=2,notify",  //
                                "changed:n", "value:n", "rules:n=-2147483648,notify",
                                "changed:s", "value:s", "rules:s=On,notify"}));
  // The unmarked call left the flag clear, and the repeated "On" was unchanged on a property that
  // has a default, so it did not set it either.
  EXPECT_FALSE(s->IsExplicitlySet());
}

// ---- The Boolean's reset on disable ----

struct ResetCase {
  const char* name;
  bool resetOnDisable;
  bool ruleSource;
  // Separates the step from enabled to disabled, which resets, from disabling a property that is
  // disabled already, which does not.
  bool alreadyDisabled;
  bool disable;
  // Switches the "disable:" entry alone; the notifications of the reset itself are sent either
  // way.
  bool notify;
  PRInt32 valueAfter;  // the value is 1, the default 0, before the call
  Strings log;
  bool explicitAfter;
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class BooleanReset : public ModelTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(BooleanReset, ReturnsToTheDefaultBeforeTheDisableNotification) {
  const ResetCase& c = GetParam();
  auto* b = owner.Add(new BooleanProperty("b", "B", "", 0, c.resetOnDisable, 4, &owner));
  // Unmarked, so the explicit flag is still clear and a set flag at the end can only come from the
  // reset.
  ASSERT_EQ(b->ApplyValue(1, false), NS_OK);
  if (c.ruleSource) b->MarkRuleSource();
  // SetDisabled does not reset the value, unlike SetDisabledState: the KeepsWhenAlreadyDisabled
  // row still finds 1 afterwards.
  if (c.alreadyDisabled) b->SetDisabled(1);
  owner.log.clear();

  b->SetDisabledState(c.disable, c.notify);

  EXPECT_EQ(b->Value(), c.valueAfter);
  EXPECT_EQ(b->OwnDisabled(), c.disable);
  EXPECT_EQ(owner.log, c.log);
  EXPECT_EQ(b->IsExplicitlySet(), c.explicitAfter);
}

// In the Resets row the value goes from 1 to the default 0 and ends explicitly set, because the
// reset counts as a marked change. A rule source is evaluated with the 0 before "disable:b" is
// logged. EnablingKeeps shows that enabling also logs "disable:b", so that entry reports a call in
// either direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, BooleanReset,
    ::testing::Values(
        ResetCase{"Resets", true, false, false, true, true, 0,
                  {"changed:b", "value:b", "disable:b"}, true},
        ResetCase{"ResetsAndEvaluatesRules", true, true, false, true, true, 0,
                  {"changed:b", "value:b", "rules:b=0,notify", "disable:b"}, true},
        ResetCase{"ResetsWithoutDisableNotification", true, false, false, true, false, 0,
                  {"changed:b", "value:b"}, true},
        ResetCase{"KeepsWithoutReset", false, false, false, true, true, 1, {"disable:b"}, false},
        ResetCase{"KeepsWhenAlreadyDisabled", true, false, true, true, true, 1, {"disable:b"},
                  false},
        ResetCase{"EnablingKeeps", true, false, true, false, true, 1, {"disable:b"}, false}),
    TestSupport::ByName());

TEST_F(ModelTest, OtherClassesKeepTheirValueWhenTheRulesDisableThem) {
  auto* n = owner.Add(new NumericProperty("n", "N", "", 3, 4, &owner));
  auto* t = owner.Add(new TextProperty("t", "T", "", 4, &owner));
  // Moves the value off its default of 3; otherwise a reset could not be told from a kept value.
  ASSERT_EQ(n->SetValue(4), NS_OK);
  owner.log.clear();
  n->SetDisabledState(true, true);
  // Called with notify off, so the property is disabled without an entry and the log holds the
  // numeric's alone.
  t->SetDisabledState(true, false);
  EXPECT_EQ(n->Value(), 4);
  EXPECT_TRUE(n->OwnDisabled());
  EXPECT_TRUE(t->OwnDisabled());
  EXPECT_EQ(owner.log, (Strings{"disable:n"}));
}

// ---- Lists, text and button ----

TEST_F(ModelTest, ListValuesAreReportedInOrderAndNeverEnforced) {
  // The starting value "none" is not in the list either, so neither the constructor nor SetValue
  // checks a value against the entries.
  auto* c = owner.Add(new ChoiceListProperty("c", "C", "", "none", {"low", "high"}, 4, &owner));
  PRInt32 count = -1;
  EXPECT_EQ(c->GetValueCount(&count), NS_OK);
  EXPECT_EQ(count, 2);
  HostString entry;
  EXPECT_EQ(c->GetValueAt(0, entry.Out()), NS_OK);
  EXPECT_EQ(entry.str(), "low");
  EXPECT_EQ(c->GetValueAt(1, entry.Out()), NS_OK);
  EXPECT_EQ(entry.str(), "high");
  EXPECT_EQ(TestSupport::Texts(c->Values()), (Strings{"low", "high"}));
  EXPECT_EQ(c->Value(), "none");
  EXPECT_EQ(c->SetValue("elsewhere"), NS_OK);
  EXPECT_EQ(c->Value(), "elsewhere");
}

TEST_F(ModelTest, GetValueAtOutsideTheListFailsAndLeavesTheOutParameter) {
  auto* full = owner.Add(new StringListProperty("f", "F", "", "", {"a", "b"}, 4, &owner));
  auto* empty = owner.Add(new StringListProperty("e", "E", "", "", {}, 4, &owner));
  // Only its address matters: an out pointer that still equals it has not been assigned.
  char sentinel = 0;
  // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end; a negative
  // index must fail as well.
  for (PRInt32 index : {-1, 2, INT_MIN, INT_MAX}) {
    char* out = &sentinel;
    EXPECT_EQ(full->GetValueAt(index, &out), NS_ERROR_FAILURE) << index;
    EXPECT_EQ(out, &sentinel);
  }
  PRInt32 count = -1;
  EXPECT_EQ(empty->GetValueCount(&count), NS_OK);
  EXPECT_EQ(count, 0);
  char* out = &sentinel;
  // Index 0 is already past the end of an empty list, and it fails in the same way.
  EXPECT_EQ(empty->GetValueAt(0, &out), NS_ERROR_FAILURE);
  EXPECT_EQ(out, &sentinel);
}

// The action can be read through the out parameter and through the direct accessor, and both must
// give the text passed to the constructor.
TEST_F(ModelTest, ButtonHandsOutItsAction) {
  auto* b = owner.Add(new Button("b", "B", "", "open:dialog", 4, &owner));
  HostString action;
  EXPECT_EQ(b->GetAction(action.Out()), NS_OK);
  EXPECT_EQ(action.str(), "open:dialog");
  EXPECT_EQ(b->Action(), "open:dialog");
}

}  // namespace
}  // namespace ModelTests
