// The static node operations with which readers walk a parsed document, and the reading of a
// text as a number.
#include "XmlTestHelpers.h"
#include "support/LocalText.h"

#include <xercesc/dom/DOMText.hpp>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

namespace XMLNodes = Orvane::XMLNodes;
namespace XMLText = Orvane::XMLText;

using Orvane::XMLLoader;
using xercesc::DOMElement;
using xercesc::DOMNode;

// Parses a text without a schema; the loader stays alive with the test.
class NodeOperations : public ::testing::Test {
protected:
  // The returned element belongs to the document that the loader holds. The next call replaces the
  // loader, so elements from an earlier call must not be used after it.
  DOMElement* Load(const std::string& text) {
    loader = std::make_unique<XMLLoader>(TestSupport::StageSchemasDir());
    std::string errorText;
    // GoogleTest's ASSERT macros need a function that returns void, so a failed parse only records
    // the failure here. The test then runs on, which is why callers that go on to use the root
    // check it for null first.
    EXPECT_TRUE(loader->Parse(text, false, nullptr, errorText)) << errorText;
    return loader->GetDocument() != nullptr ? loader->GetDocument()->getDocumentElement()
                                            : nullptr;
  }

  std::unique_ptr<XMLLoader> loader;
};

// Only elements named "property" take an index, so a, b and c are 0, 1 and 2. The comments, the
// loose text, the other element and the processing instruction whose target is also "property"
// must not shift them.
const char* const kThreeProperties =
    "<root>\n"
    "  <!-- leading comment -->\n"
    "  <property id=\"a\"/>\n"
    "  loose text\n"
    "  <other/>\n"
    "  <!-- between -->\n"
    "  <property id=\"b\"/>\n"
    "  <?property not-an-element?>\n"
    "  <property id=\"c\"/>\n"
    "</root>";

// A null element becomes "(none)", which keeps a failed lookup apart from an element without an
// id, for which GetAttribute gives "".
std::string IdOf(const DOMElement* element) {
  return element != nullptr ? XMLNodes::GetAttribute(element, "id") : std::string("(none)");
}

// The lookups run on the same root in rising, repeated, falling and skipping order. Each result
// must depend on the arguments alone, not on the call before it.
TEST_F(NodeOperations, FindChildElementWalksRisingIndexesAndRestartsAtZero) {
  DOMElement* root = Load(kThreeProperties);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 0)), "a");
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 1)), "b");
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 2)), "c");
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 3)), "(none)");
  // One further step past the end must still give null, and the next lookup at index 0 must find
  // "a" again.
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 4)), "(none)");
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 0)), "a");
  // A lower index than the last one, a skipped index, another name and another parent.
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 2)), "c");
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 1)), "b");
  EXPECT_EQ(TestSupport::NodeName(XMLNodes::FindChildElement(root, "other", 0)), "other");
  EXPECT_EQ(XMLNodes::FindChildElement(root, "Property", 0), nullptr);  // case-sensitive
  DOMElement* first = XMLNodes::FindChildElement(root, "property", 0);
  // The first property has no children. Its siblings b and c must not be found through it, and the
  // next line checks that the root's own count is undisturbed by this lookup under another parent.
  EXPECT_EQ(XMLNodes::FindChildElement(first, "property", 0), nullptr);
  EXPECT_EQ(IdOf(XMLNodes::FindChildElement(root, "property", 1)), "b");
}

TEST_F(NodeOperations, ChildAndSiblingStepsSkipCommentsAndText) {
  DOMElement* root = Load("<root><!-- c -->text<first/><!-- c -->\n<?pi data?><second/></root>");
  ASSERT_NE(root, nullptr);

  DOMNode* firstChild = XMLNodes::GetFirstChild(root);  // a text node counts
  ASSERT_NE(firstChild, nullptr);
  EXPECT_EQ(firstChild->getNodeType(), DOMNode::TEXT_NODE);

  DOMElement* first = XMLNodes::GetFirstChildElement(root);
  EXPECT_EQ(TestSupport::NodeName(first), "first");
  EXPECT_EQ(TestSupport::NodeName(XMLNodes::GetNextSibling(firstChild)), "first");

  // The step stops at the processing instruction, so a caller of GetNextSibling can't take the
  // result for an element without checking its type.
  DOMNode* next = XMLNodes::GetNextSibling(first);  // past the comment and the line feed
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->getNodeType(), DOMNode::PROCESSING_INSTRUCTION_NODE);
  EXPECT_EQ(TestSupport::NodeName(XMLNodes::GetNextSibling(next)), "second");
  EXPECT_EQ(XMLNodes::GetNextSibling(XMLNodes::GetNextSibling(next)), nullptr);

  // This second Load destroys the first loader, so root, first, firstChild and next must not be
  // used from here on.
  DOMElement* empty = Load("<root><!-- only a comment --></root>");
  EXPECT_EQ(XMLNodes::GetFirstChild(empty), nullptr);
  EXPECT_EQ(XMLNodes::GetFirstChildElement(empty), nullptr);
}

TEST_F(NodeOperations, NodeTextIsTheValueOfTheFirstChildThatIsNoComment) {
  struct Case {
    const char* xml;
    std::string text;  // in the local code page
  };
  // The row with the inner element gives "" because an element node has no value of its own and
  // its text is not gathered. A CDATA section counts as a value, and a character reference is
  // already resolved within the text.
  const Case cases[] = {
      {"<v><!-- note -->x</v>", "x"},
      {"<v></v>", ""},
      {"<v/>", ""},
      {"<v><inner>y</inner></v>", ""},
      {"<v>  spaced  </v>", "  spaced  "},
      {"<v><![CDATA[a<b]]></v>", "a<b"},
      {"<v>a &amp; b</v>", "a & b"},
      {"<v>K\xC3\xA4se \xE2\x82\xAC</v>", TestSupport::Local("K\xC3\xA4se \xE2\x82\xAC", "K\xE4se \x80")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XMLNodes::GetNodeText(Load(c.xml)), c.text) << c.xml;
  }
}

TEST_F(NodeOperations, NumbersReadSignAndDigitsOnly) {
  // The largest value is 2^64 - 1, the upper limit for the digits whatever the sign.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* text;
    std::uint64_t number;
  };
  // A minus sign wraps the value: "-5" gives 2^64 - 5, which is kMax - 4, and the negated maximum
  // gives 2^64 - (2^64 - 1) = 1.
  const Case numbers[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"007", 7},
      {"-5", kMax - 4},  // negated modulo 2^64
      {"-0", 0},
      {"4294967295", 4294967295u},
      {"18446744073709551615", kMax},
      {"-18446744073709551615", 1},
  };
  for (const Case& c : numbers) {
    EXPECT_EQ(XMLNodes::ReadNumber(c.text), c.number) << c.text;
  }

  // The last two rows have the digits of 2^64, one above kMax. Digits that don't fit are refused
  // rather than wrapped, with or without the minus sign.
  const char* const failures[] = {"",   " 5", "5 ", "+",  "-",   "+-5", "0x10", "1e3", "12a",
                                  "1.5", "18446744073709551616", "-18446744073709551616"};
  for (const char* text : failures) {
    // A failure is an empty optional, not 0, so it stays distinct from the valid texts "0" and
    // "-0".
    EXPECT_EQ(XMLNodes::ReadNumber(text), std::nullopt) << "'" << text << "'";
  }
  // The text of an element that holds no text is no number.
  EXPECT_EQ(XMLNodes::ReadNumber(XMLNodes::GetNodeText(Load("<n><!-- 5 --></n>"))),
            std::nullopt);
  // The first child is the element m, so the node text is "" and the 5 inside it is never reached.
  EXPECT_EQ(XMLNodes::ReadNumber(XMLNodes::GetNodeText(Load("<n><m>5</m></n>"))), std::nullopt);
}

// A missing attribute and an empty one both read as "", so GetAttribute alone can't tell them
// apart. Attribute names are case-sensitive, as "ID" against "id" shows.
TEST_F(NodeOperations, AttributesNamesAndNullStrings) {
  DOMElement* root = Load("<entry id=\"F\xC3\xBChler\" empty=\"\"/>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(XMLNodes::GetAttribute(root, "id"), TestSupport::Local("F\xC3\xBChler", "F\xFChler"));
  EXPECT_EQ(XMLNodes::GetAttribute(root, "empty"), "");
  EXPECT_EQ(XMLNodes::GetAttribute(root, "missing"), "");
  EXPECT_EQ(XMLNodes::GetAttribute(root, "ID"), "");
  EXPECT_EQ(TestSupport::NodeName(root), "entry");
  EXPECT_EQ(TestSupport::NodeName(loader->GetDocument()), "#document");
  EXPECT_EQ(XMLText::ToString(nullptr), "");
}

}  // namespace
