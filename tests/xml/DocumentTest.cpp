// Building a saved-values document and writing it out.
#include "XmlTestHelpers.h"
#include "support/LocalText.h"

#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <cstdint>
#include <limits>

namespace {

using Orvane::XMLLoader;
using xercesc::DOMElement;
using xercesc::DOMNode;
using XmlTest::SplitLines;
using XmlTest::Written;

TEST(Document, CreateDocumentHoldsANewDocumentWithTheRootPropertyValues) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  // A document is parsed first so that the loader already holds one; the root checked below must
  // come from the new document and not from this one, whose root has a child.
  ASSERT_TRUE(loader.Parse("<parsed><child/></parsed>", false, nullptr, errorText));

  DOMElement* root = loader.CreateDocument();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(loader.GetDocument(), nullptr);
  EXPECT_EQ(loader.GetDocument()->getDocumentElement(), root);
  EXPECT_EQ(XMLLoader::GetNodeName(root), "PropertyValues");
  // Saved values are written without a namespace or document type: a doctype in such text makes
  // the loader refuse it when it is read back.
  EXPECT_EQ(root->getNamespaceURI(), nullptr);
  EXPECT_EQ(loader.GetDocument()->getDoctype(), nullptr);
  EXPECT_EQ(root->getFirstChild(), nullptr);
  EXPECT_EQ(root->getAttributes()->getLength(), 0u);
}

TEST(Document, ValueElementsHoldTheirValueAsTheOnlyTextChild) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  loader.CreateDocument();
  struct Case {
    DOMElement* element;
    const char* text;
  };
  // The argument's type picks the overload. A literal needs one for const char*: a pointer
  // converts to bool in preference to std::string, so "literal" would otherwise come out as "1".
  // The braces on std::int64_t keep the numbers from being ambiguous with bool. 4294967295 is 2^32
  // - 1, too large for a signed 32-bit integer, and the minimum has no positive counterpart, so
  // formatting it by negation would overflow.
  const Case cases[] = {
      {loader.CreateValueElement(std::string("SWD")), "SWD"},
      {loader.CreateValueElement(std::string()), ""},
      {loader.CreateValueElement("literal"), "literal"},
      {loader.CreateValueElement(""), ""},
      {loader.CreateValueElement(std::int64_t{4294967295}), "4294967295"},
      {loader.CreateValueElement(std::int64_t{-5}), "-5"},
      {loader.CreateValueElement(std::int64_t{0}), "0"},
      {loader.CreateValueElement(std::numeric_limits<std::int64_t>::min()),
       "-9223372036854775808"},
      {loader.CreateValueElement(true), "1"},
      {loader.CreateValueElement(false), "0"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.element, nullptr) << c.text;
    EXPECT_EQ(XMLLoader::GetNodeName(c.element), "curValue");
    EXPECT_EQ(c.element->getParentNode(), nullptr) << "unattached";
    const DOMNode* child = c.element->getFirstChild();
    // An empty value still has a text node, of length zero. The assertion stops the test here
    // because the lines below dereference the child.
    ASSERT_NE(child, nullptr) << c.text;
    EXPECT_EQ(child->getNodeType(), DOMNode::TEXT_NODE);
    EXPECT_EQ(child->getNextSibling(), nullptr);
    EXPECT_EQ(XMLLoader::GetNodeText(c.element), c.text);
  }
}

TEST(Document, SetIdAddsOrReplacesTheIdAttribute) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  loader.CreateDocument();
  DOMElement* property = loader.CreatePropertyElement();
  EXPECT_EQ(XMLLoader::GetNodeName(property), "property");
  EXPECT_EQ(property->getParentNode(), nullptr);

  loader.SetId(property, "InterfaceClockKHz");
  EXPECT_EQ(XMLLoader::GetAttribute(property, "id"), "InterfaceClockKHz");
  loader.SetId(property, "ResetType");
  EXPECT_EQ(XMLLoader::GetAttribute(property, "id"), "ResetType");
  // One attribute after two calls: the second id replaced the first rather than standing beside
  // it.
  EXPECT_EQ(property->getAttributes()->getLength(), 1u);
}

// Builds <PropertyValues><property id=...><curValue>...</curValue></property>...</PropertyValues>.
void AddValue(XMLLoader& loader, DOMElement* root, const std::string& id, const std::string& value) {
  // A DOM node belongs to the document that made it, and appendChild throws for a node of another
  // document. So root must come from this loader's current document, with no CreateDocument or
  // Parse in between. Elements stay in the order of the calls, which the tests below rely on when
  // they index them.
  DOMElement* property = loader.CreatePropertyElement();
  loader.SetId(property, id);
  property->appendChild(loader.CreateValueElement(value));
  root->appendChild(property);
}

std::vector<std::string> NonBlankLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(text)) {
    // Drops only lines without a single character; a line of spaces stays and would upset the line
    // count of the test below.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(Document, WriteGivesOneElementPerLineIndentedByTwoSpacesPerLevel) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  DOMElement* root = loader.CreateDocument();
  AddValue(loader, root, "ResetType", "Core Reset");
  DOMElement* empty = loader.CreatePropertyElement();
  loader.SetId(empty, "Empty");
  root->appendChild(empty);

  const std::string text = Written(loader);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = NonBlankLines(text);
  // The declaration, the root's two tags, three lines for ResetType and one for the childless
  // Empty. It must hold before the fixed indexes below are used.
  ASSERT_EQ(lines.size(), 7u) << text;
  // rfind with position 0 matches only at the start, so whatever follows the encoding in the
  // declaration is left open.
  EXPECT_EQ(lines[0].rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "<PropertyValues>");
  EXPECT_EQ(lines[2], "  <property id=\"ResetType\">");
  EXPECT_EQ(lines[3], "    <curValue>Core Reset</curValue>");
  EXPECT_EQ(lines[4], "  </property>");
  EXPECT_EQ(lines[5], "  <property id=\"Empty\"/>");
  EXPECT_EQ(lines[6], "</PropertyValues>");
}

TEST(Document, WrittenTextEscapesMarkupKeepsUtf8AndReadsBackAgainstTheSavedValuesSchema) {
  const std::string markup = "<a href=\"x\"> & 'y'";
  const std::string utf8 = "K\xC3\xA4se \xE2\x82\xAC 100";
  // The same text in two encodings: a with diaeresis is C3 A4 in UTF-8 and E4 in Windows-1252, the
  // euro sign E2 82 AC and 80. The loader is given the local form, yet the written text must hold
  // the UTF-8 bytes and reading must give the local form again.
  const std::string accented = TestSupport::Local(utf8.c_str(), "K\xE4se \x80 100");
  std::string text;
  {
    XMLLoader loader(TestSupport::StageSchemasDir());
    DOMElement* root = loader.CreateDocument();
    AddValue(loader, root, "Markup", markup);
    AddValue(loader, root, "Accented", accented);
    AddValue(loader, root, "Spaces", "  two  ");
    text = Written(loader);
  }
  // Quotes need no escape in element text, only in attribute values, so they are expected as they
  // are.
  EXPECT_NE(text.find("&lt;a href=\"x\"&gt; &amp; 'y'"), std::string::npos) << text;
  EXPECT_NE(text.find(utf8), std::string::npos) << text;

  XMLLoader reader(TestSupport::StageSchemasDir());
  std::string errorText;
  ASSERT_TRUE(reader.Parse(text, false, "PropertiesSaveSetting", errorText)) << errorText;
  EXPECT_EQ(errorText, "");
  DOMElement* root = reader.GetDocument()->getDocumentElement();
  const char* const expected[][2] = {
      {"Markup", markup.c_str()}, {"Accented", accented.c_str()}, {"Spaces", "  two  "}};
  for (int i = 0; i < 3; ++i) {
    DOMElement* property = XMLLoader::FindChildElement(root, "property", i);
    ASSERT_NE(property, nullptr) << i;
    EXPECT_EQ(XMLLoader::GetAttribute(property, "id"), expected[i][0]);
    // The indentation is itself text between the elements, so curValue is reached as the first
    // child element, not the first child. Inside curValue no white space is added, which is why
    // the two spaces at either end of "  two  " survive.
    EXPECT_EQ(XMLLoader::GetNodeText(XMLLoader::GetFirstChildElement(property)), expected[i][1]);
  }
}

TEST(Document, WriteUsesUtf8WhateverTheParsedDocumentsEncoding) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  // The byte E4 is a complete character in ISO-8859-1 but not in UTF-8, so the parser has to
  // follow the declaration. Writing must then change both the declared encoding and the bytes, to
  // C3 A4.
  ASSERT_TRUE(loader.Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><v>\xE4</v>", false,
                           nullptr, errorText))
      << errorText;
  const std::string text = Written(loader);
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos) << text;
  EXPECT_NE(text.find("<v>\xC3\xA4</v>"), std::string::npos) << text;
}

}  // namespace

namespace {

// What XML 1.0 cannot carry is found in the parser's (UTF-16) form of a text, whatever narrow
// form it came from.
TEST(Document, TheFirstCharacterXmlCannotCarryIsFoundInTheParsersForm) {
  const struct {
    const char* what;
    std::u16string text;
    std::size_t refused;  // its index; npos for none
  } cases[] = {
      {"plain", u"plain", std::string::npos},
      {"tab, line feed, carriage return", u"a\tb\nc\rd", std::string::npos},
      {"the ends of the ranges", u"\u0020\uD7FF\uE000\uFFFD", std::string::npos},
      {"a pair, U+10000", u"a\U00010000b", std::string::npos},
      {"a pair, U+10FFFF", u"a\U0010FFFF", std::string::npos},
      {"empty", u"", std::string::npos},
      {"U+0001", u"ab\u0001", 2},
      {"U+001F", u"\u001F", 0},
      {"U+FFFE", u"a\uFFFEb", 1},
      {"U+FFFF", u"ab\uFFFF", 2},
      {"a high surrogate alone", std::u16string(u"a") + char16_t(0xD800) + u"b", 1},
      {"a high surrogate at the end", std::u16string(u"ab") + char16_t(0xDBFF), 2},
      {"a high surrogate before U+E000", std::u16string(u"a") + char16_t(0xD800) + u"\uE000", 1},
      {"a low surrogate alone", std::u16string(u"a") + char16_t(0xDC00) + u"b", 1},
      {"two high surrogates", std::u16string(u"a") + char16_t(0xD800) + char16_t(0xD800) +
                                  char16_t(0xDC00), 1},
      {"the first of several", u"a\u0002\uFFFF", 1},
  };
  for (const auto& c : cases) {
    // The text is passed as a pointer without a length, so it ends at its first zero unit; U+0000
    // therefore cannot be a case here.
    EXPECT_EQ(XMLLoader::FirstCharacterXmlRefuses(c.text.c_str()), c.refused) << c.what;
  }
}

}  // namespace
