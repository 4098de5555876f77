// The database parse: the target filter, parents by id, construction flags, the objects built
// per value type, the recorded rules, the fixed names and the failure messages.
#include <map>
#include <set>
#include <tuple>

#include "DomReference.h"
#include "SetFixture.h"
#include "propertyset/DatabaseReader.h"
#include "support/KeptTexts.h"
#include "support/TestNames.h"

namespace SetTests {
namespace {

using Orvane::OptionRule;
using Orvane::PropertyRule;

// The parameterised suites add their case type to this base through WithParamInterface, and
// ParseFailures adds a helper, so whatever LeakCheckedTest does around a test applies to all the
// cases below.
class DatabaseParseTest : public TestSupport::LeakCheckedTest {};

// Asks the set about the given candidates alone, so an object under an id outside that list goes
// unnoticed. The result is a std::set, which leaves the order of the candidates out of the
// comparison.
std::set<std::string> IdsIn(Varelle& set, const Strings& candidates) {
  std::set<std::string> present;
  for (const std::string& id : candidates) {
    if (Has(set, id)) present.insert(id);
  }
  return present;
}

// ---- The target filter ----

struct FilterCase {
  const char* target;
  bool includeGeneric;
  // The expected ids, drawn from kFilterIds; an empty set means that the filter takes none of the
  // entries.
  std::set<std::string> taken;
};

const char* GenericText(const FilterCase& c) { return c.includeGeneric ? " and generic" : ""; }

// Gives each case its test name, so two cases must not yield the same text: "ARVENQ" and "ARVENQ
// and generic" differ by the suffix, "ALL" and "all" by case alone. The std::string around the
// suffix is needed because two C strings cannot be joined with +.
std::string FilterText(const FilterCase& c) { return c.target + std::string(GenericText(c)); }

// GoogleTest finds this overload by the namespace of its argument, so it has to stay beside
// FilterCase. The quotes keep the empty target visible in a failure report.
void PrintTo(const FilterCase& c, std::ostream* out) {
  *out << '"' << c.target << '"' << GenericText(c);
}

// Every entry carries one option condition, so recorded rules show which entries were read.
const char* const kFilterEntries =
    "<property id=\"mixed\"><target>arvenq</target><target>PELDAW</target><name>m</name>"
    "<valueType>Boolean</valueType><defaultValue>0</defaultValue><disableIf><o>1</o></disableIf>"
    "</property>\n"
    "<property id=\"generic\"><target>GENERIC</target><name>g</name><valueType>Boolean</valueType>"
    "<defaultValue>0</defaultValue><disableIf><o>1</o></disableIf></property>\n"
    "<property id=\"genericLower\"><target>Generic</target><name>g</name>"
    "<valueType>Boolean</valueType><defaultValue>0</defaultValue><disableIf><o>1</o></disableIf>"
    "</property>\n"
    "<property id=\"untargeted\"><name>u</name><valueType>Boolean</valueType>"
    "<defaultValue>0</defaultValue><disableIf><o>1</o></disableIf></property>\n"
    "<property id=\"allWord\"><target>ALL</target><name>a</name><valueType>Boolean</valueType>"
    "<defaultValue>0</defaultValue><disableIf><o>1</o></disableIf></property>\n";

// Has to name the id of each entry in kFilterEntries: IdsIn looks up nothing else, so an entry
// added there but not here would be taken or skipped without any case noticing.
const Strings kFilterIds = {"mixed", "generic", "genericLower", "untargeted", "allWord"};
// What the target ALL is expected to take. It is built from kFilterIds and so must be defined
// after it, since objects of one source file are initialised in the order of their definitions.
const std::set<std::string> kEveryFilterId(kFilterIds.begin(), kFilterIds.end());

class TargetFilter : public DatabaseParseTest, public ::testing::WithParamInterface<FilterCase> {};

// Two separate traces of an entry are compared with the same expected set: the object found by its
// id and the option rules recorded for it. For "ARVENQ" without generic entries both must give
// just "mixed", whose own target is written "arvenq", so the comparison of targets ignores case.
TEST_P(TargetFilter, TakesTheEntriesThatNameTheTarget) {
  const FilterCase& c = GetParam();
  RefPtr<Varelle> set = Build(WriteDatabase(kFilterEntries), {c.target, {}, c.includeGeneric});
  EXPECT_EQ(IdsIn(*set, kFilterIds), c.taken);
  // A skipped entry records no conditions either.
  std::set<std::string> withRules;
  // Collecting the target ids in a set folds several rules for one entry into one, so this tells
  // which entries left conditions, not how many.
  for (const OptionRule& rule : set->Rules().OptionRules()) withRules.insert(rule.targetId);
  EXPECT_EQ(withRules, c.taken);
}

// ALL has its special meaning on the side of the request: asking for it takes even the entry
// without a target, while the entry allWord, whose own target is ALL, is not taken for "ARVENQ".
// Asking for "generic" matches the two generic entries by name, with no need for the
// includeGeneric switch.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetFilter,
    ::testing::Values(
        FilterCase{"ARVENQ", false, {"mixed"}}, FilterCase{"arvenq", false, {"mixed"}},
        FilterCase{"PELDAW", false, {"mixed"}},
        FilterCase{"generic", false, {"generic", "genericLower"}},
        FilterCase{"ARVENQ", true, {"mixed", "generic", "genericLower"}},
        FilterCase{"OTHER", true, {"generic", "genericLower"}}, FilterCase{"OTHER", false, {}},
        FilterCase{"", false, {}}, FilterCase{"ALL", false, kEveryFilterId},
        FilterCase{"all", false, kEveryFilterId}, FilterCase{"aLl", true, kEveryFilterId}),
    TestSupport::NamedBy(FilterText));

// ---- Parents by id ----

TEST_F(DatabaseParseTest, ParentsComeFromChildrenListsReadEarlier) {
  // The order of these entries is what the test is about. Moving one changes the expected parents,
  // because an entry gets its parent from the lists read before it, not from those that follow.
  const std::string entries =
      Prop("early", "Boolean", Default("0")) +  // read before any list names it
      Node("Orphan", {"orphanValue"}) +         // listed only by a later node
      Node("Top", {"early", "late", "shared", "Sub", "Orphan", "Loose"}) +
      Node("Other", {"shared", "otherValue"}) +  // too late for "shared"
      Prop("late", "Numeric", Default("1")) + Prop("shared", "Numeric", Default("1")) +
      Node("Sub", {"deep"}) + Prop("deep", "String") + Prop("otherValue", "String") +
      Prop("orphanValue", "String") + Group("Loose", {}) + Group("TopGroup", {"groupValue"}) +
      Prop("groupValue", "Boolean", Default("1"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));

  // An empty parent means that no list had named the entry when it was read. Thus "early" and
  // "Orphan" have none although Top lists both further on, while "late" comes after Top and gets
  // it.
  const std::vector<std::pair<std::string, std::string>> parents = {{"early", ""},
                                                                    {"Orphan", ""},
                                                                    {"Top", ""},
                                                                    {"Other", ""},
                                                                    {"late", "Top"},
                                                                    {"shared", "Top"},
                                                                    {"Sub", "Top"},
                                                                    {"deep", "Sub"},
                                                                    {"otherValue", "Other"},
                                                                    {"orphanValue", "Orphan"},
                                                                    {"Loose", "Top"},
                                                                    {"TopGroup", ""},
                                                                    {"groupValue", "TopGroup"}};
  for (const auto& [id, parent] : parents) {
    RefPtr<Property> p = Get(*set, id);
    ASSERT_TRUE(p) << id;
    EXPECT_EQ(p->ParentId(), parent) << id;
  }
  // The first list that names a child keeps it, also where a later entry is read.
  EXPECT_EQ(set->Tree().ParentOf("shared"), "Top");
  // The tree's record and the object's own parent differ here. Orphan was built before any list
  // named it and keeps the empty ParentId checked above, yet the tree notes Top as its parent once
  // Top's list is read. Code that needs one of the two answers cannot take the other instead.
  EXPECT_EQ(set->Tree().ParentOf("Orphan"), "Top");

  // Top counts the values beneath it at any depth, but not those read before it.
  EXPECT_EQ(As<Orvane::Node>(*set, "Top")->ValueDescendants(), 3);  // late, shared, deep
  // Other lists "shared" too, but Top claimed it first, so otherValue is the single value counted
  // here.
  EXPECT_EQ(As<Orvane::Node>(*set, "Other")->ValueDescendants(), 1);
  // Top-level nodes in order; a top-level group is not among them.
  EXPECT_EQ(NodesOf(*set), (Strings{"Orphan", "Top", "Other"}));
}

// Lookup by id and the list of value properties treat a duplicate differently: the id stays with
// the first object, while the list holds both, in the order of the file. The repeated text entries
// hold no value, so they must not show up in that list.
TEST_F(DatabaseParseTest, ARepeatedIdKeepsTheFirstObjectYetBuildsTheLaterOne) {
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("dup", "Numeric", Default("1")) +
                                            Prop("dup", "Numeric", Default("2")) +
                                            Prop("dupText", "Text") + Prop("dupText", "Text")));
  EXPECT_EQ(IntValue(*set, "dup"), 1);
  std::vector<PRInt32> values;
  for (const auto& p : set->Tree().ValueProperties()) {
    // Guards the cast on the next line: the entries with the id "dup" are both Numeric, so a cast
    // that follows this check finds a number. Any other id ends the test here, before a null
    // result could be used.
    ASSERT_EQ(p->Id(), "dup");
    values.push_back(dynamic_cast<Orvane::NumericProperty*>(p.get())->Value());
  }
  EXPECT_EQ(values, (std::vector<PRInt32>{1, 2}));
}

// The parent of an entry is the first object under its parent's id, not necessarily the
// container that named it: here a top-level text property took the id before the node inside
// Top that lists v.
TEST_F(DatabaseParseTest, AParentIdTakenEarlierGivesTheFirstObjectAsTheParent) {
  // Three steps set this up: the text property takes the id P, Top then lists P, and the node P is
  // built as a second object under the same id. When v is read, its parent id "P" leads to the
  // text property.
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("P", "Text") + Node("Top", {"P"}) + Node("P", {"v"}) +
                          Prop("v", "Boolean", Default("1"))));
  RefPtr<Property> v = Get(*set, "v");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ParentId(), "P");
  // GetParent hands out a counted reference in a raw pointer, which this test has to release
  // itself.
  hyIProperty* parent = nullptr;
  ASSERT_EQ(v->GetParent(&parent), NS_OK);
  ASSERT_NE(parent, nullptr);
  PRInt32 type = -1;
  // EXPECT rather than ASSERT, so that a failing call still goes on to the Release below and the
  // reference is not left behind.
  EXPECT_EQ(parent->GetType(&type), NS_OK);
  parent->Release();
  EXPECT_EQ(type, Orvane::kTextType);
  // So v lies in no container, and the later node P inside Top does not count it.
  EXPECT_EQ(As<Orvane::Node>(*set, "Top")->ValueDescendants(), 0);
}

TEST_F(DatabaseParseTest, ALaterParseAddsToTheSameSetAndFindsEarlierParents) {
  RefPtr<Varelle> set = Build(
      WriteDatabase(Node("Top", {"first", "second"}) + Prop("first", "Boolean", Default("0"))));
  // This second file does not mention Top. The parent of "second" can come only from the list that
  // the first file's Top left in the set.
  const std::string more =
      WriteDatabase(Prop("second", "Numeric", Default("4") + EnableIfProperty("first", "1")));
  // Declared in the scope of the test, so the lock is held for the second parse and for the checks
  // after it as well.
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->ParsePropertiesDB(more);
  EXPECT_TRUE(Has(*set, "first"));
  EXPECT_EQ(Get(*set, "second")->ParentId(), "Top");
  // One value from each file: "first" was counted in the first parse and "second" joins it in the
  // later one, so the count carries on from 1 to 2 and does not start again.
  EXPECT_EQ(As<Orvane::Node>(*set, "Top")->ValueDescendants(), 2);
  ASSERT_EQ(set->Rules().PropertyRules().size(), 1u);
  EXPECT_EQ(set->Tree().ValueProperties().size(), 2u);
}

// ---- Construction flags ----

struct FlagCase {
  const char* name;
  std::string entry;  // an entry with the id "x"
  // The expected state right after construction, before any option or property has changed. Note
  // the sense of "visible": it is true unless the entry has the hidden marker.
  bool disabled, readOnly, visible, noDefault;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class ConstructionFlags : public DatabaseParseTest,
                          public ::testing::WithParamInterface<FlagCase> {};

// It is the presence of an enableIf element that makes an entry start disabled, not what it holds:
// an empty one does so too. A disableIf alone leaves the entry enabled, and the flag checked is
// the entry's own, not one taken from a parent.
TEST_P(ConstructionFlags, FollowTheMarkersAndTheEnableCondition) {
  const FlagCase& c = GetParam();
  RefPtr<Varelle> set = Build(WriteDatabase(c.entry));
  RefPtr<Property> x = Get(*set, "x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->OwnDisabled(), c.disabled);
  EXPECT_EQ(x->IsReadOnly(), c.readOnly);
  EXPECT_EQ(x->IsVisible(), c.visible);
  EXPECT_EQ(x->IsNoDefault(), c.noDefault);
}

// An enable condition on an option that is never given keeps the entry at its starting state.
const std::string kNeverEnabled = "<enableIf><neverGiven>1</neverGiven></enableIf>";

// The value types vary from case to case so that the markers are seen to work on more than one of
// them. The Numeric and Boolean entries carry a default or the noDefault marker because without
// either their construction fails, as BrokenNumbers shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstructionFlags,
    ::testing::Values(
        FlagCase{"plain", Prop("x", "String"), false, false, true, false},
        FlagCase{"enableIf", Prop("x", "String", kNeverEnabled), true, false, true, false},
        FlagCase{"emptyEnableIf", Prop("x", "Text", "<enableIf/>"), true, false, true, false},
        FlagCase{"disableIfOnly", Prop("x", "String", "<disableIf/>"), false, false, true, false},
        FlagCase{"readOnly", Prop("x", "Button", "<readOnly/>"), false, true, true, false},
        FlagCase{"hidden", Prop("x", "Numeric", Default("0") + "<hidden/>"), false, false, false,
                 false},
        FlagCase{"noDefault", Prop("x", "Boolean", "<noDefault/>"), false, false, true, true},
        FlagCase{"everything",
                 Prop("x", "Boolean", "<noDefault/><hidden/><readOnly/>" + kNeverEnabled), true,
                 true, false, true},
        FlagCase{"node", Node("x", {}), false, false, true, false},
        FlagCase{"nodeEnableIf", Node("x", {}, kNeverEnabled), true, false, true, false},
        FlagCase{"groupEnableIf", Group("x", {}, kNeverEnabled), true, false, true, false}),
    TestSupport::ByName());

// ---- Objects per value type ----

TEST_F(DatabaseParseTest, StringKindsTakeTheirDefaultTextAndValues) {
  // The entry "sNoDefault" has both the marker and a default text, and the marker wins. In "sl"
  // the names of the list elements differ and a comment and blanks stand between them: the values
  // are the texts of the elements in their order, whatever the elements are called.
  const std::string entries =
      Prop("s", "String", Default("abc")) +
      Prop("sNoDefault", "String", "<noDefault/>" + Default("ignored")) +
      Prop("sMissing", "String") +
      Prop("sl", "StringList",
           Default("two") + "<values><a>one</a><!-- between -->\n <b>two</b></values>") +
      Prop("cl", "ChoiceList", Default("z") + "<values><v>x</v><v/></values>") +
      Prop("clNoValues", "ChoiceList", Default("q"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  EXPECT_EQ(TextValue(*set, "s"), "abc");
  EXPECT_EQ(TextValue(*set, "sNoDefault"), "");
  EXPECT_EQ(TextValue(*set, "sMissing"), "");
  EXPECT_EQ(TestSupport::Texts(As<Orvane::StringListProperty>(*set, "sl")->Values()),
            (Strings{"one", "two"}));
  // The default "two" is the second of the two values, so a list that simply started with its
  // first value would fail here.
  EXPECT_EQ(TextValue(*set, "sl"), "two");
  // The value need not be one of the values; an empty list element gives an empty value.
  EXPECT_EQ(TestSupport::Texts(As<Orvane::ChoiceListProperty>(*set, "cl")->Values()),
            (Strings{"x", ""}));
  EXPECT_EQ(TextValue(*set, "cl"), "z");
  EXPECT_EQ(TestSupport::Texts(As<Orvane::ChoiceListProperty>(*set, "clNoValues")->Values()),
            Strings{});
  EXPECT_EQ(Get(*set, "sl")->TypeCode(), Orvane::kStringListType);
  EXPECT_EQ(Get(*set, "cl")->TypeCode(), Orvane::kChoiceListType);
}

struct NumericCase {
  const char* name;
  std::string body;
  PRInt32 value;
  bool bounded;
  // Looked at only when bounded is true; the cases without bounds fill in 0, 0 to complete the
  // initialiser.
  PRInt32 lower, upper;
};

void PrintTo(const NumericCase& c, std::ostream* out) { *out << c.name; }

class NumericEntries : public DatabaseParseTest,
                       public ::testing::WithParamInterface<NumericCase> {};

TEST_P(NumericEntries, ReadDefaultAndBounds) {
  const NumericCase& c = GetParam();
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("n", "Numeric", c.body)));
  auto* n = As<Orvane::NumericProperty>(*set, "n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Value(), c.value);
  // The default goes through the same steps as the value. With a default of 20 and bounds 0 to 10,
  // both read 10, so going back to the default cannot lead out of the bounds.
  EXPECT_EQ(n->DefaultValue(), c.value);
  EXPECT_EQ(n->HasBounds(), c.bounded);
  if (c.bounded) {
    EXPECT_EQ(n->Lower(), c.lower);
    EXPECT_EQ(n->Upper(), c.upper);
  }
}

// 4294967297 is 2^32 + 1, so its low 32 bits give 1; 2147483648 is 2^31 and turns into the
// smallest 32-bit number, written as -2147483647 - 1 because the positive literal does not fit an
// int. The bounds -2^32 and 2^32 + 10 become 0 and 10 in the same way. An upper bound without a
// lower one is ignored, so 50 stays above 10. With the noDefault marker even the word "five"
// raises no error, since the default is not read.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericEntries,
    ::testing::Values(
        NumericCase{"plain", Default("42"), 42, false, 0, 0},
        NumericCase{"negative", Default("-12"), -12, false, 0, 0},
        NumericCase{"plusSign", Default("+7"), 7, false, 0, 0},
        NumericCase{"noDefaultWins", "<noDefault/>" + Default("5"), 0, false, 0, 0},
        NumericCase{"noDefaultNeverReadsIt", "<noDefault/>" + Default("five"), 0, false, 0, 0},
        NumericCase{"upperOnly", Default("50") + "<upper>10</upper>", 50, false, 0, 0},
        NumericCase{"bounded", Default("5") + "<lower>0</lower><upper>10</upper>", 5, true, 0, 10},
        NumericCase{"clampedHigh", Default("20") + "<upper>10</upper><lower>0</lower>", 10, true, 0,
                    10},
        NumericCase{"clampedLow", Default("-5") + "<lower>0</lower><upper>10</upper>", 0, true, 0,
                    10},
        // Numbers are 64-bit; a Numeric keeps their low 32 bits.
        NumericCase{"low32Bits", Default("4294967297"), 1, false, 0, 0},
        NumericCase{"low32BitsNegative", Default("2147483648"), -2147483647 - 1, false, 0, 0},
        NumericCase{"boundsLow32Bits",
                    Default("0") + "<lower>-4294967296</lower><upper>4294967306</upper>", 0, true,
                    0, 10}),
    TestSupport::ByName());

struct BooleanCase {
  const char* name;
  std::string body;
  PRInt32 value;
  bool resetOnDisable;
};

void PrintTo(const BooleanCase& c, std::ostream* out) { *out << c.name; }

class BooleanEntries : public DatabaseParseTest,
                       public ::testing::WithParamInterface<BooleanCase> {};

// Any number but 0 counts as true and is stored as 1, so a default of -5 reads back as 1. The
// reset switch is on unless the entry turns it off.
TEST_P(BooleanEntries, ReadDefaultAndResetSwitch) {
  const BooleanCase& c = GetParam();
  RefPtr<Varelle> set = Build(WriteDatabase(Prop("b", "Boolean", c.body)));
  auto* b = As<Orvane::BooleanProperty>(*set, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Value(), c.value);
  EXPECT_EQ(b->ResetOnDisable(), c.resetOnDisable);
}

// Just the exact word currentValue turns the reset off: another spelling of its case or an empty
// element leaves it on. The large number is 2^32, which has to be compared with 0 before it is cut
// to 32 bits, or it would read as false.
INSTANTIATE_TEST_SUITE_P(
    Cases, BooleanEntries,
    ::testing::Values(
        BooleanCase{"zero", Default("0"), 0, true}, BooleanCase{"one", Default("1"), 1, true},
        BooleanCase{"minusFive", Default("-5"), 1, true},
        BooleanCase{"large", Default("4294967296"), 1, true},  // not 0, though its low bits are
        BooleanCase{"noDefault", "<noDefault/>" + Default("1"), 0, true},
        BooleanCase{"keepOnDisable",
                    Default("1") + "<valueOnDisabled>currentValue</valueOnDisabled>", 1, false},
        BooleanCase{"otherWord", Default("1") + "<valueOnDisabled>CurrentValue</valueOnDisabled>",
                    1, true},
        BooleanCase{"emptyWord", Default("1") + "<valueOnDisabled/>", 1, true}),
    TestSupport::ByName());

TEST_F(DatabaseParseTest, TextAndButtonAreFoundButHoldNoValue) {
  RefPtr<Varelle> set =
      Build(WriteDatabase(Prop("t", "Text") + Prop("go", "Button", "<action>run-it</action>") +
                          Prop("idle", "Button")));
  EXPECT_EQ(Get(*set, "t")->TypeCode(), Orvane::kTextType);
  EXPECT_EQ(As<Orvane::Button>(*set, "go")->Action(), "run-it");
  // A button without an action element is no error; its action is the empty text.
  EXPECT_EQ(As<Orvane::Button>(*set, "idle")->Action(), "");
  EXPECT_TRUE(set->Tree().ValueProperties().empty());
}

// An unknown type word does not refuse the file: the entry gets no object, yet its rules are kept.
// Code that walks the rules therefore has to expect a targetId that leads to nothing. Inside a
// condition, a property element gives a property rule, and any other element used here gives an
// option rule named after the element.
TEST_F(DatabaseParseTest, ATypeWordOutsideTheTableBuildsNothingButKeepsItsConditions) {
  // The parse reads the text before the comment: "Bool".
  const std::string entries =
      "<property id=\"ghost\"><name>g</name><valueType>Bool<!-- split -->ean</valueType>"
      "<enableIf><interface>JTAG</interface><property id=\"src\">1</property></enableIf>"
      "</property>\n";
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  EXPECT_FALSE(Has(*set, "ghost"));
  ASSERT_EQ(set->Rules().OptionRules().size(), 1u);
  EXPECT_EQ(set->Rules().OptionRules()[0].targetId, "ghost");
  ASSERT_EQ(set->Rules().PropertyRules().size(), 1u);
  EXPECT_EQ(set->Rules().PropertyRules()[0].targetId, "ghost");
}

// ---- Rule records ----

std::tuple<std::string, std::string, std::string, PRInt32, std::string> Fields(
    const OptionRule& r) {
  // The order of the fields must match the tuple O in the test below. The kind is 0 for a unique
  // default, 1 for an enableIf and 2 for a disableIf; the value is filled for kind 0 and empty for
  // the other two.
  return {r.option, r.expected, r.targetId, r.kind, r.value};
}
std::tuple<std::string, std::string, std::string, bool, bool> Fields(const PropertyRule& r) {
  // The order matches the tuple P in the test below. The flag "disables" tells a disableIf
  // condition from an enableIf one, and "active" is true for both as they come out of the parse.
  return {r.sourceId, r.value, r.targetId, r.disables, r.active};
}

TEST_F(DatabaseParseTest, RecordsUniqueDefaultsFirstThenTheFirstEnableIfThenTheFirstDisableIf) {
  // The elements come in another order in the file; only the first enableIf and disableIf
  // count; rules may name properties and options that do not exist.
  const std::string entries =
      "<group id=\"G\"><name>G</name><disableIf><ConnectionClass>serial</ConnectionClass>"
      "</disableIf></group>\n"
      "<property id=\"x\"><name>x</name><valueType>Numeric</valueType><defaultValue>0"
      "</defaultValue>"
      "<disableIf><property id=\"gone\">x</property><partnum>P3</partnum></disableIf>"
      "<enableIf><property id=\"src\">1</property><interface>JTAG</interface></enableIf>"
      "<uniqueDefault value=\"A\"><partnum>P1</partnum><!-- note --><interface>I1</interface>"
      "</uniqueDefault>"
      "<enableIf><property id=\"second\">1</property><late>1</late></enableIf>"
      "<uniqueDefault value=\"B\"><partnum>P2</partnum><ConnectionClass>usb</ConnectionClass>"
      "</uniqueDefault>"
      "<disableIf><property id=\"second\">2</property></disableIf>"
      "</property>\n";
  RefPtr<Varelle> set = Build(WriteDatabase(entries));

  using O = std::tuple<std::string, std::string, std::string, PRInt32, std::string>;
  std::vector<O> options;
  for (const OptionRule& r : set->Rules().OptionRules()) options.push_back(Fields(r));
  // G comes first because rules are added entry by entry. Within x the order follows the kind of
  // element, not the file: its disableIf stands first in the text, yet partnum P3 comes last. Both
  // conditions of a uniqueDefault carry its value, so P1 and I1 share "A". The option "late" is
  // absent because it stands in the second enableIf.
  EXPECT_EQ(options, (std::vector<O>{
                         O{"ConnectionClass", "serial", "G", 2, ""},
                         O{"partnum", "P1", "x", 0, "A"}, O{"interface", "I1", "x", 0, "A"},
                         O{"partnum", "P2", "x", 0, "B"}, O{"ConnectionClass", "usb", "x", 0, "B"},
                         O{"interface", "JTAG", "x", 1, ""}, O{"partnum", "P3", "x", 2, ""}}));

  using P = std::tuple<std::string, std::string, std::string, bool, bool>;
  std::vector<P> properties;
  for (const PropertyRule& r : set->Rules().PropertyRules()) properties.push_back(Fields(r));
  // The id "second" appears in a later enableIf and a later disableIf, and neither may leave a
  // rule. The id "gone" belongs to no entry and still gets one.
  EXPECT_EQ(properties,
            (std::vector<P>{P{"src", "1", "x", false, true}, P{"gone", "x", "x", true, true}}));
}

// ---- Fixed names ----

struct Vlx77Case {
  const char* target;
  hyOptionsMap options;
  // Whether the node is expected in the set; the other entries must be there either way.
  bool built;
};

// The target and the options, in the order of their names.
std::string Vlx77Text(const Vlx77Case& c) {
  std::string text = c.target;
  // The copy into a std::map fixes the order, so the test names made from this text do not depend
  // on how hyOptionsMap orders its entries.
  const std::map<std::string, std::string> sorted(c.options.begin(), c.options.end());
  for (const auto& [name, value] : sorted) text += " " + name + "=" + value;
  return text;
}

void PrintTo(const Vlx77Case& c, std::ostream* out) { *out << Vlx77Text(c); }

class Vlx77Node : public DatabaseParseTest, public ::testing::WithParamInterface<Vlx77Case> {};

// The node is left out when the target is exactly "ARVENQ" and the option "interface" is not
// exactly "VLX77". Both comparisons heed case, unlike the target filter: with "arvenq" the same
// entries are read and the node is built.
TEST_P(Vlx77Node, IsLeftOutOfAnARVENQSetUnlessTheInterfaceIsVLX77) {
  const Vlx77Case& c = GetParam();
  // Both properties name both targets, so the target filter lets them through in each case and
  // cannot be the cause of a missing one. The enable condition gives the node one option rule,
  // which shows at the end whether its conditions were recorded.
  const std::string entries =
      Node("VLX77PropertiesNode", {"probeSerial"}, kNeverEnabled) + Node("Other", {"otherValue"}) +
      "<property id=\"probeSerial\"><target>ARVENQ</target><target>PELDAW</target><name>p</name>"
      "<valueType>String</valueType></property>\n"
      "<property id=\"otherValue\"><target>ARVENQ</target><target>PELDAW</target><name>o</name>"
      "<valueType>String</valueType></property>\n";
  RefPtr<Varelle> set = Build(WriteDatabase(entries), {c.target, c.options});
  EXPECT_EQ(Has(*set, "VLX77PropertiesNode"), c.built);
  // Nothing else is left out; a left-out node lists no children and records no conditions.
  EXPECT_TRUE(Has(*set, "Other"));
  EXPECT_TRUE(Has(*set, "otherValue"));
  // ASSERT, because the next line reads through the object that this id leads to.
  ASSERT_TRUE(Has(*set, "probeSerial"));
  EXPECT_EQ(Get(*set, "probeSerial")->ParentId(), c.built ? "VLX77PropertiesNode" : "");
  EXPECT_EQ(set->Rules().OptionRules().size(), c.built ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Vlx77Node,
                         ::testing::Values(Vlx77Case{"ARVENQ", {}, false},
                                           Vlx77Case{"ARVENQ", {{"interface", "VLX77"}}, true},
                                           Vlx77Case{"ARVENQ", {{"interface", "vlx77"}}, false},
                                           Vlx77Case{"ARVENQ", {{"interface", "JTAG"}}, false},
                                           Vlx77Case{"ARVENQ", {{"Interface", "VLX77"}}, false},
                                           Vlx77Case{"arvenq", {}, true},
                                           Vlx77Case{"PELDAW", {}, true},
                                           Vlx77Case{"ALL", {}, true}),
                         TestSupport::NamedBy(Vlx77Text));

// The four settings join the node's child list after the children the file names, although no
// entry lists them. The order of the list is checked too, so they must come last and in this
// sequence.
TEST_F(DatabaseParseTest, TheFlashProgrammerNodeGetsTheFourFlashSettingsLast) {
  // Claims has to stand before the programmer node: it names FlashDiagnostics first, which sets up
  // the case of a setting that already has a parent.
  const std::string entries = Node("Claims", {"FlashDiagnostics"}) +
                              Node("FlashProgrammerNode", {"FlashPart", "FlashBank"}) +
                              Node("Plain", {"x"});
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  EXPECT_EQ(TestSupport::Texts(As<Orvane::Node>(*set, "FlashProgrammerNode")->ChildIds()),
            (Strings{"FlashPart", "FlashBank", "FlashVerboseMode", "FlashTimeoutValue",
                     "FlashDiagnostics", "FlashRAMBackup"}));
  EXPECT_EQ(set->Tree().ParentOf("FlashVerboseMode"), "FlashProgrammerNode");
  EXPECT_EQ(set->Tree().ParentOf("FlashTimeoutValue"), "FlashProgrammerNode");
  EXPECT_EQ(set->Tree().ParentOf("FlashRAMBackup"), "FlashProgrammerNode");
  // The child list and the parent record may disagree: FlashDiagnostics stays in the programmer
  // node's list above, while its parent remains Claims.
  EXPECT_EQ(set->Tree().ParentOf("FlashDiagnostics"), "Claims");  // an earlier parent keeps it
  EXPECT_EQ(TestSupport::Texts(As<Orvane::Node>(*set, "Plain")->ChildIds()), Strings{"x"});
}

// ---- Failures ----

class ParseFailures : public DatabaseParseTest {
 protected:
  // A valid entry before the failing one: what was built must be let go again.
  static std::string WithGoodEntryFirst(const std::string& entry) {
    // Top lists both "good" and "bad", so when the failing entry is met there is already a node
    // with a built child and a place waiting for the next one.
    return Node("Top", {"good", "bad"}) + Prop("good", "Boolean", Default("1")) + entry;
  }
};

// Here the whole message is compared, while the table of broken numbers looks for its parts. The
// text "12abc" begins with digits, but the element has to be a number from its start to its end,
// so the 12 is not taken.
TEST_F(ParseFailures, ANumberThatDoesNotReadNamesTheFileTheEntryAndTheElement) {
  const std::string path =
      WriteDatabase(WithGoodEntryFirst(Prop("bad", "Numeric", Default("12abc"))));
  EXPECT_EQ(BuildError(path), "Varelle::ParsePropertiesDB() error in " + path +
                                  ": entry \"bad\": element <defaultValue> does not hold a "
                                  "number: \"12abc\"");
}

struct BrokenCase {
  const char* name;
  std::string entry;  // the failing entry, id "bad"
  // The name without its angle brackets, which the test adds before it searches the message.
  const char* element;
  const char* problem;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenNumbers : public ParseFailures, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenNumbers, FailTheConstructionWithAMessage) {
  const BrokenCase& c = GetParam();
  const std::string path = WriteDatabase(WithGoodEntryFirst(c.entry));
  const std::string message = BuildError(path);
  EXPECT_NE(message.find(path), std::string::npos) << message;
  EXPECT_NE(message.find("entry \"bad\""), std::string::npos) << message;
  EXPECT_NE(message.find(std::string("<") + c.element + ">"), std::string::npos) << message;
  EXPECT_NE(message.find(c.problem), std::string::npos) << message;
}

// No blank is skipped before the digits, and 18446744073709551616 is 2^64, one past the largest
// unsigned 64-bit number. A lower bound calls for an upper one, so the message names "upper" as
// missing; the reverse, an upper bound alone, is accepted, as NumericEntries shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenNumbers,
    ::testing::Values(
        BrokenCase{"numericWithoutDefault", Prop("bad", "Numeric"), "defaultValue", "is missing"},
        BrokenCase{"booleanWithoutDefault", Prop("bad", "Boolean"), "defaultValue", "is missing"},
        BrokenCase{"emptyDefault", Prop("bad", "Boolean", "<defaultValue/>"), "defaultValue",
                   "does not hold a number"},
        BrokenCase{"spaceBeforeDigits", Prop("bad", "Numeric", Default(" 5")), "defaultValue",
                   "does not hold a number"},
        BrokenCase{"beyond64Bits", Prop("bad", "Numeric", Default("18446744073709551616")),
                   "defaultValue", "does not hold a number"},
        BrokenCase{"lowerWithoutUpper", Prop("bad", "Numeric", Default("1") + "<lower>0</lower>"),
                   "upper", "is missing"}),
    TestSupport::ByName());

// Unlike a bad default, which the build reports with the name of its entry, the word "ten" in a
// bound is already refused by the validation of the file, so the message is the parser's report.
TEST_F(ParseFailures, AFileThatDoesNotValidateFailsWithTheParsersReport) {
  const std::string path =
      WriteDatabase(WithGoodEntryFirst(
          Prop("bad", "Numeric", Default("1") + "<lower>ten</lower><upper>20</upper>")));
  const std::string message = BuildError(path);
  // A search backwards from position 0 can match at the very start alone, so this is a test for a
  // prefix. The message is printed when it fails.
  EXPECT_EQ(message.rfind("Error parsing file:\n", 0), 0u) << message;
}

TEST_F(ParseFailures, AMalformedOrMissingFileFailsWithAMessage) {
  // The text breaks off inside a tag, so this file fails as XML, before there is any entry to
  // judge.
  const std::string malformed = TestSupport::WriteFile(
      TestSupport::ScratchDir() + UniqueStem("malformed") + ".xml", "<PropertiesDB><node id=");
  EXPECT_EQ(BuildError(malformed).rfind("Error parsing file:\n", 0), 0u);

  const std::string missing = TestSupport::ScratchDir() + UniqueStem("missing") + ".xml";
  const std::string message = BuildError(missing);
  EXPECT_EQ(message.rfind("Error parsing file:\n", 0), 0u) << message;
  // A file that cannot be found is reported under the same heading as a malformed one, so the path
  // in the message is what tells the reader which file is meant.
  EXPECT_NE(message.find(missing), std::string::npos) << message;
}

// A set's own database is built while it is parsed; a build error met on the way waits for
// the end of the parse, and the parse report, when there is one, is what the file is refused
// with. Each case gives the message of a later file too, read whole before it is built.
struct PrecedenceCase {
  const char* name;
  std::string doctype;  // before the root
  std::string entries;
  const char* startsWith;  // the message's start; "" for a success
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) { *out << c.name; }

class RefusalPrecedence : public ParseFailures,
                          public ::testing::WithParamInterface<PrecedenceCase> {};

// The refusal of the file when it is read whole before anything is built.
std::string RecordsPathError(const std::string& path) {
  // The reader fills a tree and rules owned by a local DomReference owner, not a Varelle, so this
  // path shares no set with the one it is compared with. The target ALL makes sure that the filter
  // skips no entry.
  const Orvane::Installation installation = Orvane::Layout::CurrentInstallation();
  const std::string target = "ALL";
  const hyOptionsMap options;
  DomReference::TreeOwner owner;
  try {
    Orvane::DatabaseReader(owner.tree, owner.rules, {target, options, false, installation, &owner})
        .Read(path);
  } catch (const Orvane::BuildError& refused) {
    return refused.what();
  }
  // Empty for a file that is accepted, the same answer BuildError gives for one, so the two can be
  // compared directly in both outcomes.
  return std::string();
}

TEST_P(RefusalPrecedence, TheParseReportComesBeforeABuildErrorMetEarlier) {
  const PrecedenceCase& c = GetParam();
  // The file is put together by hand because the document type has to stand between the XML
  // declaration and the root element. A valid entry follows the failing ones, so the parse still
  // has something to read after the error.
  const std::string path = TestSupport::WriteFile(
      TestSupport::ScratchDir() + UniqueStem("precedence") + ".xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.doctype + "<PropertiesDB>\n" +
          WithGoodEntryFirst(c.entries) + Prop("after", "String", Default("a")) +
          "</PropertiesDB>\n");
  const std::string message = BuildError(path);
  EXPECT_EQ(message.rfind(c.startsWith, 0), 0u) << message;
  // Needed beside the prefix check, since any message starts with the empty text: for the case
  // "clean" this line is the one that demands that there be no message.
  EXPECT_EQ(message.empty(), std::string(c.startsWith).empty()) << message;
  // Both ways of reading must refuse a file with the very same words, whether its objects are
  // built during the parse or after it.
  EXPECT_EQ(message, RecordsPathError(path));
}

// This entry passes the validation and fails when its number is read; the next one fails the
// validation itself. Combined in both orders they show which of the two errors is reported.
const std::string kBadNumber = Prop("bad", "Numeric", Default("12abc"));
const std::string kSchemaError =
    Prop("invalid", "Numeric", Default("1") + "<lower>ten</lower><upper>20</upper>");
// An attribute list for an element the document type does not declare: a warning alone.
const std::string kWarningDoctype =
    "<!DOCTYPE PropertiesDB [\n  <!ATTLIST children id CDATA \"undeclared\">\n]>\n";
// Ends before the path, which differs from one test to the next.
const char* const kNumberMessage = "Varelle::ParsePropertiesDB() error in ";
const char* const kReport = "Error parsing file:\n";

// The parse report wins in either order, even when the number error was met first. A mere warning
// is enough to refuse a file, and it also comes before a number error. The last case gives "bad" a
// proper number and shows that the surrounding text is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalPrecedence,
    ::testing::Values(
        PrecedenceCase{"numberErrorAlone", "", kBadNumber, kNumberMessage},
        PrecedenceCase{"numberErrorBeforeSchemaError", "", kBadNumber + kSchemaError, kReport},
        PrecedenceCase{"schemaErrorBeforeNumberError", "", kSchemaError + kBadNumber, kReport},
        PrecedenceCase{"schemaErrorAlone", "", kSchemaError, kReport},
        PrecedenceCase{"warningOnly", kWarningDoctype, "", "Error parsing file:\nWarning at"},
        PrecedenceCase{"numberErrorAndWarning", kWarningDoctype, kBadNumber,
                       "Error parsing file:\nWarning at"},
        PrecedenceCase{"twoNumberErrorsTheFirstWins", "",
                       kBadNumber + Prop("worse", "Numeric", Default("x")),
                       "Varelle::ParsePropertiesDB() error in "},
        PrecedenceCase{"clean", "", Prop("bad", "Numeric", Default("12")), ""}),
    TestSupport::ByName());

TEST_F(ParseFailures, AnEntryTheFilterSkipsIsNeverRead) {
  // A property that the target filter skips is never read, broken numbers included.
  const std::string entries =
      Node("N", {}) +
      "<property id=\"skipped\"><target>PELDAW</target><name>s</name>"
      "<valueType>Numeric</valueType><defaultValue>x</defaultValue></property>\n";
  // The default "x" would refuse the file if the entry were built, as the cases above show for
  // other texts that are no number. The empty message proves that the filter decides before the
  // number is read.
  EXPECT_EQ(BuildError(WriteDatabase(entries), {"ARVENQ"}), "");
}

}  // namespace
}  // namespace SetTests
