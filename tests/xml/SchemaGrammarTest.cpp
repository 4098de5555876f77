// The shipped schemas against the grammars they serve: every database the reader reads is
// accepted and built as the grammar says, every saved-values text the restore reads is accepted
// and applied; refused are only a text that is not well-formed, another root, and a bound that
// does not read as a number. The library (Xerces) decides; xmllint is asked as well.
#include "XmlTestHelpers.h"
#include "support/KeptTexts.h"
#include "propertyset/SetFixture.h"

#include <functional>
#include <utility>

namespace {

namespace XMLNodes = Orvane::XMLNodes;

using Orvane::OptionRule;
using Orvane::PropertyRule;
using Orvane::XMLLoader;
using SetTests::As;
using SetTests::Get;
using SetTests::Has;
using SetTests::Prop;
using SetTests::RefPtr;
using SetTests::Strings;
using SetTests::Varelle;

::testing::AssertionResult XmllintAccepts(const char* schemaName, const std::string& path) {
  // The tool's output goes into the assertion message on acceptance too, so a caller that compares
  // the verdict with an expected one can print it through lint.message(), whichever way the two
  // differ.
  std::string output;
  const bool accepted = XmlTest::XmllintAccepts(
      TestSupport::StageSchemasDir() + schemaName + ".xsd", path, &output);
  return (accepted ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << output;
}

// The recorded rules, option rules first, as "<kind> <condition> -> <target> [<value>]".
Strings RulesOf(const Varelle& set) {
  // Indexed by r.kind, so the order of the words must match the numeric values of that kind: 0 is
  // unique, 1 is enableIf, 2 is disableIf. Reordering either side would mislabel the rules without
  // any error.
  const char* const kinds[] = {"unique", "enableIf", "disableIf"};
  Strings rules;
  for (const OptionRule& r : set.Rules().OptionRules()) {
    // For example, <uniqueDefault value="5"><clock>fast</clock></uniqueDefault> on the property
    // "int" becomes "unique clock=fast -> int [5]". A rule without a value still ends in "[]", so
    // an empty value stays visible in the comparison.
    rules.push_back(std::string(kinds[r.kind]) + " " + r.option + "=" + r.expected + " -> " +
                    r.targetId + " [" + r.value + "]");
  }
  // These come after all option rules, wherever they stood in the database, so expected lists must
  // put them last. They have no brackets because no value is printed for them.
  for (const PropertyRule& r : set.Rules().PropertyRules()) {
    rules.push_back(std::string(r.disables ? "disableIf" : "enableIf") + " property " +
                    r.sourceId + "=" + r.value + " -> " + r.targetId);
  }
  return rules;
}

// The ids of the top-level nodes, shown to the host or not.
Strings RootNodesOf(const Varelle& set) {
  Strings ids;
  for (const RefPtr<Orvane::Node>& node : set.Tree().RootNodes()) ids.emplace_back(node->Id());
  return ids;
}

class SchemaGrammar : public TestSupport::LeakCheckedTest {};

// ---- Databases the grammar reads ----

struct DatabaseCase {
  // Shown through SCOPED_TRACE, which is how a failure inside the shared loop is traced back to
  // its row.
  const char* name;
  std::string entries;
  // Runs only if the build succeeded. As it returns void, an ASSERT in it leaves just this check,
  // and the loop goes on to xmllint and the next case.
  std::function<void(Varelle&)> check;  // what was built
  // Kept per case because xmllint may refuse a database that the library accepts. The build itself
  // is expected to succeed for every row, whatever this flag says.
  bool xmllintAccepts;
};

const DatabaseCase kReadDatabases[] = {
    {"markersWithContentCountByPresence",
     "<property id=\"p\"><name>P</name><valueType>String</valueType>"
     "<readOnly>false</readOnly><hidden><shown>no</shown></hidden><noDefault>0</noDefault>"
     "<defaultValue>not read</defaultValue></property>\n",
     [](Varelle& set) {
       // The markers hold "false", a child element and "0", so a reader that looked at their
       // content instead of their presence would leave at least one of them off.
       RefPtr<Orvane::Property> p = Get(set, "p");
       ASSERT_TRUE(p);
       EXPECT_TRUE(p->IsReadOnly());
       EXPECT_FALSE(p->IsVisible());
       EXPECT_TRUE(p->IsNoDefault());
       // The entry does have a default text, "not read", but the noDefault marker beside it wins
       // and the default stays empty.
       EXPECT_EQ(As<Orvane::StringProperty>(set, "p")->DefaultValue(), "");
     },
     true},
    {"unknownElementsAttributesAndTextAreIgnored",
     "loose text\n"
     "<extension vendor=\"x\"><node id=\"Hidden\"><name>H</name></node></extension>\n"
     "<x:meta xmlns:x=\"urn:vendor\" x:rev=\"2\"><x:note/></x:meta>\n" +
         SetTests::Node("Top", {"Clock"}, "<icon>chip.png</icon>") +
         "<property id=\"Clock\" unit=\"kHz\"><tooltip>In <b>kHz</b></tooltip><name>Clock</name>"
         "<valueType>Numeric</valueType>text between<defaultValue>8</defaultValue><step>2</step>"
         "<lower>1</lower><upper>16</upper></property>\n",
     [](Varelle& set) {
       EXPECT_FALSE(Has(set, "Hidden")) << "an entry inside an unknown element is not read";
       // Clock is built as well but is no root, because Top names it as its child. The list
       // therefore shows both that "Hidden" was left out and that the parent link was made.
       EXPECT_EQ(RootNodesOf(set), Strings{"Top"});
       auto* clock = As<Orvane::NumericProperty>(set, "Clock");
       ASSERT_NE(clock, nullptr);
       // The tooltip before the name contains markup and the text "kHz". The name must come from
       // the name element itself, not from the first text found in the entry.
       EXPECT_EQ(clock->Name(), "Clock");
       EXPECT_EQ(clock->ParentId(), "Top");
       EXPECT_EQ(clock->DefaultValue(), 8);
       EXPECT_EQ(clock->Lower(), 1);
       EXPECT_EQ(clock->Upper(), 16);
     },
     true},
    {"typeWordsOutsideTheSevenBuildNothingButKeepTheirConditions",
     "<property id=\"int\"><name>I</name><valueType>Integer</valueType>" +
         SetTests::EnableIfProperty("src", "1") +
         "<uniqueDefault value=\"5\"><clock>fast</clock></uniqueDefault></property>\n"
         "<property id=\"spaced\"><name>S</name><valueType> Numeric</valueType>"
         "<disableIf><mode>x</mode></disableIf></property>\n"
         "<property id=\"cased\"><name>C</name><valueType>boolean</valueType></property>\n"
         "<property id=\"untyped\"><name>U</name><enableIf><o>1</o></enableIf></property>\n",
     [](Varelle& set) {
       // Type words are compared exactly: "Integer" is not one of them, " Numeric" has a leading
       // blank, "boolean" differs in case, and the last entry has no type at all. Trimming or
       // ignoring case in the reader would break this.
       for (const char* id : {"int", "spaced", "cased", "untyped"}) {
         EXPECT_FALSE(Has(set, id)) << id;
       }
       EXPECT_TRUE(set.Tree().ValueProperties().empty());
       // The rules are recorded even though no property exists for their targets. The condition on
       // "src" stands first in the database but last here, since it is a property rule.
       EXPECT_EQ(RulesOf(set), (Strings{"unique clock=fast -> int [5]",
                                        "disableIf mode=x -> spaced []",
                                        "enableIf o=1 -> untyped []",
                                        "enableIf property src=1 -> int"}));
     },
     true},
    {"missingIdNameAndUniqueDefaultValueReadAsEmpty",
     "<node id=\"n\"/>\n"
     "<property><valueType>String</valueType><defaultValue>x</defaultValue>"
     "<uniqueDefault><interface>JTAG</interface></uniqueDefault></property>\n",
     [](Varelle& set) {
       ASSERT_TRUE(Has(set, "n"));
       EXPECT_EQ(Get(set, "n")->Name(), "");
       EXPECT_EQ(RootNodesOf(set), Strings{"n"});
       // An entry without an id is not dropped: it is stored under the empty id and can be looked
       // up with "".
       ASSERT_TRUE(Has(set, ""));
       EXPECT_EQ(Get(set, "")->Name(), "");
       EXPECT_EQ(SetTests::TextValue(set, ""), "x");
       // The two blanks after the arrow are intended: the empty target id stands between "-> " and
       // " [", and the absent value attribute gives the empty brackets.
       EXPECT_EQ(RulesOf(set), Strings{"unique interface=JTAG ->  []"});
     },
     true},
    {"repeatedChildrenTheFirstCounts",
     "<property id=\"p\"><name>First</name><name>Second</name><valueType>Boolean</valueType>"
     "<valueType>String</valueType><defaultValue>1</defaultValue><defaultValue>0</defaultValue>"
     "<enableIf><a>1</a></enableIf><enableIf><b>2</b></enableIf></property>\n",
     [](Varelle& set) {
       // The cast gives a property only if the first type word, Boolean, was used; with the second
       // it would be a String property and the pointer null.
       auto* p = As<Orvane::BooleanProperty>(set, "p");
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(p->Name(), "First");
       EXPECT_EQ(p->DefaultValue(), 1);
       // The second enableIf is ignored as a whole, so b=2 leaves no rule. It is not merged into
       // the first one.
       EXPECT_EQ(RulesOf(set), Strings{"enableIf a=1 -> p []"});
     },
     true},
    {"grammarWordsAsListItemsConditionsAndOnNodes",
     SetTests::Node("n", {"c"}, "<lower>low</lower><target>X</target><readOnly/>") +
         "<property id=\"c\"><name>C</name><valueType>ChoiceList</valueType>"
         "<values><lower>abc</lower><name>x</name><upper/></values><defaultValue>abc</defaultValue>"
         "<enableIf><lower>abc</lower></enableIf>"
         "<uniqueDefault value=\"x\"><upper>high</upper></uniqueDefault></property>\n",
     [](Varelle& set) {
       ASSERT_TRUE(Has(set, "n"));
       EXPECT_FALSE(Get(set, "n")->IsReadOnly()) << "a node reads no markers";
       auto* c = As<Orvane::ChoiceListProperty>(set, "c");
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(TestSupport::Texts(c->Values()), (Strings{"abc", "x", ""}));
       EXPECT_EQ(RulesOf(set),
                 (Strings{"unique upper=high -> c [x]", "enableIf lower=abc -> c []"}));
     },
     true},
    {"textsAreTheirFirstChildThatIsNoComment",
     "<property id=\"p\"><name><!-- note -->Clock<b>not read</b></name>"
     "<valueType>String</valueType><defaultValue><b>x</b>after</defaultValue></property>\n",
     [](Varelle& set) {
       ASSERT_TRUE(Has(set, "p"));
       // The comment is skipped and the text node after it is taken. Reading stops there, so the
       // content of the b element is not appended.
       EXPECT_EQ(Get(set, "p")->Name(), "Clock");
       // Here the first child is an element, which has no text of its own to give. The result is
       // empty, and the later text "after" is not used instead.
       EXPECT_EQ(SetTests::TextValue(set, "p"), "");
     },
     true},
    {"entriesInsideEntriesAreNotRead",
     "<node id=\"n\"><name>N</name>" + Prop("inNode", "String") + "</node>\n" +
         "<property id=\"outer\"><name>O</name><valueType>String</valueType>" +
         Prop("inProperty", "String") + "</property>\n",
     [](Varelle& set) {
       EXPECT_TRUE(Has(set, "n"));
       EXPECT_TRUE(Has(set, "outer"));
       EXPECT_FALSE(Has(set, "inNode"));
       EXPECT_FALSE(Has(set, "inProperty"));
     },
     true},
    {"boundsAtTheEdgesOfTheReadersNumbers",
     Prop("p", "Numeric",
          "<defaultValue>-3</defaultValue><lower>-0000000000000000000000005</lower>"
          "<upper>18446744073709551615</upper>"),
     [](Varelle& set) {
       auto* p = As<Orvane::NumericProperty>(set, "p");
       ASSERT_NE(p, nullptr);
       // Leading zeros do not count towards the size of a number, so this long text is simply -5.
       EXPECT_EQ(p->Lower(), -5);
       // The text is 2^64 - 1, whose bits are all ones. The low 32 of them read as a signed number
       // give -1, so the range becomes -5 to -1 and the default -3 lies inside it.
       EXPECT_EQ(p->Upper(), -1) << "the low 32 bits";
       EXPECT_EQ(p->DefaultValue(), -3);
     },
     true},
    // Xerces checks nothing below an element the grammar does not name; xmllint still checks
    // the bounds it finds there.
    {"boundsBelowUnknownElementsAreNotRead",
     "<extension><lower>abc</lower></extension>\n" +
         Prop("p", "Numeric", "<defaultValue>1</defaultValue><help><upper>none</upper></help>"),
     [](Varelle& set) {
       auto* p = As<Orvane::NumericProperty>(set, "p");
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(p->DefaultValue(), 1);
     },
     false},
};

TEST_F(SchemaGrammar, EveryDatabaseTheGrammarReadsIsAcceptedAndBuiltAsItSays) {
  for (const DatabaseCase& c : kReadDatabases) {
    SCOPED_TRACE(c.name);
    const std::string path = SetTests::WriteDatabase(c.entries);
    // Declared outside the try so that it stays null when the build throws. The failure is then
    // recorded, the check is skipped, and xmllint is still asked about the same file.
    RefPtr<Varelle> set;
    try {
      set = SetTests::Build(path);
    } catch (const Orvane::BuildError& refused) {
      ADD_FAILURE() << refused.what();
    }
    if (set) c.check(*set);
    const ::testing::AssertionResult lint = XmllintAccepts("PropertiesDB", path);
    // The verdict is compared with the flag rather than required to be true, because one row
    // expects a refusal.
    EXPECT_EQ(static_cast<bool>(lint), c.xmllintAccepts) << lint.message();
  }
}

// ---- What the database schema refuses ----

struct RefusedCase {
  const char* name;
  // The whole document, root included, since several rows change the root or leave it unclosed.
  std::string text;
};

// The last row puts the bad bound on a String property: bounds are checked by their place below a
// property, whatever its type. The namespace row has the right root name, but in a namespace it no
// longer matches.
const RefusedCase kRefusedDatabases[] = {
    {"otherRoot", "<Database>" + Prop("p", "String") + "</Database>"},
    {"rootInANamespace", "<PropertiesDB xmlns=\"urn:other\">" + Prop("p", "String") +
                             "</PropertiesDB>"},
    {"notWellFormed", "<PropertiesDB><node id=\"n\"></PropertiesDB>"},
    {"truncated", "<PropertiesDB>" + Prop("p", "String")},
    {"lowerNotANumber",
     SetTests::DatabaseText(Prop("p", "Numeric", "<defaultValue>1</defaultValue>"
                                                 "<lower>ten</lower><upper>20</upper>"))},
    {"upperNotANumberOnAnotherType",
     SetTests::DatabaseText(Prop("p", "String", "<upper>2.5</upper>"))},
};

TEST_F(SchemaGrammar, RefusedAreTextsThatAreNotWellFormedOtherRootsAndBoundsThatAreNoNumbers) {
  for (const RefusedCase& c : kRefusedDatabases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestSupport::WriteFile(
        TestSupport::ScratchDir() + SetTests::UniqueStem(c.name) + ".xml", c.text);
    const std::string message = SetTests::BuildError(path);
    // rfind with position 0 can match only at the start, so this is a prefix test. It shows that
    // the build stopped while parsing the file and not at some later step.
    EXPECT_EQ(message.rfind("Error parsing file:\n", 0), 0u) << message;
    EXPECT_FALSE(XmllintAccepts("PropertiesDB", path));
  }
}

// Every text is accepted as a bound exactly when the reader converts it.
TEST_F(SchemaGrammar, BoundsAreAcceptedExactlyWhenTheReaderConvertsThem) {
  std::vector<std::pair<std::string, bool>> texts = {
      {"0", true}, {"-0", true}, {"+7", true}, {"007", true}, {"-2147483648", true},
      {"9999999999999999999", true}, {"18446744073709551615", true},
      {"-18446744073709551615", true}, {"+000000000000000000000018446744073709551615", true},
      {"18446744073709551616", false}, {"99999999999999999999", false},
      {"184467440737095516150", false}, {"", false}, {" 5", false}, {"5 ", false},
      {"\t5", false}, {"5\n", false}, {"+", false}, {"-", false}, {"+-5", false},
      {"--5", false}, {"1e3", false}, {"0x1F", false}, {"2.5", false}, {"1,000", false},
  };
#ifndef _WIN32
  // A full-width digit five. The ANSI code page of Windows gives the digit 5 for it, so the
  // plain reader there reads a number that the schema, which sees the document's own
  // characters, refuses; the database is validated before any bound is read.
  texts.emplace_back("\xEF\xBC\x95", false);
#endif
  // Each digit of the largest number one up (beyond it) and one down (below it).
  const std::string largest = "18446744073709551615";
  for (std::size_t i = 0; i < largest.size(); ++i) {
    std::string up = largest;
    std::string down = largest;
    if (up[i] < '9') {
      ++up[i];
      texts.emplace_back(up, false);
    }
    if (down[i] > '0') {
      --down[i];
      texts.emplace_back(down, true);
    }
  }

  for (const auto& [text, reads] : texts) {
    SCOPED_TRACE("\"" + text + "\"");
    const std::string document =
        "<PropertiesDB><property id=\"p\"><lower>" + text + "</lower></property></PropertiesDB>";
    XMLLoader plain(TestSupport::StageSchemasDir());
    std::string errorText;
    ASSERT_TRUE(plain.Parse(document, false, nullptr, errorText)) << errorText;
    const bool converts =
        XMLNodes::ReadNumber(XMLNodes::GetNodeText(XMLNodes::FindChildElement(
                                 XMLNodes::FindChildElement(
                                     plain.GetDocument()->getDocumentElement(), "property", 0),
                                 "lower", 0)))
            .has_value();
    EXPECT_EQ(converts, reads) << "the reader's conversion";

    const XmlTest::ParseResult validated = XmlTest::ParseText(document, "PropertiesDB");
    EXPECT_EQ(validated.ok, converts) << validated.errorText;
    const std::string path = TestSupport::WriteFile(
        TestSupport::ScratchDir() + SetTests::UniqueStem("bound") + ".xml", document);
    const ::testing::AssertionResult lint = XmllintAccepts("PropertiesDB", path);
    EXPECT_EQ(static_cast<bool>(lint), converts) << lint.message();
  }
}

// ---- Saved values the restore reads ----

struct SavedCase {
  const char* name;
  std::string content;  // inside the root
  // In the order of kSavedIds. "1" is an untouched default, "0*" a zero that was set, and "*"
  // alone an empty label that was set.
  Strings values;       // Flag, Count, Label afterwards; "*" marks explicitly set
};

// This order fixes the columns of SavedCase::values; changing it means rewriting each row.
const char* const kSavedIds[] = {"Flag", "Count", "Label"};

// The defaults are 1, 5 and "d", so a column that still shows them without a star was not touched.
// A property without a value is not skipped: Count becomes 0 and is marked as set. The restore
// looks for the first property element and then takes each element after it, whatever its name, so
// a setting counts only behind a property.
const SavedCase kReadSavedValues[] = {
    {"valueMissing", "<property id=\"Count\"/>", {"1", "0*", "d"}},
    {"idMissing",
     "<property><curValue>0</curValue></property><property id=\"Label\"><curValue>x</curValue>"
     "</property>",
     {"1", "5", "x*"}},
    {"twoValuesTheFirstCounts",
     "<property id=\"Count\"><curValue>1</curValue><curValue>2</curValue></property>",
     {"1", "1*", "d"}},
    {"valueUnderAnotherName", "<property id=\"Label\"><value>v</value></property>",
     {"1", "5", "v*"}},
    {"everyElementAfterTheFirstPropertyIsRead",
     "<property id=\"Flag\"><curValue>0</curValue></property>"
     "<setting id=\"Count\"><curValue>7</curValue></setting>",
     {"0*", "7*", "d"}},
    {"elementsBeforeTheFirstPropertyAreSkipped",
     "<setting id=\"Count\"><curValue>7</curValue></setting>"
     "<property id=\"Label\"><curValue>x</curValue></property>",
     {"1", "5", "x*"}},
    {"unknownAttributesTextAndComments",
     "loose<!-- c --><property id=\"Count\" kind=\"int\">\n  <!-- v -->"
     "<curValue unit=\"ms\">8</curValue></property>tail",
     {"1", "8*", "d"}},
    {"markupInTheValueReadsAsEmpty",
     "<property id=\"Label\"><curValue><b>bold</b></curValue></property>"
     "<property id=\"Count\"><curValue><b>1</b></curValue></property>",
     {"1", "0*", "*"}},
    {"nestedPropertiesAreNotRead",
     "<property id=\"Count\"><curValue>1</curValue>"
     "<property id=\"Label\"><curValue>n</curValue></property></property>",
     {"1", "1*", "d"}},
    {"namespacedElementsAndAttributes",
     "<x:meta/><property id=\"Label\" x:note=\"1\"><curValue>y</curValue></property>",
     {"1", "5", "y*"}},
};

TEST_F(SchemaGrammar, EverySavedValuesTextTheRestoreReadsIsAcceptedAndApplied) {
  const std::string database = SetTests::WriteDatabase(
      Prop("Flag", "Boolean", SetTests::Default("1")) +
      Prop("Count", "Numeric", SetTests::Default("5")) +
      Prop("Label", "String", SetTests::Default("d")));
  for (const SavedCase& c : kReadSavedValues) {
    SCOPED_TRACE(c.name);
    // The prefix x must be declared on the root, because one row uses x:meta and x:note and would
    // otherwise have an unbound prefix. The version attribute is one more unknown attribute that
    // has to be tolerated.
    const std::string text =
        "<PropertyValues version=\"2\" xmlns:x=\"urn:vendor\">" + c.content + "</PropertyValues>";
    // Built anew for each row, since values and explicit marks from one restore would otherwise
    // show up in the next row's result.
    RefPtr<Varelle> set = SetTests::Build(database);
    EXPECT_EQ(set->LoadValues(text.c_str()), NS_OK);
    Strings values;
    for (const char* id : kSavedIds) {
      // The id is turned into a std::string because comparing two char pointers would compare
      // addresses. Label is the only text property; the other two are read as integers.
      const std::string value = std::string(id) == "Label"
                                    ? SetTests::TextValue(*set, id)
                                    : std::to_string(SetTests::IntValue(*set, id));
      values.push_back(value + (Get(*set, id)->IsExplicitlySet() ? "*" : ""));
    }
    EXPECT_EQ(values, c.values);
    const std::string path = TestSupport::WriteFile(
        TestSupport::ScratchDir() + SetTests::UniqueStem("saved") + ".xml", text);
    EXPECT_TRUE(XmllintAccepts("PropertiesSaveSetting", path));
  }
}

}  // namespace
