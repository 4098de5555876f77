// Option rules: unique defaults (from the rule or from the device), enable-if and disable-if on
// option values, and the property rules they switch off for good.
#include <algorithm>
#include <climits>
#include <filesystem>

#include "SetFixture.h"
#include "persist/IntegerText.h"
#include "shell/Layout.h"
#include "support/TestNames.h"

namespace SetTests {
namespace {

class OptionRulesTest : public TestSupport::LeakCheckedTest {};

std::string UniqueDefault(const std::string& value, const std::string& conditions) {
  return "<uniqueDefault value=\"" + value + "\">" + conditions + "</uniqueDefault>";
}

std::string Option(const std::string& name, const std::string& expected) {
  return "<" + name + ">" + expected + "</" + name + ">";
}

// ---- When a record holds ----

struct HoldCase {
  const char* name;
  const char* optionValue;
  const char* expected;
  bool holds;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class RecordHolds : public OptionRulesTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(RecordHolds, WhenTheOptionValueEqualsTheExpectedTextIgnoringCase) {
  const HoldCase& c = GetParam();
  const std::string entries =
      Prop("enabled", "String", "<enableIf>" + Option("interface", c.expected) + "</enableIf>") +
      Prop("disabled", "String", "<disableIf>" + Option("interface", c.expected) + "</disableIf>") +
      Prop("n", "Numeric", Default("1") + UniqueDefault("7", Option("interface", c.expected)));
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ALL", {{"interface", c.optionValue}}});
  EXPECT_EQ(Disabled(*set, "enabled"), !c.holds);
  EXPECT_EQ(Disabled(*set, "disabled"), c.holds);
  EXPECT_EQ(IntValue(*set, "n"), c.holds ? 7 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordHolds,
                         ::testing::Values(HoldCase{"lowerGiven", "abc", "ABC", true},
                                           HoldCase{"upperGiven", "ABC", "abc", true},
                                           HoldCase{"mixed", "aBc", "AbC", true},
                                           HoldCase{"exact", "JTAG", "JTAG", true},
                                           HoldCase{"bothEmpty", "", "", true},
                                           HoldCase{"otherLetter", "abc", "abd", false},
                                           HoldCase{"trailingSpace", "abc ", "abc", false},
                                           HoldCase{"prefixOnly", "abc", "ab", false}),
                         TestSupport::ByName());

TEST_F(OptionRulesTest, AnAbsentOptionHoldsNothingAndTheTargetOptionIsTheSetsOwn) {
  const std::string forArvenq = "<target>ARVENQ</target>";
  const std::string entries =
      Prop("byInterface", "String",
           forArvenq + "<enableIf>" + Option("interface", "") + "</enableIf>") +
      Prop("byTarget", "String",
           forArvenq + "<enableIf>" + Option("target", "arvenq") + "</enableIf>") +
      Prop("n", "Numeric",
           forArvenq + Default("1") + UniqueDefault("FROM_DEVICE", Option("partnum", "x")));
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ARVENQ"});
  EXPECT_TRUE(Disabled(*set, "byInterface"));
  EXPECT_FALSE(Disabled(*set, "byTarget"));
  EXPECT_EQ(IntValue(*set, "n"), 1);  // FROM_DEVICE needs the option to be there
}

// ---- Unique defaults ----

TEST_F(OptionRulesTest, FromDeviceTakesTheOptionsValueAsTheDefault) {
  const std::string entries = Prop(
      "n", "Numeric", Default("5") + UniqueDefault("FROM_DEVICE", Option("partnum", "unused")));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  ASSERT_EQ(IntValue(*set, "n"), 5);
  EventRecorder events(*set);

  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"partnum", "250"}});
  auto* n = As<Orvane::NumericProperty>(*set, "n");
  EXPECT_EQ(n->Value(), 250);
  EXPECT_EQ(n->DefaultValue(), 250);
  EXPECT_FALSE(n->IsExplicitlySet());
  EXPECT_EQ(events.Take(), Strings{"changed:n"});  // no value event, no rules

  // Once the host has set the value, only the default follows, silently.
  ASSERT_EQ(SetInt(*set, "n", 3), NS_OK);
  events.Take();
  set->UpdateOptions({{"partnum", "260"}});
  EXPECT_EQ(n->Value(), 3);
  EXPECT_EQ(n->DefaultValue(), 260);
  EXPECT_EQ(events.log, Strings{});
}

TEST_F(OptionRulesTest, FromDeviceIsCaseSensitiveAndKeepsTheOptionsLetterCase) {
  const std::string entries =
      Prop("s", "String", Default("old") + UniqueDefault("FROM_DEVICE", Option("partnum", "zz"))) +
      Prop("literal", "String",
           Default("old") + UniqueDefault("from_device", Option("partnum", "zz")));
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ALL", {{"partnum", "Part-7b"}}});
  EXPECT_EQ(TextValue(*set, "s"), "Part-7b");
  EXPECT_EQ(TextValue(*set, "literal"), "old");  // a plain value: the expected text must match

  RefPtr<Varelle> matching = Build(WriteDatabase(entries), {"ALL", {{"partnum", "ZZ"}}});
  EXPECT_EQ(TextValue(*matching, "s"), "ZZ");
  EXPECT_EQ(TextValue(*matching, "literal"), "from_device");
}

TEST_F(OptionRulesTest, AUniqueDefaultIsAppliedWithoutBoundsOrValueEvents) {
  const std::string entries =
      Prop("bounded", "Numeric",
           Default("2") + "<lower>0</lower><upper>10</upper>" +
               UniqueDefault("99", Option("mode", "a"))) +
      Prop("notMatching", "Numeric", Default("2") + UniqueDefault("7", Option("mode", "b"))) +
      Prop("flag", "Boolean", Default("0") + UniqueDefault("1", Option("mode", "a"))) +
      Prop("list", "ChoiceList", Default("x") + UniqueDefault("y", Option("mode", "a"))) +
      Prop("note", "Text", UniqueDefault("1", Option("mode", "a"))) +
      Node("N", {}, UniqueDefault("1", Option("mode", "a")));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  EventRecorder events(*set);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"mode", "A"}});
  EXPECT_EQ(IntValue(*set, "bounded"), 99);
  EXPECT_EQ(As<Orvane::NumericProperty>(*set, "bounded")->DefaultValue(), 99);
  EXPECT_EQ(IntValue(*set, "notMatching"), 2);
  EXPECT_EQ(IntValue(*set, "flag"), 1);
  EXPECT_EQ(TextValue(*set, "list"), "y");
  EXPECT_EQ(events.Take(), (Strings{"changed:bounded", "changed:flag", "changed:list"}));

  // Every pass that holds applies the default again, and reports it, changed or not.
  set->UpdateOptions({{"other", "1"}});
  EXPECT_EQ(events.log, (Strings{"changed:bounded", "changed:flag", "changed:list"}));
}

TEST_F(OptionRulesTest, TheLastUniqueDefaultThatHoldsDecides) {
  const std::string entries =
      Prop("n", "Numeric",
           Default("0") + UniqueDefault("1", Option("mode", "a")) +
               UniqueDefault("2", Option("mode", "b") + Option("partnum", "p")) +
               UniqueDefault("3", Option("mode", "c")));
  EXPECT_EQ(
      IntValue(*Build(WriteDatabase(entries), {"ALL", {{"mode", "a"}, {"partnum", "p"}}}), "n"), 2);
  EXPECT_EQ(IntValue(*Build(WriteDatabase(entries), {"ALL", {{"mode", "a"}}}), "n"), 1);
  EXPECT_EQ(
      IntValue(*Build(WriteDatabase(entries), {"ALL", {{"mode", "c"}, {"partnum", "p"}}}), "n"), 3);
}

// The integer reading of an option's text, for Boolean and Numeric defaults.
struct IntegerCase {
  const char* name;
  const char* text;
  PRInt32 value;
};

void PrintTo(const IntegerCase& c, std::ostream* out) { *out << c.name; }

class IntegerReading : public OptionRulesTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerReading, SkipsSpaceTakesASignAndDigitsAndSaturates) {
  EXPECT_EQ(Orvane::IntegerValueOfText(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerReading,
    ::testing::Values(IntegerCase{"plain", "250", 250}, IntegerCase{"minus", "-7", -7},
                      IntegerCase{"plus", "+5", 5}, IntegerCase{"leadingSpaces", "  42", 42},
                      IntegerCase{"leadingTabAndNewline", "\t\n12", 12},
                      IntegerCase{"trailingLetters", "42abc", 42},
                      IntegerCase{"fraction", "12.9", 12}, IntegerCase{"hexPrefix", "0x10", 0},
                      IntegerCase{"noDigits", "abc", 0}, IntegerCase{"empty", "", 0},
                      IntegerCase{"signOnly", "-", 0}, IntegerCase{"spaceAfterSign", "- 5", 0},
                      IntegerCase{"leadingZeros", "007", 7},
                      IntegerCase{"max", "2147483647", INT_MAX},
                      IntegerCase{"aboveMax", "2147483648", INT_MAX},
                      IntegerCase{"min", "-2147483648", INT_MIN},
                      IntegerCase{"belowMin", "-2147483649", INT_MIN},
                      IntegerCase{"farAboveMax", "99999999999999999999999", INT_MAX},
                      IntegerCase{"farBelowMin", "-99999999999999999999999", INT_MIN}),
    TestSupport::ByName());

TEST_F(OptionRulesTest, FromDeviceReadsTheOptionAsAnInteger) {
  const std::string entries =
      Prop("n", "Numeric", Default("5") + UniqueDefault("FROM_DEVICE", Option("partnum", "?"))) +
      Prop("b", "Boolean", Default("1") + UniqueDefault("FROM_DEVICE", Option("partnum", "?")));
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ALL", {{"partnum", " 0x2A"}}});
  EXPECT_EQ(IntValue(*set, "n"), 0);
  EXPECT_EQ(IntValue(*set, "b"), 0);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"partnum", "12kHz"}});
  EXPECT_EQ(IntValue(*set, "n"), 12);
  EXPECT_EQ(IntValue(*set, "b"), 12);
}

// ---- Enable-if and disable-if ----

// tgt: enabled by src = 1 and disabled by src2 = 2 through property rules, and enabled by the
// option interface = JTAG.
const std::string kOverrideEntries =
    Prop("src", "String", Default("1")) + Prop("src2", "String", Default("0")) +
    Prop("tgt", "String",
         Default("t") + "<enableIf><property id=\"src\">1</property>" +
             Option("interface", "JTAG") + "</enableIf>" + DisableIfProperty("src2", "2"));

std::vector<bool> ActiveFlags(Varelle& set) {
  std::vector<bool> active;
  for (const Orvane::PropertyRule& rule : set.Rules().PropertyRules()) active.push_back(rule.active);
  return active;
}

TEST_F(OptionRulesTest, AnEnableIfThatHoldsSwitchesOffTheEnableRulesOnly) {
  RefPtr<Varelle> set = Build(WriteDatabase(kOverrideEntries), {"ALL", {{"interface", "SWD"}}});
  ASSERT_FALSE(Disabled(*set, "tgt"));  // enabled by src = 1
  ASSERT_EQ(ActiveFlags(*set), (std::vector<bool>{true, true}));
  EventRecorder events(*set);

  // Already enabled: no call, no event; its enable rule is switched off all the same.
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"interface", "jtag"}});
  EXPECT_EQ(events.Take(), Strings{});
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{false, true}));

  ASSERT_EQ(SetText(*set, "src", "0"), NS_OK);  // would have disabled it through the rule
  EXPECT_FALSE(Disabled(*set, "tgt"));
  ASSERT_EQ(SetText(*set, "src2", "2"), NS_OK);  // the disable rule still works
  EXPECT_TRUE(Disabled(*set, "tgt"));
  ASSERT_EQ(SetText(*set, "src2", "0"), NS_OK);  // and lets go again
  EXPECT_FALSE(Disabled(*set, "tgt"));
  events.Take();

  // The options change again so that the record no longer holds: the rule stays off.
  set->UpdateOptions({{"interface", "SWD"}});
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{false, true}));
  ASSERT_EQ(SetText(*set, "src", "1"), NS_OK);
  ASSERT_EQ(SetText(*set, "src", "0"), NS_OK);
  EXPECT_FALSE(Disabled(*set, "tgt"));
  EXPECT_EQ(events.log, (Strings{"changed:src", "value:src", "changed:src", "value:src"}));
}

TEST_F(OptionRulesTest, AnEnableIfThatHoldsEnablesADisabledTargetWithAnEvent) {
  RefPtr<Varelle> set = Build(WriteDatabase(kOverrideEntries), {"ALL", {{"interface", "SWD"}}});
  ASSERT_EQ(SetText(*set, "src", "0"), NS_OK);
  ASSERT_TRUE(Disabled(*set, "tgt"));
  EventRecorder events(*set);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"interface", "JTAG"}});
  EXPECT_FALSE(Disabled(*set, "tgt"));
  EXPECT_EQ(events.log, Strings{"disable:tgt"});
}

TEST_F(OptionRulesTest, ADisableIfThatHoldsDisablesWithAnEventAndSwitchesOffTheDisableRules) {
  const std::string entries =
      Prop("src", "String", Default("0")) +
      Prop("tgt", "Boolean",
           Default("0") + "<disableIf>" + Option("ConnectionClass", "serial") +
               "<property id=\"src\">1</property></disableIf>") +
      Prop("other", "String", DisableIfProperty("src", "1"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  ASSERT_FALSE(Disabled(*set, "tgt"));
  ASSERT_EQ(SetInt(*set, "tgt", 1), NS_OK);
  EventRecorder events(*set);

  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"ConnectionClass", "Serial"}});
  EXPECT_TRUE(Disabled(*set, "tgt"));
  // The same call as the rule engine's: a Boolean that resets on disable resets first.
  EXPECT_EQ(events.Take(), (Strings{"changed:tgt", "value:tgt", "disable:tgt"}));
  EXPECT_EQ(IntValue(*set, "tgt"), 0);
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{false, true}));

  // Enabled again by the host, it no longer follows its disable rule; other targets still do.
  ASSERT_EQ(Get(*set, "tgt")->SetDisabled(0), NS_OK);
  ASSERT_EQ(SetText(*set, "src", "1"), NS_OK);
  EXPECT_EQ(events.Take(), (Strings{"changed:src", "value:src", "disable:other"}));
  EXPECT_FALSE(Disabled(*set, "tgt"));
}

TEST_F(OptionRulesTest, OfRecordsOnOnePropertyTheLastThatHoldsDecides) {
  // One entry records its enableIf before its disableIf; a second entry with the same id adds
  // records after the first entry's, for the first entry's object.
  const std::string entries =
      Prop("t", "String",
           "<enableIf>" + Option("mode", "a") + "</enableIf><disableIf>" + Option("mode", "a") +
               "</disableIf>") +
      Prop("u", "String", "<disableIf>" + Option("mode", "a") + "</disableIf>") +
      Prop("u", "String", "<enableIf>" + Option("mode", "a") + "</enableIf>");
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ALL", {{"mode", "A"}}});
  EXPECT_TRUE(Disabled(*set, "t"));
  EXPECT_FALSE(Disabled(*set, "u"));
}

TEST_F(OptionRulesTest, ARecordWhoseTargetWasNotBuiltIsPassedOver) {
  // The schema checks the whole text of valueType; the parse reads the text before the comment,
  // so "ghost" builds no object but keeps its records.
  const std::string entries =
      "<property id=\"ghost\"><name>g</name><valueType>Num<!-- split -->eric</valueType>" +
      UniqueDefault("9", Option("mode", "a")) + "<enableIf>" + Option("mode", "a") +
      "</enableIf><disableIf>" + Option("mode", "a") + "</disableIf></property>\n" +
      Prop("after", "Numeric",
           Default("1") + UniqueDefault("9", Option("mode", "a")) + "<enableIf>" +
               Option("mode", "a") + "</enableIf>");
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ALL", {{"mode", "a"}}});
  ASSERT_FALSE(Has(*set, "ghost"));
  ASSERT_EQ(set->Rules().OptionRules().size(), 5u);
  EXPECT_EQ(IntValue(*set, "after"), 9);
  EXPECT_FALSE(Disabled(*set, "after"));
}

TEST_F(OptionRulesTest, DeactivatePropertyRulesClearsOneDirectionOfOneTarget) {
  const std::string entries =
      Prop("src", "String", Default("x")) +
      Prop("a", "String", EnableIfProperty("src", "1") + DisableIfProperty("src", "2")) +
      Prop("b", "String", EnableIfProperty("src", "1") + DisableIfProperty("src", "2"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->Rules().DeactivatePropertyRules("a", 3);  // no such direction
  set->Rules().DeactivatePropertyRules("A", 1);  // ids compare byte for byte
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{true, true, true, true}));
  set->Rules().DeactivatePropertyRules("a", 2);
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{true, false, true, true}));
  set->Rules().DeactivatePropertyRules("b", 1);
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{true, false, false, true}));
  set->Rules().DeactivatePropertyRules("a", 2);
  EXPECT_EQ(ActiveFlags(*set), (std::vector<bool>{true, false, false, true}));
}

}  // namespace
}  // namespace SetTests

namespace SetTests {
namespace {

TEST_F(OptionRulesTest, AnOptionPassGoesOnWhenAListenerAddsRecordsInTheMiddleOfIt) {
  // What the manager does when a listener asks it for the same cached set with a part number:
  // the flash step runs in the middle of the option pass and adds records to the list the
  // pass is walking.
  const std::string part = UniqueStem("ZZPART");
  std::string flashEntries = Node("FlashProgrammerNode", {});
  for (int i = 0; i < 64; ++i) {
    flashEntries += Prop("flash" + std::to_string(i), "Numeric",
                         Default("0") + UniqueDefault("1", Option("partnum", part)) + "<enableIf>" +
                             Option("mode", "on") + "</enableIf>");
  }
  const std::string flashFile =
      TestSupport::WriteFile(Orvane::Layout::DatabaseDirectory() + part + "_FlashProperties.xml",
                             DatabaseText(flashEntries));
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove(path); }
  } removeFlashFile{flashFile};

  const std::string entries =
      Prop("first", "String", "<enableIf>" + Option("mode", "on") + "</enableIf>") +
      Prop("later", "Numeric", Default("0") + UniqueDefault("FROM_DEVICE", Option("mode", "-")));
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {"ALL", {}, false, true});
  ASSERT_TRUE(set->WithFlashProgrammer());
  EventRecorder events(*set);
  bool asked = false;
  events.hook = [&](const std::string& entry) {
    if (entry == "disable:first" && !asked) {
      asked = true;
      set->UpdateOptions({{"partnum", part}});  // inside the outer call's lock
    }
  };

  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"mode", "on"}});
  ASSERT_TRUE(asked);
  EXPECT_FALSE(Disabled(*set, "first"));
  ASSERT_TRUE(Has(*set, "flash63"));
  EXPECT_EQ(IntValue(*set, "flash63"), 1);
  EXPECT_FALSE(Disabled(*set, "flash63"));
  // The record after the one whose event was being raised: applied by the nested pass and
  // again by the outer one when it goes on.
  EXPECT_EQ(std::count(events.log.begin(), events.log.end(), "changed:later"), 2);
}

}  // namespace
}  // namespace SetTests
