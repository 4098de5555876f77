// The notes of docs/database-format.md, on small databases: how texts are cut, which rule
// texts match, how several conditions on one entry act, entries that stay disabled, parents
// that come late, repeated ids, and the flash-programmer node declared in the main database.
#include "docs/ScratchInstallation.h"
#include "shell/FamilyNames.h"
#include "support/LocalText.h"
#include "support/TestNames.h"

#include <string>

namespace SetTests {
namespace {

// Fixture for tests that depend on files lying beside the database: Write puts them into the
// scratch installation under fixed names, and BuildHere hands that same installation to the set.
// Tests that need no neighbouring files use Build with WriteDatabase instead.
class OwnInstallation : public ScratchInstallation {
protected:
  // The instruction set is fixed to "ALL" so no entry drops out because of its target. With flash
  // left false a test stays clear of the flash-programmer additions; the two tests at the end pass
  // true.
  RefPtr<Varelle> BuildHere(const std::string& path, const hyOptionsMap& options = {},
                            bool flash = false) {
    return Orvane::MakeRef<Varelle>("", "ALL", options, false, path, flash, installation);
  }
};

// Lists the ids of the objects GetChildren returns, which can be fewer than the ids the node
// declares. A null node or a failing call gives an empty list, so against a non-empty expectation
// it shows up as a plain mismatch, not a crash.
Strings ChildrenOf(Varelle& set, const std::string& id) {
  auto* node = As<Orvane::Node>(set, id);
  hyIProperties* children = nullptr;
  if (node == nullptr || node->GetChildren(&children) != NS_OK) return {};
  return IdsOf(children);
}

// ---- Texts ----

TEST_F(OwnInstallation, TextsAreTakenAsWrittenAndEndWithTheFirstTextNode) {
  Write("entities.dtd", "<!ENTITY vendor \"Acme\">\n");
  const struct {
    const char* content;  // of <defaultValue>
    std::string text;     // the String's value, in the local code page
  } cases[] = {
      {" spaced ", " spaced "},        {"A &amp; B", "A & B"},
      {"a&#233;b", TestSupport::Local("a\xC3\xA9" "b", "a\xE9" "b")},   {"<![CDATA[<x>]]>", "<x>"},
      {"x<!-- c -->y", "x"},           {"<b>bold</b>", ""},
      {"&vendor; Probe", ""},          {"Probe &vendor;", "Probe "},
  };
  std::string entries;
  int n = 0;
  for (const auto& c : cases) {
    entries += Prop("s" + std::to_string(n++), "String", "<defaultValue>" + std::string(c.content) +
                                                             "</defaultValue>");
  }
  entries += Prop("&vendor;", "String");  // attribute values expand their entities
  const std::string path =
      Write("PropertiesDB.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE PropertiesDB SYSTEM \"entities.dtd\">\n"
                                "<PropertiesDB>\n" + entries + "</PropertiesDB>\n");
  RefPtr<Varelle> set = BuildHere(path);
  n = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(TextValue(*set, "s" + std::to_string(n++)), c.text) << c.content;
  }
  EXPECT_TRUE(Has(*set, "Acme"));
}

TEST(DatabaseFormatClaims, ABooleanDefaultIsANumber) {
  // As a plain default the word "true" makes the whole build fail with an error text, unlike in
  // the uniqueDefault below, where the build succeeds.
  EXPECT_NE(BuildError(WriteDatabase(Prop("b", "Boolean", Default("true")))), "");
  // Option o=x makes the uniqueDefault of u apply. Its plain default is 1, so reading 0 afterwards
  // proves the word replaced it and was converted to zero.
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("b", "Boolean", Default("1")) +
      Prop("u", "Boolean",
           Default("1") + "<uniqueDefault value=\"true\"><o>x</o></uniqueDefault>")),
      SetArgs("ALL", {{"o", "x"}}));
  EXPECT_EQ(IntValue(*set, "b"), 1);
  EXPECT_EQ(IntValue(*set, "u"), 0);  // "true" reads as no digits
}

TEST(DatabaseFormatClaims, TheInstructionSetNameAllTakesEveryFamily) {
  // Two entries with different targets, so a filter for either single family would lose one of
  // them.
  const std::string entries = Prop("q", "Numeric", "<target>ARVENQ</target>" + Default("1")) +
                              Prop("c", "Numeric", "<target>ARVENC</target>" + Default("1"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries), SetArgs(Orvane::NormaliseIsaName("all")));
  EXPECT_TRUE(Has(*set, "q"));
  EXPECT_TRUE(Has(*set, "c"));
}

// ---- Rule texts ----

struct RuleTextCase {
  const char* name;
  // Also selects the setter in the test: a ChoiceList is set by text, the other types through
  // std::stoi.
  const char* sourceType;
  const char* sourceBody;  // default and values of the source
  const char* ruleText;
  // For sources other than a ChoiceList this must be a number std::stoi can read, or the test ends
  // with an exception.
  const char* set;         // the value given to the source, as text
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const RuleTextCase& c, std::ostream* out) { *out << c.name; }

class RuleTexts : public ::testing::TestWithParam<RuleTextCase> {};

// T has an enableIf on S, so whether T is enabled after the change tells if the rule text matched.
// Each case sets S to something other than its default, so the result comes from the change and
// not from the build.
TEST_P(RuleTexts, CompareByteForByteWithTheStoredText) {
  const RuleTextCase& c = GetParam();
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("S", c.sourceType, c.sourceBody) +
      Prop("T", "Numeric", Default("0") + EnableIfProperty("S", c.ruleText))));
  // Wrapped in std::string because comparing two const char pointers would compare addresses.
  if (std::string(c.sourceType) == "ChoiceList") {
    ASSERT_EQ(SetText(*set, "S", c.set), NS_OK);
  } else {
    ASSERT_EQ(SetInt(*set, "S", std::stoi(c.set)), NS_OK);
  }
  EXPECT_EQ(!Disabled(*set, "T"), c.matches) << "rule text \"" << c.ruleText << "\"";
}

const char* const kChoices = "<defaultValue>Console</defaultValue><values><value>Console</value>"
                             "<value>Log File</value></values>";

// A number is compared in its plain decimal form: 3 is matched by "3" but not by "03" or "+3",
// though all three mean the same value. Choices differ by letter case and by a trailing space.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleTexts,
    ::testing::Values(
        RuleTextCase{"booleanOne", "Boolean", "<defaultValue>0</defaultValue>", "1", "1", true},
        RuleTextCase{"booleanWord", "Boolean", "<defaultValue>0</defaultValue>", "true", "1",
                     false},
        RuleTextCase{"booleanSpace", "Boolean", "<defaultValue>0</defaultValue>", " 1", "1",
                     false},
        RuleTextCase{"numericPlain", "Numeric", "<defaultValue>0</defaultValue>", "3", "3", true},
        RuleTextCase{"numericNegative", "Numeric", "<defaultValue>0</defaultValue>", "-3", "-3",
                     true},
        RuleTextCase{"numericLeadingZero", "Numeric", "<defaultValue>0</defaultValue>", "03", "3",
                     false},
        RuleTextCase{"numericPlus", "Numeric", "<defaultValue>0</defaultValue>", "+3", "3", false},
        RuleTextCase{"choiceExact", "ChoiceList", kChoices, "Log File", "Log File", true},
        RuleTextCase{"choiceCase", "ChoiceList", kChoices, "log file", "Log File", false},
        RuleTextCase{"choiceSpace", "ChoiceList", kChoices, "Log File ", "Log File", false}),
    TestSupport::ByName());

// ---- Several conditions ----

TEST(DatabaseFormatClaims, ConditionsOnTwoSourcesFollowTheSourceThatChangedLast) {
  // Each source's rule writes the state of T outright, without looking at the other source. At the
  // end A is 1 and B is 0, which an "and" would leave disabled.
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("A", "Boolean", Default("0")) + Prop("B", "Boolean", Default("1")) +
      Prop("T", "Numeric",
           Default("0") + "<enableIf><property id=\"A\">1</property><property id=\"B\">1</property>"
                          "</enableIf>")));
  EXPECT_FALSE(Disabled(*set, "T"));  // built: B's rule came last
  ASSERT_EQ(SetInt(*set, "B", 0), NS_OK);
  EXPECT_TRUE(Disabled(*set, "T"));
  ASSERT_EQ(SetInt(*set, "A", 1), NS_OK);
  EXPECT_FALSE(Disabled(*set, "T"));  // neither "and" nor "or": A changed last
}

TEST(DatabaseFormatClaims, TwoValuesOfOneSourceEnableOnlyForTheLast) {
  // Both rules run on each change of A, in written order, and the later one overwrites the
  // earlier. With A at 1 the first enables T and the second disables it again; with A at 2 the
  // second has the final say and enables it.
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("A", "Numeric", Default("0")) +
      Prop("T", "Numeric",
           Default("0") + "<enableIf><property id=\"A\">1</property><property id=\"A\">2</property>"
                          "</enableIf>")));
  ASSERT_EQ(SetInt(*set, "A", 1), NS_OK);
  EXPECT_TRUE(Disabled(*set, "T"));
  ASSERT_EQ(SetInt(*set, "A", 2), NS_OK);
  EXPECT_FALSE(Disabled(*set, "T"));
}

TEST(DatabaseFormatClaims, OptionConditionsCombineAsOrAndNeverSwitchBack) {
  const std::string path = WriteDatabase(
      Prop("T", "Numeric", Default("0") + "<enableIf><iface>JTAG</iface><fam>X</fam></enableIf>"));
  EXPECT_TRUE(Disabled(*Build(path, SetArgs("ALL", {{"iface", "swd"}})), "T"));
  EXPECT_FALSE(Disabled(*Build(path, SetArgs("ALL", {{"iface", "swd"}, {"fam", "x"}})), "T"));
  RefPtr<Varelle> set = Build(path, SetArgs("ALL", {{"iface", "jtag"}}));
  EXPECT_FALSE(Disabled(*set, "T"));
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"iface", "swd"}});
  EXPECT_FALSE(Disabled(*set, "T"));
}

TEST(DatabaseFormatClaims, AnEnableIfWhoseRulesNeverActKeepsTheEntryDisabled) {
  // An enableIf disables the entry by its mere presence, and only a matching rule lifts that. Here
  // there is no rule, no such source, or a source (a Text, a node) without a value, which even an
  // empty rule text does not match.
  const char* const conditions[] = {
      "<enableIf/>",
      "<enableIf><property id=\"Missing\">1</property></enableIf>",
      "<enableIf><property id=\"Note\"></property></enableIf>",  // a Text holds no value
      "<enableIf><property id=\"Top\"></property></enableIf>",
  };
  for (const char* condition : conditions) {
    // Top and Note come before T, so the sources named by the conditions have already been read
    // when T is.
    RefPtr<Varelle> set = Build(WriteDatabase(Node("Top", {"Note", "T"}) + Prop("Note", "Text") +
                                              Prop("T", "Numeric", Default("0") + condition)));
    EXPECT_TRUE(Disabled(*set, "T")) << condition;
  }
}

// ---- Markers ----

TEST(DatabaseFormatClaims, MarkersCountByPresenceAndNodesReadNone) {
  // The contents "false" and "no" are ignored on p, while the same markers on the node Top have no
  // effect.
  RefPtr<Varelle> set = Build(WriteDatabase(
      Node("Top", {"p", "q"}, "<hidden/><readOnly/>") +
      Prop("p", "Numeric", Default("1") + "<readOnly>false</readOnly><hidden>no</hidden>") +
      Prop("q", "Numeric", Default("1"))));
  EXPECT_TRUE(Get(*set, "p")->IsReadOnly());
  EXPECT_FALSE(Get(*set, "p")->IsVisible());
  EXPECT_TRUE(Get(*set, "Top")->IsVisible());
  EXPECT_FALSE(Get(*set, "Top")->IsReadOnly());
  EXPECT_EQ(NodesOf(*set), (Strings{"Top"}));
  // A read-only property still takes a value, and SaveValues leaves it out.
  ASSERT_EQ(SetInt(*set, "p", 5), NS_OK);
  // q is the control: it gets the same new value as p but has no marker, so its presence in the
  // saved text shows that p was left out on purpose.
  ASSERT_EQ(SetInt(*set, "q", 5), NS_OK);
  EXPECT_EQ(IntValue(*set, "p"), 5);
  TestSupport::HostString saved;
  ASSERT_EQ(set->SaveValues(saved.Out()), NS_OK);
  EXPECT_EQ(saved.str().find("\"p\""), std::string::npos) << saved.str();
  EXPECT_NE(saved.str().find("\"q\""), std::string::npos) << saved.str();
}

TEST(DatabaseFormatClaims, ATextOrButtonIsEnoughToShowANode) {
  // Empty contains only a group without children, which is not enough for the node to be listed.
  RefPtr<Varelle> set = Build(WriteDatabase(Node("Note", {"n"}) + Prop("n", "Text") +
                                            Node("Action", {"b"}) + Prop("b", "Button") +
                                            Node("Empty", {"Inner"}) + Group("Inner", {})));
  EXPECT_EQ(NodesOf(*set), (Strings{"Note", "Action"}));
}

// ---- Order and ids ----

TEST(DatabaseFormatClaims, AnEntryReadBeforeItsContainerIsNotBeneathIt) {
  RefPtr<Varelle> set = Build(WriteDatabase(
      Prop("early", "Boolean", Default("0")) + Node("EarlyNode", {"a"}) +
      Group("EarlyGroup", {"b"}) + Prop("a", "Numeric", Default("1")) +
      Prop("b", "Numeric", Default("1")) +
      Node("Top", {"early", "EarlyNode", "EarlyGroup", "c"},
           "<disableIf><off>yes</off></disableIf>") +
      Prop("c", "Numeric", Default("1"))),
      SetArgs("ALL", {{"off", "yes"}}));
  // All three are listed by Top, yet without a parent, not counted, not disabled with Top.
  EXPECT_EQ(ChildrenOf(*set, "Top"), (Strings{"early", "EarlyNode", "EarlyGroup", "c"}));
  for (const char* id : {"early", "EarlyNode", "EarlyGroup"}) {
    EXPECT_EQ(Get(*set, id)->ParentId(), "") << id;
  }
  EXPECT_EQ(As<Orvane::Node>(*set, "Top")->ValueDescendants(), 1);
  EXPECT_TRUE(Disabled(*set, "c"));
  for (const char* id : {"early", "EarlyNode", "EarlyGroup", "a", "b"}) {
    EXPECT_FALSE(Disabled(*set, id)) << id;
  }
  // The node is top-level as well.
  EXPECT_EQ(NodesOf(*set), (Strings{"EarlyNode", "Top"}));
}

TEST(DatabaseFormatClaims, TheSecondListOfAChildStillListsItButIsNotItsParent) {
  RefPtr<Varelle> set = Build(WriteDatabase(Node("First", {"x"}) + Node("Second", {"x", "y"}) +
                                            Prop("x", "Numeric", Default("1")) +
                                            Prop("y", "Numeric", Default("1"))));
  // Being listed by a node and having it as parent are separate facts; code walking children must
  // not expect ParentId to lead back to the same node.
  EXPECT_EQ(ChildrenOf(*set, "Second"), (Strings{"x", "y"}));
  EXPECT_EQ(Get(*set, "x")->ParentId(), "First");
}

TEST(DatabaseFormatClaims, ARepeatedEntrysConditionsActOnTheFirstObject) {
  // The second X creates no object of its own; its conditions go to the first. Option o=Y matches
  // "y", so the value is 9, neither of the two plain defaults, and the enableIf keeps the first X
  // disabled until S becomes 1.
  RefPtr<Varelle> set = Build(
      WriteDatabase(Prop("S", "Boolean", Default("0")) + Prop("X", "Numeric", Default("1")) +
                    Prop("X", "Numeric",
                         Default("2") + EnableIfProperty("S", "1") +
                             "<uniqueDefault value=\"9\"><o>y</o></uniqueDefault>")),
      SetArgs("ALL", {{"o", "Y"}}));
  EXPECT_EQ(IntValue(*set, "X"), 9);
  EXPECT_TRUE(Disabled(*set, "X"));
  ASSERT_EQ(SetInt(*set, "S", 1), NS_OK);
  EXPECT_FALSE(Disabled(*set, "X"));
}

// ---- Flash programmer ----

TEST_F(OwnInstallation, AFlashNodeInTheMainDatabaseKeepsThePerPartFileAndTheSettingsOut) {
  // Named after the partnum option given below, so it is the per-part file this build would
  // otherwise be expected to pick up.
  Write("P1_FlashProperties.xml", DatabaseText(Prop("PartSetting", "Numeric", Default("1"))));
  const std::string withNode = Write(
      "PropertiesDB.xml", DatabaseText(Node("FlashProgrammerNode", {"Own"}) +
                                       Prop("Own", "Numeric", Default("1"))));
  RefPtr<Varelle> set = BuildHere(withNode, {{"partnum", "P1"}}, true);
  EXPECT_FALSE(Has(*set, "PartSetting"));
  EXPECT_FALSE(Has(*set, "FlashVerboseMode"));
  // The node carries five child ids, yet only Own resolves to an object. ChildIds reports declared
  // ids, ChildrenOf the entries that exist, so the two must not be used interchangeably.
  EXPECT_EQ(As<Orvane::Node>(*set, "FlashProgrammerNode")->ChildIds().size(), 5u);
  EXPECT_EQ(ChildrenOf(*set, "FlashProgrammerNode"), (Strings{"Own"}));
}

TEST_F(OwnInstallation, TheSerialFileNeedsTheExactWord) {
  Write("Serial_FlashProperties.xml", DatabaseText(Prop("SerialBaud", "Numeric", Default("9600"))));
  const std::string path = Write(
      "PropertiesDB.xml",
      DatabaseText(Prop("Probe", "Numeric",
                        Default("1") + "<disableIf><ConnectionClass>serial</ConnectionClass>"
                                       "</disableIf>")));
  RefPtr<Varelle> capital = BuildHere(path, {{"ConnectionClass", "Serial"}}, true);
  EXPECT_TRUE(Disabled(*capital, "Probe"));  // the option rule ignores letter case
  EXPECT_FALSE(Has(*capital, "SerialBaud"));  // the library's own test does not
  // Same database and files, with only the capital letter changed, so the missing SerialBaud above
  // is due to the spelling and not to an unreadable file.
  EXPECT_TRUE(Has(*BuildHere(path, {{"ConnectionClass", "serial"}}, true), "SerialBaud"));
}

}  // namespace
}  // namespace SetTests
