// varelle why: the explanation of each state a property can be in, from a small database.
#include "CommandRun.h"
#include "SetLoader.h"
#include "propertyset/SetFixture.h"
#include "support/TestNames.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

namespace {

using SetTests::Default;
using SetTests::DisableIfProperty;
using SetTests::EnableIfProperty;
using SetTests::Group;
using SetTests::Node;
using SetTests::Prop;
using ::testing::HasSubstr;
using ::testing::Not;

using CommandRun::Result;

// Runs the why command in process on small databases, and in places on the sample installation,
// and checks its status, standard output and standard error. Why passes its arguments on as they
// are, while WhyOf puts a set for ALL in front and the one id at the end. The parameterised cases
// look for parts of an explanation and one test compares a whole one; the rest cover listings,
// unknown ids, usage errors, rule places and per-part files. Expected line numbers are counted by
// LineOf in the files themselves, so they follow a change to the text.
Result Why(const std::vector<std::string>& args) { return CommandRun::Run(VarelleCheck::RunWhy, args); }

// Writes an option condition for use inside a rule: Option("mode", "serial") gives an element
// named mode with the text serial. Nothing is escaped, so both arguments must already be valid
// XML.
std::string Option(const std::string& name, const std::string& expected) {
  return "<" + name + ">" + expected + "</" + name + ">";
}

// One node holding a group of plain cases, a group that is disabled, and a group with nothing
// in it. `source` is a Boolean at 0 and `flag` one at 1; every property is for every target
// ("ALL").
std::string Database() {
  // The defaults of source and flag decide which rules hold, so changing either one changes the
  // expected text of several cases. With source at 0, an enableIf on "1" fails and a disableIf on
  // "0" holds, and both want their property disabled. The group emptyGroup lists neverBuilt, which
  // has no entry here, and that is what leaves the group empty.
  return SetTests::WriteDatabase(
      Node("top", {"main", "closed", "emptyGroup"}) +
      Group("main", {"source", "flag", "offByEnableIf", "offByDisableIf", "offByOption",
                     "onByEnableIf", "torn", "hidden", "readOnly", "plain"}) +
      Group("closed", {"inside", "waiting"}, EnableIfProperty("source", "1")) +
      Group("emptyGroup", {"neverBuilt"}) +
      Prop("source", "Boolean", Default("0")) + Prop("flag", "Boolean", Default("1")) +
      Prop("offByEnableIf", "String", Default("x") + EnableIfProperty("source", "1")) +
      Prop("offByDisableIf", "String", Default("x") + DisableIfProperty("source", "0")) +
      Prop("offByOption", "String",
           Default("x") + "<disableIf>" + Option("mode", "serial") +
               "<property id=\"flag\">0</property></disableIf>") +
      Prop("onByEnableIf", "String", Default("x") + EnableIfProperty("source", "0")) +
      Prop("torn", "String",
           Default("x") + EnableIfProperty("source", "1") + DisableIfProperty("flag", "0")) +
      Prop("hidden", "String", Default("x") + "<hidden/>") +
      Prop("readOnly", "Numeric", Default("3") + "<readOnly/>") +
      Prop("plain", "String", Default("x")) + Prop("inside", "String", Default("x")) +
      Prop("waiting", "String", Default("x") + DisableIfProperty("flag", "1")));
}

// Explains one id in the set for ALL, with the extra arguments placed before the id. The default
// for db is evaluated at each call that omits it, so such a call writes a database of its own. A
// test that needs the path in its expected text must call Database() first and pass the result.
Result WhyOf(const std::string& id, std::vector<std::string> extra = {},
             const std::string& db = Database()) {
  std::vector<std::string> args{"--isa", "ALL", "--db", db};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(id);
  return Why(args);
}

// One run of the command and what its output must hold. The field savedSource comes last and has a
// default, so a case can leave it out of its braces and then runs without --load.
struct ExplanationCase {
  const char* name;
  const char* id;
  std::vector<std::string> extra;     // more arguments
  std::vector<std::string> expected;  // lines or parts of lines, each in the output
  const char* savedSource = nullptr;  // a value of source restored with --load
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter, so it
// must stay in the namespace of ExplanationCase. Without it a failure would show the bytes of the
// struct.
void PrintTo(const ExplanationCase& c, std::ostream* out) { *out << c.name; }

class WhyExplanation : public ::testing::TestWithParam<ExplanationCase> {};

TEST_P(WhyExplanation, NamesTheRulesAndTheirSourcesCurrentValues) {
  const ExplanationCase& c = GetParam();
  // The parameter is const and shared, so the --load arguments are added to a copy.
  std::vector<std::string> extra = c.extra;
  if (c.savedSource != nullptr) {
    extra.push_back("--load");
    // The saved text holds a value for source alone. With "1" it replaces the default 0, so the
    // enableIf of offByEnableIf comes to hold and the property is enabled.
    extra.push_back(TestSupport::WriteFile(
        TestSupport::ScratchDir() + "values.xml",
        std::string("<PropertyValues><property id=\"source\"><curValue>") + c.savedSource +
            "</curValue></property></PropertyValues>"));
  }
  const Result result = WhyOf(c.id, extra);
  ASSERT_EQ(result.status, 0) << result.err;
  // A successful run must also leave standard error empty, so even a warning fails the case.
  EXPECT_EQ(result.err, "");
  // Each part is searched for on its own, so the order of the parts and the text between them are
  // not checked. Where one part spans several lines, those lines must follow each other directly.
  for (const std::string& part : c.expected) EXPECT_THAT(result.out, HasSubstr(part));
}

// What a rule wants is separate from whether it holds: an enableIf that fails wants the property
// disabled, and a disableIf that fails wants it enabled. For torn, source is "0", so the enableIf
// on "1" fails and wants it disabled, while flag is "1", so the disableIf on "0" fails and wants
// it enabled; both wishes must appear. An option rule that does not hold has no effect and leaves
// the property rules in force, as the two offByOption cases show.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhyExplanation,
    ::testing::Values(
        ExplanationCase{"EnableIfNotHolding", "offByEnableIf", {},
                        {"disabled: yes, by its own flag\n  own flag: set\n",
                         "    enableIf source = \"1\": does not hold, source is \"0\"; wants it "
                         "disabled\n"}},
        ExplanationCase{"DisableIfHolding", "offByDisableIf", {},
                        {"disabled: yes, by its own flag\n",
                         "    disableIf source = \"0\": holds, source is \"0\"; wants it "
                         "disabled\n"}},
        // The option rule holds (letter case aside) and switches off the property rule of
        // its direction.
        ExplanationCase{"OptionRuleHolding", "offByOption", {"--option", "mode=SERIAL"},
                        {"disabled: yes, by its own flag\n",
                         "    option disableIf mode = \"serial\": holds, mode is \"SERIAL\" "
                         "(letter case is ignored); disabled it and switched off its disableIf "
                         "property rules\n",
                         "    disableIf flag = \"0\": switched off, as option disableIf mode = "
                         "\"serial\" holds\n"}},
        ExplanationCase{"OptionRuleNotHolding", "offByOption", {},
                        {"disabled: no, it is enabled\n",
                         "    option disableIf mode = \"serial\": does not hold, no option mode; "
                         "no effect\n",
                         "    disableIf flag = \"0\": does not hold, flag is \"1\"; wants it "
                         "enabled\n"}},
        ExplanationCase{"DisabledAncestor", "inside", {},
                        {"disabled: yes, through group closed\n",
                         "  own flag: clear; it has no enable or disable rules\n",
                         "  group closed: own flag set\n",
                         "    enableIf source = \"1\": does not hold, source is \"0\"; wants it "
                         "disabled\n"}},
        // Its rule wants it disabled but made no change while its group was disabled.
        ExplanationCase{"RuleThatHasNotActed", "waiting", {},
                        {"disabled: yes, through group closed\n",
                         "  own flag: clear; the rules that want it disabled made no change",
                         "    disableIf flag = \"1\": holds, flag is \"1\"; wants it disabled\n"}},
        ExplanationCase{"RulesThatDisagree", "torn", {},
                        {"disabled: no, it is enabled\n",
                         "  own flag: clear; its rules disagree, and the one that acted last "
                         "decides",
                         "wants it disabled\n", "wants it enabled\n"}},
        ExplanationCase{"EnabledByItsRule", "onByEnableIf", {},
                        {"disabled: no, it is enabled\n  own flag: clear\n",
                         "    enableIf source = \"0\": holds, source is \"0\"; wants it enabled\n",
                         "  no enclosing node or group is disabled\n"}},
        ExplanationCase{"SavedValuesChangeTheSource", "offByEnableIf", {},
                        {"disabled: no, it is enabled\n",
                         "    enableIf source = \"1\": holds, source is \"1\"; wants it enabled\n"},
                        "1"},
        ExplanationCase{"Hidden", "hidden", {},
                        {"hidden: yes, the host's listings of visible properties leave it out\n"
                         "  it is marked hidden in its entry\n"}},
        ExplanationCase{"EmptyGroupUnderANode", "emptyGroup", {},
                        {"hidden: yes,",
                         "  it holds no value property in this set, and node top leaves out "
                         "empty nodes and groups\n",
                         "read-only: no (it holds no value)\n"}},
        ExplanationCase{"ReadOnly", "readOnly", {},
                        {"read-only: yes\n  its entry is marked readOnly: the host shows the "
                         "value but does not let the user edit it"}},
        ExplanationCase{"Writable", "plain", {},
                        {"hidden: no, it is listed under top > main\n",
                         "read-only: no, the user may edit it\n"}}),
    TestSupport::ByName());

// The line of a file that holds marker first, as "FILE:LINE" for the file as named.
std::string LineOf(const std::string& file, const std::string& marker) {
  const std::string text = TestSupport::ReadFile(file);
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return file + ":" + std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1);
}

TEST(WhyCommand, TheWholeExplanationOfAPropertyInAGroup) {
  // The database is made here because its path is part of the expected text, quoted in the heading
  // and again in the place of the rule.
  const std::string db = Database();
  const Result result = WhyOf("offByDisableIf", {}, db);
  ASSERT_EQ(result.status, 0) << result.err;
  // The whole text is compared, so a change to the order, indentation or wording of any section
  // fails here. The rule is expected at the line where the entry of offByDisableIf opens.
  EXPECT_EQ(result.out,
            "offByDisableIf: String \"offByDisableIf\"\n"
            "  set: ALL (--isa ALL) from " + VarelleCheck::Quoted(db) + "; options: target=\"ALL\"\n"
            "  under: top > main\n"
            "  value: \"x\" (the default)\n"
            "\n"
            "disabled: yes, by its own flag\n"
            "  own flag: set\n"
            "    disableIf source = \"0\": holds, source is \"0\"; wants it disabled\n"
            "      at " + LineOf(db, "<property id=\"offByDisableIf\">") + "\n"
            "  no enclosing node or group is disabled\n"
            "hidden: no, it is listed under top > main\n"
            "read-only: no, the user may edit it\n");
}

// A group read before the node that lists it has no parent, yet the node lists it, and the
// host sees what it holds there; where that listing would close a loop, the node leaves it
// out and the host does not.
TEST(WhyCommand, AGroupReadBeforeItsListerIsShownWhereItIsListed) {
  // The order of these entries is what the test depends on: Early comes before Holder, and Looping
  // before Back. Looping and Back list each other, so following Top > Back > Looping would lead to
  // Back again.
  const std::string db = SetTests::WriteDatabase(
      Group("Early", {"inEarly"}) + Group("Looping", {"inLoop", "Back"}) +
      Node("Holder", {"Early", "c"}) + Group("Back", {"Looping", "inBack"}) +
      Node("Top", {"Back", "t"}) + Prop("inEarly", "String", Default("x")) +
      Prop("inLoop", "String", Default("x")) + Prop("inBack", "String", Default("x")) +
      Prop("c", "String", Default("x")) + Prop("t", "String", Default("x")));
  const Result early = WhyOf("inEarly", {}, db);
  ASSERT_EQ(early.status, 0) << early.err;
  // The two paths differ: "under" follows the parents, and Early has none, while the listing
  // starts at Holder, which names Early.
  EXPECT_THAT(early.out, HasSubstr("  under: Early\n"));
  EXPECT_THAT(early.out, HasSubstr("hidden: no, it is listed under Holder > Early\n"));
  const Result looping = WhyOf("inLoop", {}, db);
  ASSERT_EQ(looping.status, 0) << looping.err;
  // Looping is listed by Back alone, and that is the listing left out, so inLoop is hidden. The
  // property inBack hangs on Back itself, which Top still lists.
  EXPECT_THAT(looping.out, HasSubstr("hidden: yes,"));
  EXPECT_THAT(WhyOf("inBack", {}, db).out, HasSubstr("hidden: no, it is listed under Top > Back\n"));
}

TEST(WhyCommand, AnIdTheSetDoesNotHaveIsAFailureThatSaysWhereItIs) {
  // The only property is for the target ARVENQ, while --isa ARM9 builds a set for ARVENC, so the
  // id exists in the database but not in the set.
  const std::string path = SetTests::WriteDatabase(
      Node("n", {"forOther"}) + Prop("forOther", "String", "<target>ARVENQ</target>" + Default("x")));
  // An id known for another target gets a message that names its type and offers no nearest id.
  const Result other = Why({"--isa", "ARM9", "--db", path, "forOther"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "");
  EXPECT_EQ(other.err,
            "varelle why: no property forOther in the set for ARVENC; the database has it as a "
            "String for other targets\n");

  // Only the first letter differs, yet the id counts as absent from the whole database, so the
  // message names the file and then the nearest id.
  const Result nowhere = Why({"--isa", "ARM9", "--db", path, "ForOther"});  // ids keep case
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "varelle why: no property ForOther in the set for ARVENC, nor in " +
                             path + " for any target; did you mean 'forOther'?\n");
  // A slip of a letter gets the nearest id of the database; one near none gets no hint.
  EXPECT_THAT(Why({"--isa", "ARM9", "--db", path, "forOhter"}).err,
              HasSubstr("; did you mean 'forOther'?\n"));
  EXPECT_THAT(Why({"--isa", "ARM9", "--db", path, "somethingElse"}).err,
              Not(HasSubstr("did you mean")));
}

TEST(WhyCommand, UsageErrorsAndFailuresHaveTheirStatus) {
  const std::string db = Database();
  // The text breaks off inside a tag, so it is not well-formed XML. It serves below both as a
  // database and as a saved-values file, and each use must fail with status 1.
  const std::string bad = TestSupport::WriteFile(
      TestSupport::ScratchDir() + "why-not-xml.xml", "<PropertiesDB><property");
  // Status 2 stands for a command line that cannot be used as given, and status 1 for a usable one
  // whose files are absent or refused.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"plain"}, 2, "varelle why: give exactly one of --isa NAME and --generic\n"},
      {{"--isa"}, 2, "varelle why: option '--isa' needs a value\n"},
      {{"--isa", "ALL", "--db", db}, 2, "varelle why: give exactly one ID\n"},
      {{"--isa", "ALL", "--db", db, "plain", "hidden"}, 2,
       "varelle why: give exactly one ID\n"},
      {{"--isa", "ALL", "--option", "mode", "plain"}, 2,
       "varelle why: --option needs NAME=VALUE, not 'mode'\n"},
      {{"--isa", "ALL", "--bogus", "plain"}, 2, "varelle why: unknown option '--bogus' for why\n"},
      {{"--isa", "ALL", "--db", "/nonexistent/db.xml", "plain"}, 1,
       "varelle why: no database file /nonexistent/db.xml\n"},
      {{"--isa", "ALL", "--db", bad, "plain"}, 1, "varelle why: "},
      {{"--isa", "ALL", "--db", db, "--load", bad, "plain"}, 1,
       "varelle why: the saved values in " + bad + " were refused (not a saved-values text)\n"},
      {{"--isa", "ALL", "--db", db, "--load", "/nonexistent/v.xml", "plain"}, 1,
       "varelle why: cannot read /nonexistent/v.xml: "},
  };
  for (const Case& c : cases) {
    const Result result = Why(c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    // Only the start of standard error is compared, because a usage text or a reason can follow
    // the message. If the output is shorter than the message, substr returns what there is and the
    // comparison fails.
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    // The usage text is required after a wrong command line only; for status 1 the case does not
    // look for it.
    if (c.status == 2) {
      EXPECT_THAT(result.err, HasSubstr("usage: varelle why"));
    }
  }
  // Help that was asked for is a success and goes to standard output, unlike the usage text that
  // follows an error.
  const Result help = Why({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: varelle why --isa NAME"));
}

// The sample installation, as docs/rules.md shows it: the group disabled the property first,
// so its own rule made no change.
TEST(WhyCommand, TheSampleExplainsTheScanChainOnACortexM) {
  // No --db is given, so the result rests on the entries and defaults of the sample database.
  // JTAGChainPosition must be "0" there for the quoted disableIf to hold.
  const Result result = Why({"--isa", "Cortex_M4", "JTAGIRPreBits"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("disabled: yes, through group JTAGChainGroup\n"
                                    "  own flag: clear; the rules that want it disabled made no "
                                    "change"));
  EXPECT_THAT(result.out, HasSubstr("    disableIf JTAGChainPosition = \"0\": holds, "
                                    "JTAGChainPosition is \"0\"; wants it disabled\n"));
  // An option rule is quoted even when the command line gives no such option, and it then says
  // that it has no effect.
  EXPECT_THAT(result.out, HasSubstr("    option enableIf interface = \"JTAG\": does not hold, "
                                    "no option interface; no effect\n"));
}

// Each rule quoted is followed by the file and line where it is written: in the database, and
// in the per-part file that the part number brings in.
TEST(WhyCommand, EachRuleQuotedIsFollowedByItsFileAndLine) {
  const Result sample = Why({"--isa", "Cortex_M4", "JTAGIRPreBits"});
  ASSERT_EQ(sample.status, 0) << sample.err;
  const std::string source = TestSupport::SourceDir() + "data/propertyDB/PropertiesDB.xml";
  // LineOf takes the first match, so an earlier entry in the sample database with the same
  // condition would move the expected line away from the rule of JTAGIRPreBits.
  const std::string written = LineOf(source, "<property id=\"JTAGChainPosition\">0</property>");
  // Just the colon and the number are kept, since the path the command prints need not be the one
  // in the source tree. Searching from the end matters on Windows, where a drive letter brings a
  // colon of its own: "C:/a.xml:42" gives ":42".
  const std::string line = written.substr(written.rfind(':'));
  // The place must come on the line directly below the rule it belongs to.
  EXPECT_THAT(sample.out, HasSubstr("wants it disabled\n      at "));
  EXPECT_THAT(sample.out, HasSubstr("PropertiesDB.xml" + line + "\n")) << sample.out;

  const std::string folder = TestSupport::ScratchDir() + "places/";
  const std::string database = TestSupport::WriteFile(
      folder + "PropertiesDB.xml",
      SetTests::DatabaseText(Node("n", {"switch"}) + Prop("switch", "Boolean", Default("0"))));
  // The translator maps a part number that begins with P1 to the name MYPART, which leads to
  // MYPART_FlashProperties.xml. The option partnum=P1-7 below begins that way.
  TestSupport::WriteFile(folder + "FlashPropertiesTranslator.xml",
                         "<t><e name=\"MYPART\"><r beginsWith=\"P1\"/></e></t>\n");
  // The rule of Erase names switch, which is defined in the main database, so its value can be
  // quoted only when both files end up in one set.
  const std::string perPart = TestSupport::WriteFile(
      folder + "MYPART_FlashProperties.xml",
      SetTests::DatabaseText(Node("FlashProgrammerNode", {"Erase"}) +
                             Prop("Erase", "Boolean", Default("0") + EnableIfProperty("switch", "1"))));
  const Result flash = Why({"--isa", "ALL", "--db", database, "--option", "partnum=P1-7", "Erase"});
  ASSERT_EQ(flash.status, 0) << flash.err;
  // The expected line is counted in the per-part file and not in the main database, which has no
  // entry for Erase.
  const std::string place = LineOf(perPart, "<property id=\"Erase\">");
  EXPECT_THAT(flash.out, HasSubstr("    enableIf switch = \"1\": does not hold, switch is \"0\"; "
                                   "wants it disabled\n      at "));
  // The file name and the line are checked together, while the folder in front of them is left
  // open.
  EXPECT_THAT(flash.out, HasSubstr("MYPART_FlashProperties.xml" + place.substr(place.rfind(':')) + "\n"))
      << flash.out;
}

// --db reads a database as the host's --db does: the per-part file the translator beside it
// names is read from its folder.
TEST(WhyCommand, ADatabaseElsewhereReadsThePerPartFileBesideIt) {
  // A folder separate from the one in the test above keeps the two sets of equally named files
  // apart.
  const std::string folder = TestSupport::ScratchDir() + "beside/";
  const std::string database = TestSupport::WriteFile(
      folder + "PropertiesDB.xml",
      SetTests::DatabaseText(Node("n", {"plain"}) + Prop("plain", "String", Default("x"))));
  TestSupport::WriteFile(folder + "FlashPropertiesTranslator.xml",
                         "<t><e name=\"MYPART\"><r beginsWith=\"P1\"/></e></t>\n");
  // FlashBeside is defined in this file alone. If the per-part file were not read, the id would be
  // unknown and the command would end with status 1.
  TestSupport::WriteFile(folder + "MYPART_FlashProperties.xml",
                         SetTests::DatabaseText(Node("FlashProgrammerNode", {"FlashBeside"}) +
                                                Prop("FlashBeside", "Numeric", Default("1"))));
  const Result result =
      Why({"--isa", "ALL", "--db", database, "--option", "partnum=P1-7", "FlashBeside"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Reading the extra file must not add a message to standard error either.
  EXPECT_EQ(result.err, "");
}

}  // namespace
