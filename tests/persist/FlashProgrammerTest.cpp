// The flash-programmer properties: part-number translation, the per-part and serial files,
// the four standard settings and when the set stops asking for them.
#include "PersistFixture.h"
#include "support/KeptTexts.h"

#include "model/ModelFixture.h"
#include "propertyset/PartTranslator.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace PersistTests {
namespace {

using Orvane::BooleanProperty;
using Orvane::IsPlainPartName;
using Orvane::Node;
using Orvane::NumericProperty;
using Orvane::TranslatePartNumber;
using Orvane::WildcardContains;
using Orvane::WildcardMatch;

// Translated by the sample installation's translator to its ARVQ2100 and ARVQ3300 files.
const char* const kPart2100 = "ARVQ2101F512";
const char* const kPart3300 = "ARVQ3310LQ144";

// Covers both matchers: WildcardMatch needs the pattern to cover the whole text, WildcardContains
// needs it to cover some stretch of it.
TEST(WildcardTest, StarStandsForExactlyOneCharacter) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  };
  // With one character for each star, text and pattern must be equally long: "ABC" fails against
  // "A*" because two pattern characters can't cover three. In "ARVQ5100" the star takes the 5, and
  // an empty pattern matches only an empty text.
  const Case matches[] = {
      {"ARVQ2100", "ARVQ2100", true}, {"ARVQ2100", "arvq2100", false},
      {"ARVQ5100", "ARVQ*100", true}, {"ARVQ*100", "ARVQ*100", true},
      {"ARVQ5101", "ARVQ*100", false}, {"AB", "**", true},
      {"ABC", "A*", false},           {"", "", true},
      {"A", "", false},
  };
  for (const Case& c : matches) {
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.matches) << c.text << " / " << c.pattern;
  }
  // The pattern is tried at each position. In "DK-ARVQ2101F512" it fits from the third character
  // on, with the star taking the 1 before the F; "DK-ARVQ2111F512" fails where the pattern wants a
  // 0. A text shorter than the pattern can't match, so "*" isn't found in an empty one.
  const Case contains[] = {
      {"DK-ARVQ2101F512", "-ARVQ210*F", true}, {"DK-ARVQ2111F512", "-ARVQ210*F", false},
      {"-ARVQ2101F", "-ARVQ210*F", true},      {"-ARVQ2101", "-ARVQ210*F", false},
      {"xxMIDyy", "MID", true},                {"xxmidyy", "MID", false},
      {"MI", "MID", false},                    {"abc", "*", true},
      {"", "*", false},                        {"ab", "a*c", false},
      {"aXcaYc", "a*c", true},
  };
  for (const Case& c : contains) {
    EXPECT_EQ(WildcardContains(c.text, c.pattern), c.matches) << c.text << " / " << c.pattern;
  }
}

TEST(PartNameTest, OnlyNamesThatStayInsideTheDirectoryArePlain) {
  // Dots are refused only when they are the whole name, as "." or "..". Three dots, a leading or
  // trailing dot, quotes and even the empty name count as plain.
  for (const std::string name :
       {"ARVQ2101F512", "DK-ARVQ2101F512", "ARVQ.2100", "...", ".x", "x.", "", "\"null\""}) {
    EXPECT_TRUE(IsPlainPartName(name)) << name;
  }
  // Both separators are refused on every platform, including the backslash where the system takes
  // it for an ordinary character.
  for (const std::string name : {"/", "a/b", "../../x/y", "/etc/passwd", "..\\x", "a\\b", ".",
                                 ".."}) {
    EXPECT_FALSE(IsPlainPartName(name)) << name;
  }
  // The explicit length keeps the zero byte in the string. A file call that takes a C string would
  // stop at it and see "..", so the check has to look at the whole std::string.
  EXPECT_FALSE(IsPlainPartName(std::string("..\0", 3)));
  EXPECT_FALSE(IsPlainPartName(std::string("ARVQ\0x", 6)));
}

// Builds sets over a main database that has no FlashProgrammerNode, so when that node or a flash
// setting turns up in a set, it came from a flash file. Tests choose the installation to control
// which translator and which per-part files are found.
class FlashTest : public PersistTest {
protected:
  void SetUp() override {
    PersistTest::SetUp();
    mainDatabase = WriteTemporary(
        TestSupport::ScratchDir() + UniqueName("flash_main") + ".xml",
        DatabaseText(StructureEntry("node", "MainNode", {"MainValue"}) +
                     PropertyEntry("MainValue", "Boolean", "<defaultValue>0</defaultValue>")));
  }

  RefPtr<Varelle> FlashSet(const hyOptionsMap& options,
                           const Orvane::Installation& installation =
                               TestSupport::StagedInstallation()) {
    return MakeSet(mainDatabase, options, true, installation);
  }

  // An installation whose database directory is directory, with the staged schemas.
  static Orvane::Installation At(const std::string& directory) {
    return {directory, TestSupport::StageSchemasDir()};
  }

  // A translator file in a directory of its own; returns the directory.
  std::string WriteTranslator(const std::string& text) {
    // The translator's file name is fixed, so each text needs a directory of its own; that lets
    // one test hold several translators. The trailing slash is required because file names are
    // appended to the directory as plain text.
    const std::string directory = TestSupport::ScratchDir() + UniqueName("translator") + "/";
    WriteTemporary(directory + "FlashPropertiesTranslator.xml", text);
    return directory;
  }

  // A flash-properties database at path with a node FlashProgrammerNode holding one Numeric
  // property of the given id.
  std::string WriteFlashFile(const std::string& path, const std::string& valueId) {
    return WriteTemporary(
        path, DatabaseText(StructureEntry("node", "FlashProgrammerNode", {valueId}) +
                           PropertyEntry(valueId, "Numeric", "<defaultValue>1</defaultValue>")));
  }

  std::string mainDatabase;
};

// Shows that the names of the root, the entries and the rules don't matter, and that comments and
// loose text between them are skipped. Entries are tried in document order and the first one with
// a matching rule gives the name.
TEST_F(FlashTest, TranslatorRulesWithWildcardsAndTheFirstMatchingEntry) {
  const std::string directory = WriteTranslator(
      "<?xml version=\"1.0\"?>\n<!-- before the root -->\n<anyRoot>\n"
      "  <!-- a comment where an entry could be -->\n"
      "  <first name=\"BEGINS\"><rule beginsWith=\"ARVQ*100\"/></first>\n"
      "  text between entries\n"
      "  <second name=\"ENDS\"><!-- a comment where a rule could be --><r endsWith=\"33*0-ES\"/>"
      "</second>\n"
      "  <e name=\"CONTAINS\"><r contains=\"-AB*D-\"/></e>\n"
      "  <e name=\"PLAIN\"><r contains=\"MID\"/></e>\n"
      "  <e name=\"EMPTYATTRS\"><r beginsWith=\"\" endsWith=\"\" contains=\"\"/>"
      "<r endsWith=\"QQ\"/></e>\n"
      "  <e name=\"EITHER\"><r beginsWith=\"ZZZ\" endsWith=\"YYY\"/></e>\n"
      "  <e name=\"FIRST\"><r beginsWith=\"DUP\"/></e>\n"
      "  <e name=\"SECOND\"><r beginsWith=\"DUP\"/><r beginsWith=\"SOLO\"/></e>\n"
      "  <e><r beginsWith=\"NONAME\"/></e>\n"
      "  <e name=\"NULLY\"><r contains=\"null\"/></e>\n"
      "</anyRoot>\n");
  struct Case {
    const char* part;
    const char* name;
    bool translated;  // the name comes from an entry, not from the part number
  };
  // "XARVQ3310-ES" ends with "3310-ES", where the star takes the 1. "1QQ" shows that a later rule
  // of an entry counts too, and "ZZZ1" and "1YYY" that one fitting attribute of a rule is enough.
  // Empty attributes match nothing, or EMPTYATTRS would swallow every part number that reaches it.
  // "NONAME1" matches an entry without a name, so it translates to an empty name. The quoted
  // "null" stays unchanged although the NULLY rule's text occurs in it.
  const Case cases[] = {
      {"ARVQ5100F", "BEGINS", true},  // the fifth character is the pattern's "*"
      {"ARVQ2100", "BEGINS", true},
      {"ARVQ5101", "ARVQ5101", false},
      {"ARVQ510", "ARVQ510", false},    // shorter than the pattern
      {"arvq5100", "arvq5100", false},  // letter case counts
      {"XARVQ3310-ES", "ENDS", true},
      {"33a0-ES", "ENDS", true},
      {"0-ES", "0-ES", false},  // shorter than the pattern
      {"P-ABXD-Q", "CONTAINS", true},
      {"-AB-D-", "CONTAINS", true},
      {"-ABD-", "-ABD-", false},
      {"P-abXD-", "P-abXD-", false},
      {"xMIDx", "PLAIN", true},
      {"1QQ", "EMPTYATTRS", true},
      {"ZZZ1", "EITHER", true},
      {"1YYY", "EITHER", true},
      {"DUP7", "FIRST", true},
      {"SOLO", "SECOND", true},
      {"NONAME1", "", true},
      {"xnullx", "NULLY", true},
      {"\"null\"", "\"null\"", false},
      {"", "", false},
      {"nomatch", "nomatch", false},
  };
  for (const Case& c : cases) {
    const Orvane::PartName part = TranslatePartNumber(c.part, At(directory));
    EXPECT_EQ(part.name, c.name) << "\"" << c.part << "\"";
    // Checked apart from the name, because an empty name can come from an entry, as for "NONAME1",
    // or from an empty part number.
    EXPECT_EQ(part.fromTranslator, c.translated) << "\"" << c.part << "\"";
  }
}

// A translator that can't be read counts as having no rules: the part number comes back as given
// and is marked as not translated.
TEST_F(FlashTest, UnreadableTranslatorLeavesThePartNumberUnchanged) {
  const std::string hit = "<e name=\"HIT\"><r beginsWith=\"P\"/></e>";
  // In order: a directory without the file, an empty file, a root that is never closed, a document
  // type that refers to an external file, and one that declares an external entity.
  const std::string directories[] = {
      TestSupport::ScratchDir() + UniqueName("no_translator") + "/",
      WriteTranslator(""),
      WriteTranslator("<t>" + hit),
      WriteTranslator("<!DOCTYPE t SYSTEM \"t.dtd\"><t>" + hit + "</t>"),
      WriteTranslator("<!DOCTYPE t [<!ENTITY x SYSTEM \"/etc/hostname\">]><t>" + hit +
                      "&x;</t>"),
  };
  for (const std::string& directory : directories) {
    const Orvane::PartName part = TranslatePartNumber("P1", At(directory));
    EXPECT_EQ(part.name, "P1") << directory;
    EXPECT_FALSE(part.fromTranslator) << directory;
  }
  // The counterpart: the same entry in a well-formed document does translate "P1", so the results
  // above are due to the documents and not to the rule.
  EXPECT_EQ(TranslatePartNumber("P1", At(WriteTranslator("<t>" + hit + "</t>"))).name, "HIT");
}

TEST_F(FlashTest, PerPartFileGetsTheFourStandardSettings) {
  RefPtr<Varelle> set = FlashSet({{"partnum", kPart2100}});
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->WithFlashProgrammer());

  // The ids that the per-part file brings, in its order. The standard settings are expected after
  // them, at the end of the same node.
  const Strings perPart = {"FlashEraseMode", "FlashKeepBootSector", "FlashVerifyAfterProgram",
                           "FlashSectorSizeKB", "FlashProgramClockKHz"};
  const Strings settings = {"FlashVerboseMode", "FlashTimeoutValue", "FlashDiagnostics",
                            "FlashRAMBackup"};
  Strings valueIds;
  for (const auto& property : set->Tree().ValueProperties()) valueIds.emplace_back(property->Id());
  Strings expected = {"MainValue"};
  expected.insert(expected.end(), perPart.begin(), perPart.end());
  expected.insert(expected.end(), settings.begin(), settings.end());
  EXPECT_EQ(valueIds, expected);

  Node* node = As<Node>(*set, "FlashProgrammerNode");
  ASSERT_NE(node, nullptr);
  // Leaves out the first id, MainValue, which belongs to the main database's node.
  EXPECT_EQ(TestSupport::Texts(node->ChildIds()), Strings(expected.begin() + 1, expected.end()));
  // Five values from the per-part file plus the four standard settings.
  EXPECT_EQ(node->ValueDescendants(), 9);
  hyIProperties* visible = nullptr;
  ASSERT_EQ(node->GetVisibleChildren(&visible), NS_OK);
  // Adopt takes over the reference that the getter handed out, so it is released once, at the end
  // of the scope. The result has to be checked first, as nothing has been handed out on failure.
  RefPtr<hyIProperties> held = RefPtr<hyIProperties>::Adopt(visible);
  // Of the four standard settings only FlashVerboseMode shows; FlashProgramClockKHz from the
  // per-part file is hidden as well.
  EXPECT_EQ(ModelTests::IdsOf(held.get()),
            (Strings{"FlashEraseMode", "FlashKeepBootSector", "FlashVerifyAfterProgram",
                     "FlashSectorSizeKB", "FlashVerboseMode"}));

  struct Setting {
    const char* id;
    PRInt32 type;
    const char* name;
    PRInt32 value;
    PRBool visible;
  };
  // The expected values serve as both current value and default below, since a set that has just
  // been built has no saved values applied.
  const Setting expectedSettings[] = {
      {"FlashVerboseMode", Orvane::kBooleanType, "Enable Verbose Output", 0, PR_TRUE},
      {"FlashTimeoutValue", Orvane::kNumericType, "Flash Timeout", 20, PR_FALSE},
      {"FlashDiagnostics", Orvane::kBooleanType, "Enable Flash Diagnostics", 0, PR_FALSE},
      {"FlashRAMBackup", Orvane::kBooleanType, "Enable Flash RAM Backup", 1, PR_FALSE},
  };
  for (const Setting& s : expectedSettings) {
    SCOPED_TRACE(s.id);
    RefPtr<Orvane::Property> property = set->GetProperty(std::string(s.id));
    ASSERT_TRUE(property);
    PRInt32 type = -1;
    PRBool flag = PR_TRUE;
    TestSupport::HostString name;
    EXPECT_EQ(property->GetType(&type), NS_OK);
    EXPECT_EQ(type, s.type);
    EXPECT_EQ(property->GetName(name.Out()), NS_OK);
    EXPECT_EQ(name.str(), s.name);
    EXPECT_EQ(property->GetVisible(&flag), NS_OK);
    EXPECT_EQ(flag, s.visible);
    // These four getters have the same signature, so pointers to them can share one loop; each
    // must report false for each setting.
    for (auto get : {&hyIProperty::GetDisabled, &hyIProperty::GetReadOnly,
                     &hyIProperty::GetNoDefault, &hyIProperty::GetExplicitlySet}) {
      // Set to true again before each call, so that a getter which reports success without writing
      // its result is caught.
      flag = PR_TRUE;
      EXPECT_EQ((property.get()->*get)(&flag), NS_OK);
      EXPECT_EQ(flag, PR_FALSE);
    }
    hyIProperty* parent = nullptr;
    ASSERT_EQ(property->GetParent(&parent), NS_OK);
    RefPtr<hyIProperty> heldParent = RefPtr<hyIProperty>::Adopt(parent);
    ASSERT_TRUE(heldParent);
    EXPECT_EQ(ModelTests::IdOf(heldParent.get()), "FlashProgrammerNode");
    // The cast gives the address of the set's PropertyOwner part, which is what Owner returns and
    // which may differ from the address of the whole object.
    EXPECT_EQ(property->Owner().get(), static_cast<Orvane::PropertyOwner*>(set.get()));
    // The property's class decides which checks apply. One that is neither Boolean nor Numeric
    // stops the test at the assertion in the other branch.
    if (auto* b = dynamic_cast<BooleanProperty*>(property.get())) {
      EXPECT_EQ(b->Value(), s.value);
      EXPECT_EQ(b->DefaultValue(), s.value);
      EXPECT_FALSE(b->ResetOnDisable());
    } else {
      auto* n = dynamic_cast<NumericProperty*>(property.get());
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->Value(), s.value);
      EXPECT_EQ(n->DefaultValue(), s.value);
      EXPECT_FALSE(n->HasBounds());
    }
  }
}

// Builds a set for each combination of options and checks three results: whether it still waits
// for flash options, whether the per-part file was read, and whether the serial file was.
TEST_F(FlashTest, OptionsDecideWhichFilesAreReadAndWhenTheSetStopsAsking) {
  struct Case {
    hyOptionsMap options;
    bool stillAsking;
    const char* perPartValue;  // a property of the per-part file read, or null
    bool serial;
  };
  // Option values are compared exactly: "true" turns the per-part file off, while "TRUE" and
  // "false" don't, and only "serial" in lower case brings the serial file. That file is read even
  // when the per-part one is turned off. A part number that leads to no file, even an empty one,
  // still ends the asking; one that is turned off by the option doesn't, unless the serial file is
  // read.
  const Case cases[] = {
      {{}, true, nullptr, false},
      {{{"partnum", kPart2100}}, false, "FlashKeepBootSector", false},
      {{{"partnum", "DK-ARVQ2101F512"}}, false, "FlashKeepBootSector", false},
      {{{"partnum", kPart3300}}, false, "FlashBank", false},
      {{{"partnum", kPart2100}, {"disableInternalFlashManager", "true"}}, true, nullptr, false},
      {{{"partnum", kPart2100}, {"disableInternalFlashManager", "TRUE"}},
       false, "FlashKeepBootSector", false},
      {{{"partnum", kPart2100}, {"disableInternalFlashManager", "false"}},
       false, "FlashKeepBootSector", false},
      {{{"disableInternalFlashManager", "true"}}, true, nullptr, false},
      {{{"partnum", kPart2100},
        {"disableInternalFlashManager", "true"},
        {"ConnectionClass", "serial"}},
       false, nullptr, true},
      {{{"ConnectionClass", "serial"}}, false, nullptr, true},
      {{{"ConnectionClass", "Serial"}}, true, nullptr, false},
      {{{"ConnectionClass", "usb"}}, true, nullptr, false},
      {{{"partnum", kPart3300}, {"ConnectionClass", "serial"}}, false, "FlashBank", true},
      {{{"partnum", UniqueName("ZZNOFILE")}}, false, nullptr, false},
      {{{"partnum", "arvq2101f512"}}, false, nullptr, false},
      {{{"partnum", ""}}, false, nullptr, false},
      {{{"partnum", "\"null\""}}, false, nullptr, false},
  };
  for (const Case& c : cases) {
    std::string label;
    // Names the options in each failure message, as the cases have no names of their own.
    for (const auto& option : c.options) label += option.first + "=" + option.second + " ";
    SCOPED_TRACE(label);
    RefPtr<Varelle> set = FlashSet(c.options);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->WithFlashProgrammer(), c.stillAsking);
    const bool perPart = c.perPartValue != nullptr;
    EXPECT_EQ(Has(*set, "FlashProgrammerNode"), perPart);
    if (perPart) {
      EXPECT_TRUE(Has(*set, c.perPartValue));
    }
    for (const char* setting :
         {"FlashVerboseMode", "FlashTimeoutValue", "FlashDiagnostics", "FlashRAMBackup"}) {
      // The standard settings come and go with the per-part file; the serial file alone doesn't
      // bring them.
      EXPECT_EQ(Has(*set, setting), perPart) << setting;
    }
    EXPECT_EQ(Has(*set, "SerialConnectionNode"), c.serial);
    EXPECT_EQ(Has(*set, "SerialBaudRate"), c.serial);
  }
}

// A part number is matched against the translator's rules at every position, so its length
// is bounded: one at the bound is read as any other, one past it reads no file and says so.
TEST_F(FlashTest, APartNumberLongerThanTheBoundReadsNoFlashFile) {
  // The translator finds this text by a rule that looks anywhere in the part number, so any number
  // of characters may stand before it.
  const std::string tail = "-ARVQ2101F512";  // the sample translator's ARVQ2100 entry
  // The tail has 13 characters, so with a bound of 256 this is 243 times X. The longer case puts
  // one more X before the tail, which makes 257.
  const std::string atBound(Orvane::kMaxPartNumberLength - tail.size(), 'X');
  for (const bool past : {false, true}) {
    const std::string part = atBound + (past ? "X" : "") + tail;
    SCOPED_TRACE(part.size());
    EXPECT_EQ(TranslatePartNumber(part, At(TestSupport::StageDatabaseDir())).fromTranslator, !past);
    ::testing::internal::CaptureStderr();
    RefPtr<Varelle> set = FlashSet({{"partnum", part}});
    // Fetched before the assertion below, because a failed assertion leaves the test at once and
    // stderr would stay captured.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(set);
    EXPECT_EQ(Has(*set, "FlashKeepBootSector"), !past);
    // The longer number is handled as one without a file: the set stops asking in both cases.
    EXPECT_FALSE(set->WithFlashProgrammer());
    // The message spells out 257 and 256, so a change to kMaxPartNumberLength has to be made in
    // this text too.
    EXPECT_EQ(err, past ? "the part number given is 257 characters long, more than the 256 a part "
                          "number may have: no flash-programmer file is read for it\n"
                        : "");
  }
}

TEST_F(FlashTest, PartNumberGivenLaterBuildsThePropertiesThen) {
  RefPtr<Varelle> set = FlashSet({});
  ASSERT_TRUE(set);
  ASSERT_TRUE(set->WithFlashProgrammer());
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  // An option that has nothing to do with the flash files leaves the set asking and builds
  // nothing.
  set->UpdateOptions({{"interface", "SWD"}});
  EXPECT_TRUE(set->WithFlashProgrammer());
  EXPECT_FALSE(Has(*set, "FlashProgrammerNode"));

  // The same set now builds the node and the standard settings, without being made anew.
  set->UpdateOptions({{"partnum", kPart2100}});
  EXPECT_FALSE(set->WithFlashProgrammer());
  EXPECT_TRUE(Has(*set, "FlashKeepBootSector"));
  EXPECT_TRUE(Has(*set, "FlashRAMBackup"));
}

// Once a set has its FlashProgrammerNode, neither a new part number nor a direct call adds to the
// node or replaces its properties.
TEST_F(FlashTest, SecondRunAfterTheNodeExistsBuildsNothingNew) {
  // A per-part file of its own, in the installation's directory, under a part number that the
  // sample translator leaves unchanged.
  const std::string part = UniqueName("ZZTEST");
  WriteFlashFile(TestSupport::StageDatabaseDir() + part + "_FlashProperties.xml", "ZZOnlyValue");
  {
    // Shows first that the file can be read under this part number. Without that, the missing
    // ZZOnlyValue further down would prove nothing.
    RefPtr<Varelle> reads = FlashSet({{"partnum", part}});
    ASSERT_TRUE(reads);
    EXPECT_TRUE(Has(*reads, "ZZOnlyValue"));
    EXPECT_TRUE(Has(*reads, "FlashVerboseMode"));
  }

  RefPtr<Varelle> set = FlashSet({{"partnum", kPart2100}});
  ASSERT_TRUE(set);
  // Keeps the objects' addresses and not their ids, so properties that were rebuilt under the same
  // ids would show as a difference. The set keeps the objects alive.
  std::vector<Orvane::Property*> before;
  for (const auto& property : set->Tree().ValueProperties()) before.push_back(property.get());
  const Strings childIds = TestSupport::Texts(As<Node>(*set, "FlashProgrammerNode")->ChildIds());
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"partnum", part}});
  // Called directly because a set that has stopped asking may not run it from UpdateOptions; this
  // way the second run takes place in any case.
  set->BuildFlashProgrammerProperties();
  EXPECT_FALSE(Has(*set, "ZZOnlyValue"));
  std::vector<Orvane::Property*> after;
  for (const auto& property : set->Tree().ValueProperties()) after.push_back(property.get());
  EXPECT_EQ(after, before);
  EXPECT_EQ(TestSupport::Texts(As<Node>(*set, "FlashProgrammerNode")->ChildIds()), childIds);
}

TEST_F(FlashTest, NodeInTheMainDatabaseKeepsThePerPartFileUnread) {
  const std::string path = WriteTemporary(
      TestSupport::ScratchDir() + UniqueName("flash_node_main") + ".xml",
      DatabaseText(StructureEntry("node", "FlashProgrammerNode", {"OwnFlashValue"}) +
                   PropertyEntry("OwnFlashValue", "Boolean", "<defaultValue>1</defaultValue>")));
  // Calls MakeSet directly, since FlashSet would use the fixture's main database, which lacks the
  // node.
  RefPtr<Varelle> set = MakeSet(path, {{"partnum", kPart2100}}, true);
  ASSERT_TRUE(set);
  // The part number ends the asking although no per-part file was read for it: the node that is
  // already there is enough.
  EXPECT_FALSE(set->WithFlashProgrammer());
  EXPECT_TRUE(Has(*set, "OwnFlashValue"));
  EXPECT_FALSE(Has(*set, "FlashKeepBootSector"));
  EXPECT_FALSE(Has(*set, "FlashEraseMode"));
}

TEST_F(FlashTest, PartNumberThatLeavesTheDirectoryNamesNoFile) {
  // A real flash file outside the database directory, and a part number whose path reaches it.
  const std::string outside = TestSupport::ScratchDir() + UniqueName("outside") + "/";
  const std::string outsideFile = WriteFlashFile(outside + "y_FlashProperties.xml", "OutsideValue");
  // The path from the database directory to the outside folder, with the y that begins the file's
  // name. The suffix _FlashProperties.xml is added to it as to any part number.
  const std::string upward =
      std::filesystem::relative(outside, TestSupport::StageDatabaseDir()).string() + "/y";
  ASSERT_EQ(upward.rfind(".." + TestSupport::Separator(), 0), 0u) << upward;
  // Opens the joined path to show that it leads to the file. The checks below therefore see a
  // refused name and not one that merely misses.
  ASSERT_TRUE(std::ifstream(TestSupport::StageDatabaseDir() + upward + "_FlashProperties.xml"))
      << "the path does not reach the file";
  {
    RefPtr<Varelle> direct = MakeSet(outsideFile);
    ASSERT_TRUE(direct);
    ASSERT_TRUE(Has(*direct, "OutsideValue")) << "the file is a database";
  }
  // Names that hold a separator, or are "." or "..", even where a file of that name exists.
  const std::string backslashed = "..\\" + UniqueName("zz") + "\\y";
  // Where the backslash is an ordinary character this makes a file directly in the database
  // directory, so the name would be found there if it weren't refused.
  WriteFlashFile(TestSupport::StageDatabaseDir() + backslashed + "_FlashProperties.xml",
                 "OutsideValue");
  WriteFlashFile(TestSupport::StageDatabaseDir() + "._FlashProperties.xml", "OutsideValue");
  WriteFlashFile(TestSupport::StageDatabaseDir() + ".._FlashProperties.xml", "OutsideValue");

  // The outside file by its relative path, plain and with "./" in front, then the three names
  // whose files were just written, the two dots followed by a zero byte, and the outside file by
  // its own path.
  const std::string parts[] = {upward,  "./" + upward, backslashed,
                               ".",     "..",          std::string("..\0", 3),
                               outside + "y"};
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    RefPtr<Varelle> set = FlashSet({{"partnum", part}});
    ASSERT_TRUE(set);
    EXPECT_FALSE(Has(*set, "OutsideValue"));
    EXPECT_FALSE(Has(*set, "FlashProgrammerNode"));
    EXPECT_FALSE(Has(*set, "FlashVerboseMode"));
    EXPECT_FALSE(set->WithFlashProgrammer()) << "handled as a missing file";
  }
}

// An installation of its own: <root>/propertyDB/ with a per-part file in a folder below it,
// flash files outside it (one in a sibling folder whose name begins with the database folder's
// name), links that point inside and out, and a translator that names them all. The database
// directory is also reachable through a link, <root>/linkedDB/.
class TranslatorPathTest : public FlashTest {
protected:
  void SetUp() override {
    FlashTest::SetUp();
    root = TestSupport::ScratchDir() + UniqueName("translator_paths") + "/";
    database = root + "propertyDB/";
    const std::string outside = root + "outside/";
    WriteFlashFile(database + "flash/ARVQSUB_FlashProperties.xml", "SubValue");
    WriteFlashFile(outside + "y_FlashProperties.xml", "OutsideValue");
    WriteFlashFile(root + "propertyDB-other/y_FlashProperties.xml", "OutsideValue");
    // A relative link target counts from the folder that holds the link, so this one leads to the
    // flash folder inside the database directory. The database folder has to exist by now, which
    // the files written above see to.
    ASSERT_TRUE(TestSupport::MakeLink("flash", database + "alias"));
    ASSERT_TRUE(TestSupport::MakeLink(outside, database + "linkout"));
    ASSERT_TRUE(TestSupport::MakeLink(outside + "y_FlashProperties.xml",
                                      database + "filelink_FlashProperties.xml"));
    // The target is never written, so this link leads nowhere.
    ASSERT_TRUE(TestSupport::MakeLink(outside + "none.xml",
                                      database + "dangling_FlashProperties.xml"));
    ASSERT_TRUE(TestSupport::MakeLink("propertyDB", root + "linkedDB"));

    std::string entries;
    for (const Entry& e : Entries()) {
      // The name goes into the attribute as it is, so it must hold no quotes, ampersands or angle
      // brackets. As the first matching entry wins, no key may begin with an earlier one: after
      // UP, a key such as UPPER would never be reached.
      entries += "<part name=\"" + e.name + "\"><match beginsWith=\"" + e.key + "\"/></part>\n";
    }
    WriteTemporary(database + "FlashPropertiesTranslator.xml",
                   "<FlashPropertiesTranslator>\n" + entries + "</FlashPropertiesTranslator>\n");
  }
  void TearDown() override {
    TestSupport::RemoveAll(root);
    FlashTest::TearDown();
  }

  struct Entry {
    std::string key;   // the part numbers that begin with it translate to name
    std::string name;
    bool names;        // whether the name names the file in the folder below
  };
  // A function and not a constant, because several names contain the paths that SetUp chooses.
  // SetUp writes the translator from this list and the test walks through the same list, so a new
  // case needs only a line here. For DEEPUP, "flash/.." leads back to the database folder, the
  // next ".." to the root, and "outside/y" to the file outside.
  std::vector<Entry> Entries() const {
    return {
        {"SUB", "flash/ARVQSUB", true},
        {"DOTS", "./flash/../flash//ARVQSUB", true},
        {"ALIAS", "alias/ARVQSUB", true},  // a link that stays inside
        {"INSIDE", database + "flash/ARVQSUB", true},  // absolute, but inside
        {"UP", "../outside/y", false},
        {"DEEPUP", "flash/../../outside/y", false},
        {"THROUGH", "missing/../../outside/y", false},  // through a folder that does not exist
        {"ABS", root + "outside/y", false},
        {"SIBLING", "../propertyDB-other/y", false},  // a prefix of the text, not of the path
        {"LINKOUT", "linkout/y", false},
        {"MISSINGLINK", "missing/../linkout/y", false},
        {"FILELINK", "filelink", false},
        {"DANGLING", "dangling", false},
    };
  }

  std::string root;
  std::string database;
};

TEST_F(TranslatorPathTest, TranslatedNameNamesAFileOnlyWhereItLiesInsideTheDatabaseDirectory) {
  // Each of the 13 names is tried twice, through the real directory and through the link to it, so
  // the answer must not depend on how the directory's own path is written.
  for (const std::string& directory : {database, root + "linkedDB/"}) {
    for (const Entry& e : Entries()) {
      SCOPED_TRACE(directory + ": " + e.name);
      bool names = e.names;
#ifdef _WIN32
      // Windows refuses a name that does not lie below the directory by its text before it
      // opens anything (a name may reach another machine): seen through the link, the real
      // directory's absolute path names nothing.
      if (directory != database && e.key == "INSIDE") names = false;
#endif
      // The added digit makes a part number that merely begins with the key: "UP1" translates to
      // "../outside/y".
      RefPtr<Varelle> set = FlashSet({{"partnum", e.key + "1"}}, At(directory));
      ASSERT_TRUE(set);
      // Expected for the refused names too: they end the asking just as a missing file does.
      EXPECT_FALSE(set->WithFlashProgrammer());
      EXPECT_EQ(Has(*set, "SubValue"), names);
      EXPECT_EQ(Has(*set, "FlashProgrammerNode"), names);
      EXPECT_EQ(Has(*set, "FlashVerboseMode"), names);
      // Expected of every name, because both files outside the directory hold a property of this
      // id.
      EXPECT_FALSE(Has(*set, "OutsideValue"));
    }
  }
}

TEST_F(TranslatorPathTest, UnmatchedPartNumberWithAFolderNamesNoFile) {
  // The same relative path as the host's part number: only a translator may name a folder.
  const Orvane::PartName part = TranslatePartNumber("flash/ARVQSUB", At(database));
  ASSERT_FALSE(part.fromTranslator);
  RefPtr<Varelle> set = FlashSet({{"partnum", "flash/ARVQSUB"}}, At(database));
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->WithFlashProgrammer()) << "handled as a missing file";
  EXPECT_FALSE(Has(*set, "SubValue"));
  EXPECT_FALSE(Has(*set, "FlashProgrammerNode"));
  EXPECT_FALSE(Has(*set, "FlashVerboseMode"));
}

}  // namespace
}  // namespace PersistTests
