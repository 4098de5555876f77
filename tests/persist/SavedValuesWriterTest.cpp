// The saved-values writer against the document and its serialiser that it replaced, kept here
// as the reference (DomSavedValuesWriter): both must give the same bytes for every save.
#include "DomSavedValuesWriter.h"
#include "PersistFixture.h"

#include "persist/SavedValues.h"
#include "persist/SavedValuesWriter.h"
#include "support/LocalText.h"
#include "xml/XMLLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PersistTests {
namespace {

using Orvane::BooleanProperty;
using Orvane::NumericProperty;
using Orvane::Property;
using Orvane::StringProperty;
using Orvane::XMLLoader;

// (id, value), none for an entry without a value.
using Entries = std::vector<std::pair<std::string, std::optional<std::string>>>;

template <class Output>
std::string Written(Output&& output, const Entries& entries) {
  for (const auto& entry : entries) {
    output.Add(entry.first, entry.second ? &*entry.second : nullptr);
  }
  return output.Finish();
}

std::string Straight(const Entries& entries) {
  return Written(Orvane::SavedValuesWriter(), entries);
}
std::string ThroughDocument(const Entries& entries) {
  return Written(DomSavedValuesOutput(), entries);
}

// Narrow text in the local code page: the UTF-8 form on Linux, the Windows-1252 one (where the
// character has one) under Wine.
const std::string kTwoByte = TestSupport::Local("caf\xC3\xA9", "caf\xE9");
const std::string kThreeByte = TestSupport::Local("\xE2\x82\xAC 100", "\x80 100");
const std::string kFourByte = TestSupport::Local("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80");

struct ValueCase {
  const char* name;
  std::string text;
};

// Values whose writing differs in escapes, in encoding, or in where the pretty-printer puts
// the entry's closing tag (whitespace holding a line break stands for the line end there).
const std::vector<ValueCase>& ValueCases() {
  static const std::vector<ValueCase> cases = {
      {"plain", "Core Reset"},
      {"empty", ""},
      {"markup", "& < > \" '"},
      {"cdataEnd", "a]]>b"},
      {"tabs", "\ta\tb\t"},
      {"carriageReturn", "a\rb"},
      {"crlf", "a\r\nb"},
      {"lineFeed", "a\nb"},
      {"leadingAndTrailingSpaces", "  two  "},
      {"trailingLineFeed", "a\n"},
      {"spacesOnly", "   "},
      {"tabOnly", "\t"},
      {"lineFeedOnly", "\n"},
      {"carriageReturnOnly", "\r"},
      {"crlfOnly", "\r\n"},
      {"lfcrOnly", "\n\r"},
      {"twoLineFeeds", "\n\n"},
      {"spaceThenLineFeed", " \n"},
      {"lineFeedThenSpace", "\n "},
      {"lineFeedThenTwoSpaces", "\n  "},
      {"lineFeedThenThreeSpaces", "\n   "},
      {"lineFeedThenFiveSpaces", "\n     "},
      {"tabThenLineFeed", "\t\n"},
      {"lineFeedThenTab", "\n\t"},
      {"carriageReturnThenSpaces", "\r   "},
      {"twoCrlf", "\r\n\r\n"},
      {"twoByte", kTwoByte},
      {"threeByte", kThreeByte},
      {"fourByte", kFourByte},
      {"mixed", "<" + kTwoByte + "&" + kThreeByte + "\r\n" + kFourByte + ">"},
      {"controlsXmlCarries", "\x7F" + TestSupport::Local("\xC2\x85\xE2\x80\xA8", "\x85\xA0")},
  };
  return cases;
}

const std::vector<ValueCase>& IdCases() {
  static const std::vector<ValueCase> cases = {
      {"plain", "InterfaceClockKHz"},
      {"empty", ""},
      {"markup", "a&<>\"'b"},
      {"whitespace", " a\tb\nc\rd "},
      {"crlf", "a\r\nb"},
      {"nonAscii", kTwoByte + kThreeByte + kFourByte},
  };
  return cases;
}

TEST(SavedValuesWriter, WritesEveryTextAsTheDocumentSerialiserDoes) {
  // The empty text, and entries without a value.
  EXPECT_EQ(Straight({}), ThroughDocument({}));
  const Entries bare = {{"A", std::nullopt}, {"B", std::nullopt}};
  EXPECT_EQ(Straight(bare), ThroughDocument(bare));

  // Each value alone, then followed by a value, by an entry without one, and after another.
  for (const ValueCase& c : ValueCases()) {
    SCOPED_TRACE(c.name);
    const Entries shapes[] = {
        {{"V", c.text}},
        {{"V", c.text}, {"Next", std::string("n")}},
        {{"V", c.text}, {"Next", std::nullopt}},
        {{"First", std::string("f")}, {"V", c.text}},
    };
    for (const Entries& entries : shapes) {
      EXPECT_EQ(Straight(entries), ThroughDocument(entries));
    }
  }
  for (const ValueCase& c : IdCases()) {
    SCOPED_TRACE(c.name);
    const Entries entries = {{c.text, std::string("v")}, {c.text, std::nullopt}};
    EXPECT_EQ(Straight(entries), ThroughDocument(entries));
  }

  // Everything in one text, one after another.
  Entries all;
  for (const ValueCase& id : IdCases()) {
    for (const ValueCase& value : ValueCases()) all.emplace_back(id.text, value.text);
    all.emplace_back(id.text, std::nullopt);
  }
  EXPECT_EQ(Straight(all), ThroughDocument(all));
}

TEST(SavedValuesWriter, TheLongestValueARestoreReadsIsWrittenWhole) {
  std::string longest(XMLLoader::kMaxOneText - 4, 'v');
  longest += "&<\n>";
  ASSERT_EQ(longest.size(), XMLLoader::kMaxOneText);
  const Entries entries = {{"Long", longest}, {"After", std::string("a")}};
  const std::string text = Straight(entries);
  EXPECT_EQ(text, ThroughDocument(entries));
  EXPECT_NE(text.find("vvv&amp;&lt;\n&gt;</curValue>"), std::string::npos);
}

// A database gives only ids and values that XML carried; a property made otherwise may hold
// any, a NUL byte too, which would end the text for the parser's transcoder. Such an entry is
// left out of the save as a value XML cannot carry is, and the others are saved.
TEST(SavedValuesWriter, AnIdOrANulByteXmlCannotCarryIsLeftOutWithAMessageNamingIt) {
  auto made = [](const std::string& id, const std::string& value) {
    RefPtr<Property> property = RefPtr<Property>::Adopt(
        new StringProperty(id, id, "", value, Orvane::kFlagVisible, nullptr));
    property->SetExplicitlySet(true);
    return property;
  };
  using namespace std::string_literals;
  const std::vector<RefPtr<Property>> properties = {
      made("A", "v"), made("B\x01", "v"), made("C", "cut\0short"s), made("D", "v")};
  ::testing::internal::CaptureStderr();
  const std::string text = Orvane::SaveValuesText(properties);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Varelle: the value of \"B\x01\" is left out of the saved values: its id holds the "
            "control character 0x01 at offset 1, which XML cannot carry\n"
            "Varelle: the value of \"C\" is left out of the saved values: it holds the control "
            "character 0x00 at offset 3, which XML cannot carry\n");
  EXPECT_EQ(text, Straight({{"A", std::string("v")}, {"D", std::string("v")}}));
}

// Sets every value property of a set: strings in turn to each awkward value, numbers to
// another value inside their bounds, Booleans to the other value.
void SetEveryValue(Varelle& set) {
  std::size_t next = 0;
  for (const RefPtr<Property>& property : set.Tree().ValueProperties()) {
    if (auto* text = dynamic_cast<StringProperty*>(property.get())) {
      const std::string& value = ValueCases()[next++ % ValueCases().size()].text;
      text->SetValue(value.c_str());
    } else if (auto* number = dynamic_cast<NumericProperty*>(property.get())) {
      number->SetValue(number->HasBounds() ? number->Lower() : number->Value() + 1);
    } else if (auto* flag = dynamic_cast<BooleanProperty*>(property.get())) {
      flag->SetValue(flag->Value() != 0 ? 0 : 1);
    }
  }
}

// Both saves of the set, and the subtree save from every node and group, through the writer
// and through the document.
void ExpectTheSameSaves(Varelle& set) {
  const std::vector<RefPtr<Property>>& values = set.Tree().ValueProperties();
  EXPECT_EQ(Orvane::SaveValuesText(values), DomSaveValuesText(values));
  EXPECT_EQ(Orvane::SaveSubtreeText(set, nullptr), DomSaveSubtreeText(set, nullptr));
  std::vector<RefPtr<Property>> open;
  for (const auto& node : set.Tree().RootNodes()) open.push_back(RefPtr<Property>(node.get()));
  std::set<const Property*> walked;
  while (!open.empty()) {
    const RefPtr<Property> container = open.back();
    open.pop_back();
    if (!walked.insert(container.get()).second) continue;
    SCOPED_TRACE(container->Id());
    EXPECT_EQ(Orvane::SaveSubtreeText(set, container.get()),
              DomSaveSubtreeText(set, container.get()));
    for (std::string_view id : container->AsContainer()->ChildIds()) {
      RefPtr<Property> child = set.GetProperty(id);
      if (child && child->AsContainer() != nullptr) open.push_back(child);
    }
  }
  EXPECT_GT(walked.size(), 1u);
}

class SavedValuesWriterSets : public PersistTest {};

TEST_F(SavedValuesWriterSets, TheSampleDatabaseIsSavedAsThroughTheDocument) {
  RefPtr<Varelle> set = MakeSet(TestSupport::StagedInstallation().databaseDirectory +
                                "PropertiesDB.xml");
  ASSERT_TRUE(set);
  SetEveryValue(*set);
  EXPECT_GT(EntriesOf(SaveAll(*set)).size(), 20u);
  ExpectTheSameSaves(*set);
}

// A database of units, each a node holding a group and properties of every value type, with
// ids and default values that need escaping.
std::string GeneratedDatabase(int units) {
  std::string entries;
  for (int unit = 0; unit < units; ++unit) {
    const std::string n = std::to_string(unit);
    const std::string quoted = "Q&amp;&lt;&gt;&quot;'" + n;
    entries += StructureEntry("node", "Node" + n, {"Flag" + n, "Count" + n, "Group" + n});
    entries += StructureEntry("group", "Group" + n, {"Label" + n, quoted, "Mode" + n, "Kind" + n,
                                                     "Bounded" + n});
    entries += PropertyEntry("Flag" + n, "Boolean", "<defaultValue>0</defaultValue>");
    entries += PropertyEntry("Count" + n, "Numeric", "<defaultValue>" + n + "</defaultValue>");
    entries += PropertyEntry("Bounded" + n, "Numeric",
                             "<defaultValue>5</defaultValue><lower>-3</lower><upper>9</upper>");
    entries += PropertyEntry("Label" + n, "String", "<defaultValue> a &amp; b </defaultValue>");
    entries += PropertyEntry(quoted, "String", "<defaultValue></defaultValue>");
    entries += PropertyEntry("Mode" + n, "StringList",
                             "<defaultValue>A</defaultValue><values><v>A</v><v>B</v></values>");
    entries += PropertyEntry("Kind" + n, "ChoiceList",
                             "<defaultValue>X</defaultValue><values><v>X</v><v>Y</v></values>");
  }
  return DatabaseText(entries);
}

TEST_F(SavedValuesWriterSets, GeneratedDatabasesAreSavedAsThroughTheDocument) {
  for (const int units : {1, 7, 60}) {
    SCOPED_TRACE(units);
    const std::string path = WriteTemporary(
        TestSupport::ScratchDir() + UniqueName("generated" + std::to_string(units)) + ".xml",
        GeneratedDatabase(units));
    RefPtr<Varelle> set = MakeSet(path);
    ASSERT_TRUE(set);
    ExpectTheSameSaves(*set);  // the values the database gives, none set explicitly
    SetEveryValue(*set);
    EXPECT_GE(EntriesOf(SaveAll(*set)).size(), 6u * units);
    ExpectTheSameSaves(*set);
  }
}

}  // namespace
}  // namespace PersistTests
