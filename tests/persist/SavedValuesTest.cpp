// Saving the explicitly set values as a text and restoring them, with and without marking.
#include "PersistFixture.h"
#include "XmlAllocations.h"

#include "base/Frames.h"
#include "persist/SavedValues.h"
#include "support/LocalText.h"
#include "xml/XMLLoader.h"

#include <limits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace PersistTests {
namespace {

using Orvane::BooleanProperty;
using Orvane::ChoiceListProperty;
using Orvane::NumericProperty;
using Orvane::StringListProperty;
using Orvane::StringProperty;

// A saved-values text of id/value pairs, written by hand and checked against the schema.
std::string SavedText(const std::vector<SavedEntry>& entries) {
  // Values go in unescaped, so callers pass only text without markup characters.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertyValues>\n";
  for (const SavedEntry& entry : entries) {
    text += "  <property id=\"" + entry.id + "\"><curValue>" + entry.value +
            "</curValue></property>\n";
  }
  text += "</PropertyValues>\n";
  // This does not stop the test: a refused text is reported and still returned.
  EXPECT_TRUE(SaveSchemaAccepts(text));
  return text;
}

// One tree with every value class, a read-only and a bounded property, a Text, a Button and
// a child id that names nothing. The value properties come in another order than the tree's
// depth-first order, so the two save operations can be told apart.
std::string SampleDatabase() {
  // Entries create the values as Limited, Kind, Mode, Elsewhere, Fixed, Label, Count, Flag.
  // Depth-first from RootNode they come as Flag, Count, Label, Mode, Kind, Limited, Fixed.
  // Elsewhere hangs under OtherNode, so a subtree save from RootNode does not reach it.
  return DatabaseText(
      StructureEntry("node", "RootNode",
                     {"Flag", "Count", "Label", "Inner", "Fixed", "Note", "Go", "Ghost"}) +
      StructureEntry("group", "Inner", {"Mode", "Kind", "Limited"}) +
      StructureEntry("node", "OtherNode", {"Elsewhere"}) +
      PropertyEntry("Limited", "Numeric",
                    "<defaultValue>10</defaultValue><lower>0</lower><upper>100</upper>") +
      PropertyEntry("Kind", "ChoiceList",
                    "<defaultValue>X</defaultValue><values><v>X</v><v>Y</v></values>") +
      PropertyEntry("Mode", "StringList",
                    "<defaultValue>A</defaultValue><values><v>A</v><v>B</v></values>") +
      PropertyEntry("Elsewhere", "String", "<defaultValue></defaultValue>") +
      PropertyEntry("Fixed", "Numeric", "<readOnly/><defaultValue>3</defaultValue>") +
      PropertyEntry("Label", "String", "<defaultValue>abc</defaultValue>") +
      PropertyEntry("Count", "Numeric", "<defaultValue>7</defaultValue>") +
      PropertyEntry("Flag", "Boolean", "<defaultValue>0</defaultValue>") +
      PropertyEntry("Note", "Text") + PropertyEntry("Go", "Button", "<action>go</action>"));
}

// Gives each test its own database file and one set built from it, with every property at its
// default and none marked as explicitly set.
class SavedValuesTest : public PersistTest {
protected:
  void SetUp() override {
    PersistTest::SetUp();
    databasePath = WriteTemporary(TestSupport::ScratchDir() + UniqueName("saved_db") + ".xml",
                                  SampleDatabase());
    set = MakeSet(databasePath);
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference set
    // without checking it.
    ASSERT_TRUE(set);
  }
  void TearDown() override {
    // The set has to go before the base TearDown, which ends in the leak check and would still
    // find its components alive.
    set.Reset();
    PersistTest::TearDown();
  }

  // Reads the same file again, so the new set starts from the defaults and shares no values with
  // the member set.
  RefPtr<Varelle> NewSet() { return MakeSet(databasePath); }

  std::string databasePath;
  RefPtr<Varelle> set;
};

TEST_F(SavedValuesTest, NothingSetGivesARootWithoutChildren) {
  const std::string text = SaveAll(*set);
  // Finding the text at position 0 with rfind is a starts-with test. The literal ends before the
  // closing of the declaration, so further attributes there are accepted.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << text;
  // An empty result is still a complete document: a self-closed root on a line of its own.
  EXPECT_NE(text.find("\n<PropertyValues/>\n"), std::string::npos) << text;
  EXPECT_TRUE(EntriesOf(text).empty());
  EXPECT_TRUE(EntriesOf(SaveSubtree(*set, "RootNode")).empty());
}

TEST_F(SavedValuesTest, SaveValuesWritesTheExplicitlySetValuesInCreationOrder) {
  // Holds both kinds of quote, an ampersand and angle brackets, so the save has to escape some
  // characters and leave others alone.
  const std::string markup = "<a href=\"x\"> & 'y'";
  ASSERT_EQ(As<BooleanProperty>(*set, "Flag")->SetValue(1), NS_OK);
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(-5), NS_OK);
  ASSERT_EQ(As<StringProperty>(*set, "Label")->SetValue(markup.c_str()), NS_OK);
  ASSERT_EQ(As<StringListProperty>(*set, "Mode")->SetValue("B"), NS_OK);
  ASSERT_EQ(As<ChoiceListProperty>(*set, "Kind")->SetValue("Y"), NS_OK);
  ASSERT_EQ(As<StringProperty>(*set, "Elsewhere")->SetValue("  two  "), NS_OK);
  // 100 is the upper bound itself, which counts as inside the range.
  ASSERT_EQ(As<NumericProperty>(*set, "Limited")->SetValue(100), NS_OK);

  const std::string text = SaveAll(*set);
  // The values were set starting with Flag, but the expected order is that of the database
  // entries, starting with Limited. Fixed is absent because nothing set it.
  const SavedEntries expected = {{"Limited", "100"}, {"Kind", "Y"},   {"Mode", "B"},
                                 {"Elsewhere", "  two  "}, {"Label", markup}, {"Count", "-5"},
                                 {"Flag", "1"}};
  EXPECT_EQ(EntriesOf(text), expected);
  // Pretty-printed: one element per line, two spaces per level, markup escaped.
  EXPECT_NE(text.find("  <property id=\"Flag\">\n    <curValue>1</curValue>\n  </property>\n"),
            std::string::npos)
      << text;
  // Quotes need no escaping in element content, so only the angle brackets and the ampersand are
  // replaced.
  EXPECT_NE(text.find("<curValue>&lt;a href=\"x\"&gt; &amp; 'y'</curValue>"), std::string::npos)
      << text;
  // Lines end in a bare line feed on output.
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(SavedValuesTest, ValueThatXmlCannotCarryIsLeftOutAndTheOthersAreSaved) {
  ASSERT_EQ(As<BooleanProperty>(*set, "Flag")->SetValue(1), NS_OK);
  ASSERT_EQ(As<StringProperty>(*set, "Label")->SetValue("bell\x07here"), NS_OK);
  // Tab is one of the three control characters that XML 1.0 allows, along with line feed and
  // carriage return, so this value must survive next to the refused 0x07.
  ASSERT_EQ(As<StringProperty>(*set, "Elsewhere")->SetValue("tab\there"), NS_OK);

  const SavedEntries expected = {{"Elsewhere", "tab\there"}, {"Flag", "1"}};
  EXPECT_EQ(EntriesOf(SaveAll(*set)), expected);
  // Elsewhere lies under OtherNode and Label is left out, so only Flag remains below RootNode.
  EXPECT_EQ(EntriesOf(SaveSubtree(*set, "RootNode")), (SavedEntries{{"Flag", "1"}}));
}

TEST_F(SavedValuesTest, EveryTextXmlCannotCarryIsLeftOutWithAMessageNamingIt) {
  // Each is stored as given and cannot be written as it is: the writer refuses the
  // non-characters and would replace what the local code page does not read, saving another
  // value. Offsets count the bytes of the text as the host gave it.
  const struct {
    const char* what;
    std::string text;
    const char* why;  // what the message says of it
  } unsaveable[] = {
      {"C0 control", "bell\x07here",
       "the control character 0x07 at offset 4, which XML cannot carry"},
      {"C0 control first", "\x1F", "the control character 0x1F at offset 0, which XML cannot carry"},
#ifdef _WIN32
      // Windows-1252 reads every byte; the one byte of e acute comes before the control.
      {"first of several", "caf\xE9\x01\xFF",
       "the control character 0x01 at offset 4, which XML cannot carry"},
#else
      // UTF-8 is the local code page; what the writer refuses among its characters.
      {"U+FFFE", "a\xEF\xBF\xBE" "b", "U+FFFE at offset 1, which XML cannot carry"},
      {"U+FFFF", "a\xEF\xBF\xBF" "b", "U+FFFF at offset 1, which XML cannot carry"},
      // A surrogate's three bytes are no UTF-8.
      {"high surrogate", "a\xED\xA0\x80" "b", "bytes that are not UTF-8, from offset 1"},
      {"low surrogate", "a\xED\xBF\xBF" "b", "bytes that are not UTF-8, from offset 1"},
      {"byte 0xFF", "a\xFF" "b", "bytes that are not UTF-8, from offset 1"},
      {"lone continuation byte", "a\x80" "b", "bytes that are not UTF-8, from offset 1"},
      {"truncated sequence", "ab\xE2\x82", "bytes that are not UTF-8, from offset 2"},
      {"overlong slash", "a\xC0\xAF" "b", "bytes that are not UTF-8, from offset 1"},
      {"overlong three-byte form", "a\xE0\x80\xAF" "b",
       "bytes that are not UTF-8, from offset 1"},
      {"above U+10FFFF", "a\xF4\x90\x80\x80" "b", "bytes that are not UTF-8, from offset 1"},
      {"first of several", "caf\xC3\xA9\x01\xFF",
       "the control character 0x01 at offset 5, which XML cannot carry"},
      {"a character after the bytes", "a\xFF\x01",
       "bytes that are not UTF-8, from offset 1"},
#endif
  };
  for (const auto& c : unsaveable) {
    SCOPED_TRACE(c.what);
    RefPtr<Varelle> fresh = NewSet();
    ASSERT_EQ(As<BooleanProperty>(*fresh, "Flag")->SetValue(1), NS_OK);
    ASSERT_EQ(As<StringProperty>(*fresh, "Label")->SetValue(c.text.c_str()), NS_OK);
    ASSERT_EQ(As<StringProperty>(*fresh, "Elsewhere")->SetValue("kept"), NS_OK);
    const std::string line = std::string("Varelle: the value of \"Label\" is left out of the saved "
                                         "values: it holds ") + c.why + "\n";
    ::testing::internal::CaptureStderr();
    const std::string text = SaveAll(*fresh);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(EntriesOf(text), (SavedEntries{{"Elsewhere", "kept"}, {"Flag", "1"}}));
    EXPECT_EQ(messages, line);
    // The subtree save leaves it out the same way.
    ::testing::internal::CaptureStderr();
    const std::string subtree = SaveSubtree(*fresh, "RootNode");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    EXPECT_EQ(EntriesOf(subtree), (SavedEntries{{"Flag", "1"}}));
  }
}

TEST_F(SavedValuesTest, EveryCharacterXmlCarriesIsSavedAndRestoredAsItIs) {
  // In the local code page: UTF-8 on Linux, where these are characters XML carries, and
  // Windows-1252 on Windows, which reads every byte (the same bytes, and all the others
  // from 0x80 up) as a character XML carries.
  std::vector<std::string> texts = {"caf\xC3\xA9", "\xEF\xBF\xBD", "\xEE\x80\x80",
                                    "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF",
                                    "tab\tline\nreturn\r"};
#ifdef _WIN32
  std::string high;
  for (int byte = 0x80; byte <= 0xFF; ++byte) high += static_cast<char>(byte);
  texts.push_back(high);
#endif
  for (const std::string& value : texts) {
    SCOPED_TRACE(value);
    RefPtr<Varelle> fresh = NewSet();
    ASSERT_EQ(As<StringProperty>(*fresh, "Label")->SetValue(value.c_str()), NS_OK);
    ::testing::internal::CaptureStderr();
    const std::string text = SaveAll(*fresh);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is left out";
    RefPtr<Varelle> restored = NewSet();
    ASSERT_EQ(restored->LoadValues(text.c_str()), NS_OK) << text;
    EXPECT_EQ(As<StringProperty>(*restored, "Label")->Value(), value);
  }
}

// A value that is not ASCII is written as UTF-8 and comes back in the local code page, byte for
// byte: set, save, load and save again give the same text.
TEST_F(SavedValuesTest, ANonAsciiValueIsSavedAsUtf8AndRestoredInTheLocalCodePage) {
  const std::string value = TestSupport::Local("caf\xC3\xA9", "caf\xE9");
  ASSERT_EQ(As<StringProperty>(*set, "Label")->SetValue(value.c_str()), NS_OK);
  ::testing::internal::CaptureStderr();
  const std::string text = SaveAll(*set);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(text.find("<curValue>caf\xC3\xA9</curValue>"), std::string::npos) << text;

  RefPtr<Varelle> restored = NewSet();
  ASSERT_EQ(restored->LoadValues(text.c_str()), NS_OK) << text;
  EXPECT_EQ(As<StringProperty>(*restored, "Label")->Value(), value);
  EXPECT_EQ(SaveAll(*restored), text);
}

// The host's copy of either save is the whole text the save functions write for the set, a
// value that is not ASCII included: nothing is cut short or changed on the way to the host.
TEST_F(SavedValuesTest, TheHostsCopyIsTheWholeSavedText) {
  ASSERT_EQ(As<StringProperty>(*set, "Label")
                ->SetValue(TestSupport::Local("caf\xC3\xA9", "caf\xE9").c_str()),
            NS_OK);
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(9), NS_OK);
  ASSERT_EQ(As<StringListProperty>(*set, "Mode")->SetValue("B"), NS_OK);
  const std::string all = SaveAll(*set);
  EXPECT_EQ(all, Orvane::SaveValuesText(set->Tree().ValueProperties()));
  EXPECT_EQ(EntriesOf(all).size(), 3u) << all;
  const std::string inner = SaveSubtree(*set, "Inner");
  const RefPtr<Orvane::Property> start = set->GetProperty(std::string("Inner"));
  EXPECT_EQ(inner, Orvane::SaveSubtreeText(*set, start.get()));
  EXPECT_EQ(EntriesOf(inner), (SavedEntries{{"Mode", "B"}}));
}

TEST_F(SavedValuesTest, ReadOnlyPropertyIsSavedBySubtreeSaveButNotBySaveValues) {
  // Restoring is the way to give the read-only Fixed a value here: LoadValues changes it from 3 to
  // 9 and marks it.
  ASSERT_EQ(set->LoadValues(SavedText({{"Fixed", "9"}, {"Flag", "1"}}).c_str()), NS_OK);
  ASSERT_TRUE(As<NumericProperty>(*set, "Fixed")->IsExplicitlySet());
  EXPECT_EQ(As<NumericProperty>(*set, "Fixed")->Value(), 9);

  // Fixed is marked and still missing, so SaveValues filters on read-only as well as on the mark.
  EXPECT_EQ(EntriesOf(SaveAll(*set)), (SavedEntries{{"Flag", "1"}}));
  EXPECT_EQ(EntriesOf(SaveSubtree(*set, "RootNode")),
            (SavedEntries{{"Flag", "1"}, {"Fixed", "9"}}));
  // A value property can be the start itself and then yields just its own entry.
  EXPECT_EQ(EntriesOf(SaveSubtree(*set, "Fixed")), (SavedEntries{{"Fixed", "9"}}));
}

TEST_F(SavedValuesTest, SubtreeSaveIsFlatDepthFirstAndLeavesOutWhatIsNotAValueSetExplicitly) {
  // Everything but Label explicitly set.
  ASSERT_EQ(set->LoadValues(SavedText({{"Flag", "1"}, {"Count", "1"}, {"Mode", "B"},
                                       {"Kind", "Y"}, {"Limited", "1"}, {"Fixed", "1"},
                                       {"Elsewhere", "e"}})
                                .c_str()),
            NS_OK);
  struct Case {
    const char* id;
    SavedEntries expected;
  };
  // The last six rows all give an empty but valid text with NS_OK: Label is a value that was not
  // set, Note and Go carry no value, Ghost is listed as a child but does not exist, "rootnode"
  // differs in case, and the empty id names nothing.
  const Case cases[] = {
      {"RootNode",
       {{"Flag", "1"}, {"Count", "1"}, {"Mode", "B"}, {"Kind", "Y"}, {"Limited", "1"},
        {"Fixed", "1"}}},
      {"Inner", {{"Mode", "B"}, {"Kind", "Y"}, {"Limited", "1"}}},
      {"OtherNode", {{"Elsewhere", "e"}}},
      {"Count", {{"Count", "1"}}},
      {"Label", {}},
      {"Note", {}},
      {"Go", {}},
      {"Ghost", {}},
      {"rootnode", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntriesOf(SaveSubtree(*set, c.id)), c.expected) << "from \"" << c.id << "\"";
  }
}

TEST_F(SavedValuesTest, SubtreeSaveStopsAtANodeThatListsItsOwnAncestor) {
  // Loop lists itself, and its group lists Loop again: a walk that follows every child id
  // never ends. A value property reached twice without a cycle is written twice.
  const std::string path = WriteTemporary(
      TestSupport::ScratchDir() + UniqueName("cycle_db") + ".xml",
      DatabaseText(StructureEntry("node", "Loop", {"Loop", "Back", "A"}) +
                   StructureEntry("group", "Back", {"Loop", "B", "Shared"}) +
                   StructureEntry("group", "Twin", {"Shared"}) +
                   StructureEntry("node", "Top", {"Loop", "Twin"}) +
                   PropertyEntry("A", "Numeric", "<defaultValue>0</defaultValue>") +
                   PropertyEntry("B", "Numeric", "<defaultValue>0</defaultValue>") +
                   PropertyEntry("Shared", "Numeric", "<defaultValue>0</defaultValue>")));
  RefPtr<Varelle> looped = MakeSet(path);
  ASSERT_TRUE(looped);
  ASSERT_EQ(looped->LoadValues(SavedText({{"A", "1"}, {"B", "2"}, {"Shared", "3"}}).c_str()),
            NS_OK);

  // Loop's own entry in its child list is skipped. Back comes next, skips Loop because it is an
  // ancestor, and gives B and Shared; A follows last.
  EXPECT_EQ(EntriesOf(SaveSubtree(*looped, "Loop")),
            (SavedEntries{{"B", "2"}, {"Shared", "3"}, {"A", "1"}}));
  // The same cycle entered from the other side: Loop is walked first and skips both itself and
  // Back, which leaves A, and then Back goes on with B and Shared.
  EXPECT_EQ(EntriesOf(SaveSubtree(*looped, "Back")),
            (SavedEntries{{"A", "1"}, {"B", "2"}, {"Shared", "3"}}));
  // Shared appears once through Back and once through Twin. Only nodes on the current path may be
  // skipped; remembering every property already written would lose the second entry.
  EXPECT_EQ(EntriesOf(SaveSubtree(*looped, "Top")),
            (SavedEntries{{"B", "2"}, {"Shared", "3"}, {"A", "1"}, {"Shared", "3"}}));
}

TEST_F(SavedValuesTest, LoadValuesRestoresEverySavedValueFromThePrettyPrintedText) {
  ASSERT_EQ(As<BooleanProperty>(*set, "Flag")->SetValue(1), NS_OK);
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(-5), NS_OK);
  // The lower bound itself, which is accepted like the upper one.
  ASSERT_EQ(As<NumericProperty>(*set, "Limited")->SetValue(0), NS_OK);
  ASSERT_EQ(As<StringProperty>(*set, "Label")->SetValue("<&> \"q\" 'a'"), NS_OK);
  // An empty text that is not among the listed values A and B. It must come back as an explicitly
  // set empty value and not as the default A.
  ASSERT_EQ(As<StringListProperty>(*set, "Mode")->SetValue(""), NS_OK);
  // Also outside the listed values, and with characters of two and three bytes in UTF-8.
  ASSERT_EQ(As<ChoiceListProperty>(*set, "Kind")->SetValue("K\xC3\xA4se \xE2\x82\xAC"), NS_OK);
  ASSERT_EQ(As<StringProperty>(*set, "Elsewhere")->SetValue("  two\tspaced  "), NS_OK);
  const std::string text = SaveAll(*set);
  // Fatal, because the restore below is meant to read a text with whitespace between its elements;
  // without it the test would prove less than its name says.
  ASSERT_NE(text.find("\n  <property id=\"Flag\">\n    <curValue>1</curValue>\n  </property>\n"),
            std::string::npos)
      << "not pretty-printed:\n"
      << text;

  RefPtr<Varelle> restored = NewSet();
  ASSERT_TRUE(restored);
  // Subscribed before the restore, so the list holds all that LoadValues reports and nothing from
  // building the set.
  const std::shared_ptr<Strings> changes = RecordValueChanges(*restored);
  ASSERT_EQ(restored->LoadValues(text.c_str()), NS_OK);
  // The marks are part of the compared texts, so each restored value must also be explicitly set,
  // and Fixed must stay unmarked.
  EXPECT_EQ(ValuesOf(*restored), ValuesOf(*set));
  // Each changed value is reported as a host change would be, in document order.
  EXPECT_EQ(*changes, (Strings{"Limited", "Kind", "Mode", "Elsewhere", "Label", "Count", "Flag"}));
  // Saving the restored set gives the same text byte for byte.
  EXPECT_EQ(SaveAll(*restored), text);
}

TEST_F(SavedValuesTest, RefusedTextChangesNothing) {
  // Set before the recording starts, so the change list stays empty unless a refused text causes
  // an entry.
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(9), NS_OK);
  const std::map<std::string, std::string> before = ValuesOf(*set);
  const std::shared_ptr<Strings> changes = RecordValueChanges(*set);
  // Flag defaults to 0, so if this element were applied from any of the texts below, the values
  // would show "1*" after LoadValues or "1" after LoadDefaultValues.
  const std::string flag = "<property id=\"Flag\"><curValue>1</curValue></property>";
  const std::string cases[] = {
      "",
      "not XML at all",
      // Well-formed up to its end: the complete first element is not applied either.
      "<PropertyValues>" + flag + "<property id=\"Count\"><curValue>1</curValue>",
      "<PropertyValues>" + flag + "</PropertyValues><extra/>",
      "<Values>" + flag + "</Values>",
      "<PropertyValues xmlns=\"urn:other\">" + flag + "</PropertyValues>",
      "<!DOCTYPE PropertyValues SYSTEM \"file:///etc/passwd\"><PropertyValues>" + flag +
          "</PropertyValues>",
      // A saved-values text has no use for a document type, not even an internal one.
      "<!DOCTYPE PropertyValues [<!ENTITY one \"1\">]><PropertyValues>"
      "<property id=\"Flag\"><curValue>&one;</curValue></property></PropertyValues>",
      "<!DOCTYPE PropertyValues><PropertyValues>" + flag + "</PropertyValues>",
      // Draws only a warning (the declared encoding contradicts the bytes): refused as well.
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><PropertyValues>" + flag + "</PropertyValues>",
  };
  for (const std::string& text : cases) {
    // Both calls get every text, and the values are compared after the pair, so a change made by
    // either one shows.
    EXPECT_EQ(set->LoadValues(text.c_str()), NS_ERROR_FAILURE) << text;
    EXPECT_EQ(set->LoadDefaultValues(text.c_str()), NS_ERROR_FAILURE) << text;
    EXPECT_EQ(ValuesOf(*set), before) << text;
  }
  EXPECT_TRUE(changes->empty());
  // The schema check of the saved texts refuses such texts too.
  EXPECT_FALSE(SaveSchemaAccepts("<Values>" + flag + "</Values>"));
}

// A refused text says why on standard error, as a refused database does: the call, that
// nothing was applied, and the parser's place in the text.
TEST_F(SavedValuesTest, RefusedTextSaysWhereItIsBroken) {
  const struct {
    const char* text;
    bool asDefaults;
    // Places are line and column, counted from 1. The first text is 36 characters long, so its
    // missing end is reported at column 37; the 9 characters of the second put its error at column
    // 10. That one is well-formed and fails only against the schema, hence "Error" and not "Fatal
    // Error".
    const char* expected;  // found in the one line written
  } cases[] = {
      {"<PropertyValues><property id=\"Flag\">", false, "Fatal Error at (1, 37)"},
      {"<Values/>", false, "Error at (1, 10)"},
      {"not XML at all", true, "Fatal Error at (1, 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    const nsresult rv = c.asDefaults ? set->LoadDefaultValues(c.text) : set->LoadValues(c.text);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rv, NS_ERROR_FAILURE);
    const std::string call = c.asDefaults ? "Varelle::LoadDefaultValues()" : "Varelle::LoadValues()";
    // The message must begin with the name of the call, so the two restore operations can be told
    // apart in the output.
    EXPECT_EQ(said.rfind(call + " refused the saved values, and applied none: Error parsing file:\n",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find(c.expected), std::string::npos) << said;
  }
  // An accepted text says nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(set->LoadValues("<PropertyValues/>"), NS_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SavedValuesTest, ParseOrConversionThatThrowsAppliesNothing) {
  ASSERT_TRUE(XmlAllocationsControlled());
  const std::string text = SavedText({{"Flag", "1"}, {"Count", "-5"}, {"Label", "restored"},
                                      {"Mode", "B"}, {"Limited", "42"}});
  // The restore reads the text in one pass, the conversions of ids and values among the
  // parser's own allocations, and the parser's teardown last. The parser does not survive a
  // failed allocation while it builds a content model (at the first entry) or frees its
  // grammar (at the end), so the allocations failed are the first one and those of the
  // entries after the first, told apart by the allocations of one entry and of two.
  const auto restoreAllocations = [&](const std::string& restored) {
    RefPtr<Varelle> probe = NewSet();
    EXPECT_TRUE(probe);
    XmlAllocationProbe counting;
    EXPECT_EQ(probe->LoadValues(restored.c_str()), NS_OK);
    return counting.Count();
  };
  const long oneEntry = restoreAllocations(SavedText({{"Flag", "1"}}));
  const long perEntry = restoreAllocations(SavedText({{"Flag", "1"}, {"Count", "-5"}})) - oneEntry;
  ASSERT_GT(perEntry, 1) << "one conversion or more per element";

  // Memory running out is not the text's fault: the restore fails with the out-of-memory
  // result and does not call the text refused.
  std::vector<long> failing = {1};
  for (long n = oneEntry + 1; n <= oneEntry + 3 * perEntry; ++n) failing.push_back(n);
  for (long n : failing) {
    RefPtr<Varelle> target = NewSet();
    ASSERT_TRUE(target);
    ASSERT_EQ(As<NumericProperty>(*target, "Count")->SetValue(9), NS_OK);
    const std::map<std::string, std::string> before = ValuesOf(*target);
    const std::shared_ptr<Strings> changes = RecordValueChanges(*target);
    nsresult rv = NS_OK;
    testing::internal::CaptureStderr();
    {
#if defined(__SANITIZE_ADDRESS__)
      // The parser library leaks a name it was building when an allocation for it fails
      // inside a start tag; the restores that succeed are checked for leaks.
      __lsan::ScopedDisabler leaksInTheParserLibrary;
#endif
      XmlAllocationProbe failure(n);
      rv = target->LoadValues(text.c_str());
      EXPECT_TRUE(failure.Failed()) << "allocation " << n;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "allocation " << n;
    EXPECT_EQ(rv, NS_ERROR_OUT_OF_MEMORY) << "allocation " << n;
    EXPECT_EQ(ValuesOf(*target), before) << "allocation " << n;
    EXPECT_TRUE(changes->empty()) << "allocation " << n;
  }
}

TEST_F(SavedValuesTest, LoadDefaultValuesLeavesExplicitlySetPropertiesAloneAndMarksNothing) {
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(9), NS_OK);
  const std::string text = SavedText({{"Count", "5"}, {"Flag", "1"}, {"Label", "def"}});

  ASSERT_EQ(set->LoadDefaultValues(text.c_str()), NS_OK);
  std::map<std::string, std::string> values = ValuesOf(*set);
  // The 5 in the text is ignored because Count is explicitly set, while Flag and Label take their
  // new values without a mark.
  EXPECT_EQ(values["Count"], "9*");
  EXPECT_EQ(values["Flag"], "1");
  EXPECT_EQ(values["Label"], "def");
  // Values loaded as defaults are not saved, so Count is the only entry.
  EXPECT_EQ(EntriesOf(SaveAll(*set)), (SavedEntries{{"Count", "9"}}));

  // LoadValues changes and marks both kinds, also a value that is already current.
  ASSERT_EQ(set->LoadValues(text.c_str()), NS_OK);
  // ValuesOf returns a snapshot, so it is taken again after the second load. Flag already held 1
  // and now gains its mark.
  values = ValuesOf(*set);
  EXPECT_EQ(values["Count"], "5*");
  EXPECT_EQ(values["Flag"], "1*");
  EXPECT_EQ(values["Label"], "def*");
  EXPECT_EQ(EntriesOf(SaveAll(*set)),
            (SavedEntries{{"Label", "def"}, {"Count", "5"}, {"Flag", "1"}}));
}

TEST_F(SavedValuesTest, UnknownIdsAndPropertiesWithoutAValueAreSkippedAndLaterElementsWin) {
  // Away from its default 0, so the empty element for Flag further down has something to change.
  ASSERT_EQ(As<BooleanProperty>(*set, "Flag")->SetValue(1), NS_OK);
  const std::string text =
      "<?xml version=\"1.0\"?>\n<PropertyValues>\n"
      "  <!-- a comment between the elements -->\n"
      "  <property id=\"Nope\"><curValue>1</curValue></property>\n"
      "  <property id=\"\"><curValue>1</curValue></property>\n"
      "  <property id=\"RootNode\"><curValue>1</curValue></property>\n"
      "  <property id=\"Inner\"><curValue>1</curValue></property>\n"
      "  <property id=\"Note\"><curValue>1</curValue></property>\n"
      "  <property id=\"Go\"><curValue>1</curValue></property>\n"
      "  <property id=\"count\"><curValue>100</curValue></property>\n"
      "  <property id=\"Count\"><curValue>1</curValue></property>\n"
      "  <property id=\"Label\"> <!-- before the value --> <curValue>x</curValue></property>\n"
      "  <property id=\"Count\"><curValue>2</curValue></property>\n"
      "  <property id=\"Flag\"><curValue/></property>\n"
      "</PropertyValues>\n";
  // The schema allows unknown ids, repeated ids and empty values, so what follows tests the
  // skipping and not a refusal of the whole text.
  ASSERT_TRUE(SaveSchemaAccepts(text));
  ASSERT_EQ(set->LoadValues(text.c_str()), NS_OK);
  std::map<std::string, std::string> values = ValuesOf(*set);
  // The two Count elements are applied in order, 1 and then 2. The one with id "count" matches
  // nothing because ids are case-sensitive; its 100 would stand out.
  EXPECT_EQ(values["Count"], "2*");
  EXPECT_EQ(values["Label"], "x*");
  EXPECT_EQ(values["Flag"], "0*") << "an empty value reads as 0";
  for (const char* id : {"RootNode", "Inner", "Note", "Go"}) {
    // These ids exist but carry no value, so an element naming them must not leave a mark either.
    EXPECT_FALSE(set->GetProperty(std::string(id))->IsExplicitlySet()) << id;
  }
}

TEST_F(SavedValuesTest, RefusedOrIgnoredValueIsNotReportedButStillMarkedByLoadValues) {
  ASSERT_EQ(As<StringProperty>(*set, "Label")->SetDisabled(PR_TRUE), NS_OK);
  ASSERT_EQ(As<ChoiceListProperty>(*set, "Kind")->SetDisabled(PR_TRUE), NS_OK);

  ASSERT_EQ(set->LoadDefaultValues(SavedText({{"Kind", "Y"}}).c_str()), NS_OK);
  // The disabled property keeps its X, and LoadDefaultValues adds no mark, so the text is "X" and
  // not "X*".
  EXPECT_EQ(ValuesOf(*set)["Kind"], "X");

  ASSERT_EQ(set->LoadValues(SavedText({{"Limited", "500"}, {"Label", "zzz"}}).c_str()), NS_OK);
  std::map<std::string, std::string> values = ValuesOf(*set);
  EXPECT_EQ(values["Limited"], "10*") << "outside the bounds 0..100";
  EXPECT_EQ(values["Label"], "abc*") << "disabled";
  // Since the mark is set even where the value was turned down, a later save writes the old values
  // 10 and abc as explicitly set ones.
  EXPECT_EQ(EntriesOf(SaveAll(*set)), (SavedEntries{{"Limited", "10"}, {"Label", "abc"}}));
}

TEST_F(SavedValuesTest, ValueTextsReadAsIntegers) {
  const PRInt32 max = std::numeric_limits<PRInt32>::max();
  const PRInt32 min = std::numeric_limits<PRInt32>::min();
  struct Case {
    const char* text;
    PRInt32 value;
  };
  // Reading skips leading whitespace, takes one optional sign and stops at the first character
  // that is not a digit, so "  12ab" gives 12, "1e3" gives 1 and "0x1F" gives 0. With no digits
  // the result is 0. Numbers beyond 32 bits are held at the nearest limit: 2147483648 becomes
  // 2147483647.
  const Case cases[] = {
      {"abc", 0},
      {"  12ab", 12},
      {"99999999999", max},
      {"-99999999999", min},
      {"2147483647", max},
      {"2147483648", max},
      {"-2147483648", min},
      {"-2147483649", min},
      {"99999999999999999999999", max},
      {"-5", -5},
      {"+42", 42},
      {"\t\n 7", 7},
      {"007", 7},
      {"0x1F", 0},
      {"- 3", 0},
      {"+", 0},
      {"", 0},
      {"1e3", 1},
      {"3.9", 3},
  };
  // Count has no bounds, unlike Limited, so both ends of the integer range can reach it.
  NumericProperty* count = As<NumericProperty>(*set, "Count");
  for (const Case& c : cases) {
    // No row expects 777, so a text that was ignored cannot pass for one that was read, not even
    // where 0 is expected.
    ASSERT_EQ(count->SetValue(777), NS_OK);
    ASSERT_EQ(set->LoadValues(SavedText({{"Count", c.text}}).c_str()), NS_OK);
    EXPECT_EQ(count->Value(), c.value) << "\"" << c.text << "\"";
  }

  BooleanProperty* flag = As<BooleanProperty>(*set, "Flag");
  for (const Case& c : {Case{"  1x", 1}, Case{"abc", 0}, Case{"0", 0}, Case{"1", 1}}) {
    // Loads the opposite value first, so each text has to change the flag: for "  1x" it goes to 0
    // and then to 1.
    ASSERT_EQ(set->LoadValues(SavedText({{"Flag", c.value != 0 ? "0" : "1"}}).c_str()), NS_OK);
    ASSERT_EQ(set->LoadValues(SavedText({{"Flag", c.text}}).c_str()), NS_OK);
    EXPECT_EQ(flag->Value(), c.value) << "\"" << c.text << "\"";
  }
}

TEST_F(SavedValuesTest, InvalidSetDoesNothing) {
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(9), NS_OK);
  const std::string saved = SaveAll(*set);
  const std::map<std::string, std::string> before = ValuesOf(*set);
  set->AboutToDestruct();

  TestSupport::HostString text;
  EXPECT_EQ(set->SaveValues(text.Out()), HY_ERROR_COMPONENT_INVALID);
  EXPECT_TRUE(text.IsNull());
  EXPECT_EQ(set->SavePropertyValues("Count", text.Out()), HY_ERROR_COMPONENT_INVALID);
  EXPECT_TRUE(text.IsNull());
  const std::string restore = SavedText({{"Count", "1"}, {"Flag", "1"}});
  EXPECT_EQ(set->LoadValues(restore.c_str()), HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(set->LoadDefaultValues(restore.c_str()), HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(ValuesOf(*set), before);
  // What the set would save is still what was saved: no explicitly-set mark changed either.
  EXPECT_EQ(Orvane::SaveValuesText(set->Tree().ValueProperties()), saved);
}

TEST_F(SavedValuesTest, FailedStringBlockGivesNullAndStillOk) {
  ASSERT_EQ(As<NumericProperty>(*set, "Count")->SetValue(9), NS_OK);
  TestSupport::HostString text;
  {
    TestSupport::FailAllocations fail(1);
    EXPECT_EQ(set->SaveValues(text.Out()), NS_OK);
  }
  EXPECT_TRUE(text.IsNull());
  // Only the host's block failed: the next save, with memory, hands out the whole text.
  EXPECT_EQ(EntriesOf(SaveAll(*set)), (SavedEntries{{"Count", "9"}}));
  {
    TestSupport::FailAllocations fail(1);
    EXPECT_EQ(set->SavePropertyValues("Inner", text.Out()), NS_OK);
  }
  EXPECT_TRUE(text.IsNull());
  EXPECT_TRUE(EntriesOf(SaveSubtree(*set, "Inner")).empty());
}

}  // namespace
}  // namespace PersistTests
