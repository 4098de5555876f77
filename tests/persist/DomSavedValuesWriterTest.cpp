// The reference writer: building a saved-values document and writing it out.
#include "DomSavedValuesWriter.h"
#include "support/LocalText.h"
#include "support/TestSupport.h"
#include "support/XmlNodeName.h"
#include "xml/XMLLoader.h"
#include "xml/XMLNodes.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace XMLNodes = Orvane::XMLNodes;
using SavedValuesWriter = PersistTests::DomSavedValuesWriter;
using Orvane::XMLLoader;
using xercesc::DOMElement;
using xercesc::DOMNode;

// Passes the document through a string stream, so the tests compare the exact bytes that Write
// puts out, line ends included.
std::string Written(SavedValuesWriter& writer) {
  std::ostringstream out;
  writer.Write(out);
  return out.str();
}

using TestSupport::SplitLines;

// Makes a second document with the same writer and checks that nothing of the first shows through:
// the new root has neither children nor attributes.
TEST(DomSavedValuesWriter, CreateDocumentHoldsANewDocumentWithTheRootPropertyValues) {
  SavedValuesWriter writer;
  DOMElement* first = writer.CreateDocument();
  ASSERT_NE(first, nullptr);
  // One property element stays without a parent and the next is attached, so the replacement below
  // happens with both kinds present.
  writer.CreatePropertyElement();
  first->appendChild(writer.CreatePropertyElement());

  // The pointer first must not be used from here on, since the document that its element belonged
  // to has been replaced.
  DOMElement* root = writer.CreateDocument();  // replaces the first one
  ASSERT_NE(root, nullptr);
  ASSERT_NE(writer.GetDocument(), nullptr);
  // Compares pointers: CreateDocument has to return the document element itself, not an equal one.
  EXPECT_EQ(writer.GetDocument()->getDocumentElement(), root);
  EXPECT_EQ(TestSupport::NodeName(root), "PropertyValues");
  EXPECT_EQ(root->getNamespaceURI(), nullptr);
  EXPECT_EQ(writer.GetDocument()->getDoctype(), nullptr);
  EXPECT_EQ(root->getFirstChild(), nullptr);
  EXPECT_EQ(root->getAttributes()->getLength(), 0u);
}

TEST(DomSavedValuesWriter, ValueElementsHoldTheirValueAsTheOnlyTextChild) {
  SavedValuesWriter writer;
  writer.CreateDocument();
  struct Case {
    DOMElement* element;
    const char* text;
  };
  // The string literals need an overload of their own. Without one, C++ prefers the built-in
  // conversion from pointer to bool over the one to std::string, and "literal" would come out as
  // "1". The integers lie beyond 32 bits at 4294967295 and reach the lowest 64-bit value.
  const Case cases[] = {
      {writer.CreateValueElement(std::string("SWD")), "SWD"},
      {writer.CreateValueElement(std::string()), ""},
      {writer.CreateValueElement("literal"), "literal"},
      {writer.CreateValueElement(""), ""},
      {writer.CreateValueElement(std::int64_t{4294967295}), "4294967295"},
      {writer.CreateValueElement(std::int64_t{-5}), "-5"},
      {writer.CreateValueElement(std::int64_t{0}), "0"},
      {writer.CreateValueElement(std::numeric_limits<std::int64_t>::min()),
       "-9223372036854775808"},
      {writer.CreateValueElement(true), "1"},
      {writer.CreateValueElement(false), "0"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.element, nullptr) << c.text;
    EXPECT_EQ(TestSupport::NodeName(c.element), "curValue");
    EXPECT_EQ(c.element->getParentNode(), nullptr) << "unattached";
    const DOMNode* child = c.element->getFirstChild();
    // Holds for the empty strings too: their element has a text node with no characters, not a
    // missing child.
    ASSERT_NE(child, nullptr) << c.text;
    EXPECT_EQ(child->getNodeType(), DOMNode::TEXT_NODE);
    EXPECT_EQ(child->getNextSibling(), nullptr);
    EXPECT_EQ(XMLNodes::GetNodeText(c.element), c.text);
  }
}

TEST(DomSavedValuesWriter, SetIdAddsOrReplacesTheIdAttribute) {
  SavedValuesWriter writer;
  writer.CreateDocument();
  DOMElement* property = writer.CreatePropertyElement();
  EXPECT_EQ(TestSupport::NodeName(property), "property");
  EXPECT_EQ(property->getParentNode(), nullptr);

  writer.SetId(property, "InterfaceClockKHz");
  EXPECT_EQ(XMLNodes::GetAttribute(property, "id"), "InterfaceClockKHz");
  writer.SetId(property, "ResetType");
  EXPECT_EQ(XMLNodes::GetAttribute(property, "id"), "ResetType");
  // The second SetId replaced the value under the same name; a count of 2 would mean that it had
  // added an attribute.
  EXPECT_EQ(property->getAttributes()->getLength(), 1u);
}

// Builds <PropertyValues><property id=...><curValue>...</curValue></property>...</PropertyValues>.
void AddValue(SavedValuesWriter& writer, DOMElement* root, const std::string& id, const std::string& value) {
  DOMElement* property = writer.CreatePropertyElement();
  writer.SetId(property, id);
  property->appendChild(writer.CreateValueElement(value));
  // Properties stand in the document in the order of the calls, which the tests rely on when they
  // look at lines or children by index.
  root->appendChild(property);
}

// Drops empty lines so that blank ones between elements don't shift the indices the caller checks.
// A line made only of spaces is kept.
std::vector<std::string> NonBlankLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(text)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(DomSavedValuesWriter, WriteGivesOneElementPerLineIndentedByTwoSpacesPerLevel) {
  SavedValuesWriter writer;
  DOMElement* root = writer.CreateDocument();
  AddValue(writer, root, "ResetType", "Core Reset");
  DOMElement* empty = writer.CreatePropertyElement();
  writer.SetId(empty, "Empty");
  root->appendChild(empty);

  const std::string text = Written(writer);
  // Line ends are a bare line feed on every platform, so the same values give the same bytes.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = NonBlankLines(text);
  // Seven lines: the declaration, the root's two tags, three for the property with a value and one
  // for the empty property. This has to be an assertion that stops the test, because the lines are
  // indexed below.
  ASSERT_EQ(lines.size(), 7u) << text;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test;
  // whatever follows the encoding in the declaration is left open.
  EXPECT_EQ(lines[0].rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "<PropertyValues>");
  EXPECT_EQ(lines[2], "  <property id=\"ResetType\">");
  EXPECT_EQ(lines[3], "    <curValue>Core Reset</curValue>");
  EXPECT_EQ(lines[4], "  </property>");
  EXPECT_EQ(lines[5], "  <property id=\"Empty\"/>");
  EXPECT_EQ(lines[6], "</PropertyValues>");
}

TEST(DomSavedValuesWriter, WrittenTextEscapesMarkupKeepsUtf8AndReadsBackAgainstTheSavedValuesSchema) {
  const std::string markup = "<a href=\"x\"> & 'y'";
  // The bytes C3 A4 and E2 82 AC are the UTF-8 forms of the same two characters that E4 and 80
  // stand for in Windows-1252, the second form given below.
  const std::string utf8 = "K\xC3\xA4se \xE2\x82\xAC 100";
  const std::string accented = TestSupport::Local(utf8.c_str(), "K\xE4se \x80 100");
  std::string text;
  {
    SavedValuesWriter writer;
    DOMElement* root = writer.CreateDocument();
    AddValue(writer, root, "Markup", markup);
    AddValue(writer, root, "Accented", accented);
    AddValue(writer, root, "Spaces", "  two  ");
    text = Written(writer);
  }
  // In element text the markup characters and the ampersand are escaped, while both kinds of
  // quotes stay as they are.
  EXPECT_NE(text.find("&lt;a href=\"x\"&gt; &amp; 'y'"), std::string::npos) << text;
  // Looks for the UTF-8 bytes, not for accented: the output has the same encoding whatever form
  // the value was handed over in.
  EXPECT_NE(text.find(utf8), std::string::npos) << text;

  XMLLoader reader(TestSupport::StageSchemasDir());
  std::string errorText;
  ASSERT_TRUE(reader.Parse(text, false, "PropertiesSaveSetting", errorText)) << errorText;
  EXPECT_EQ(errorText, "");
  DOMElement* root = reader.GetDocument()->getDocumentElement();
  // Holds bare pointers into markup and accented, which live until the test ends. The accented
  // value is expected back in the form it was given in, not as the UTF-8 of the file.
  const char* const expected[][2] = {
      {"Markup", markup.c_str()}, {"Accented", accented.c_str()}, {"Spaces", "  two  "}};
  for (int i = 0; i < 3; ++i) {
    DOMElement* property = XMLNodes::FindChildElement(root, "property", i);
    ASSERT_NE(property, nullptr) << i;
    EXPECT_EQ(XMLNodes::GetAttribute(property, "id"), expected[i][0]);
    // Goes to the first child element, since the indentation can put white space before it. The
    // value "  two  " shows that spaces at both ends survive the round trip.
    EXPECT_EQ(XMLNodes::GetNodeText(XMLNodes::GetFirstChildElement(property)), expected[i][1]);
  }
}

TEST(DomSavedValuesWriter, WriteUsesUtf8WhateverTheParsedDocumentsEncoding) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  ASSERT_TRUE(loader.Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><v>\xE4</v>", false,
                           nullptr, errorText))
      << errorText;
  // This text belongs to the loader's document, so the loader has to stay alive until the value
  // element has been made from it.
  const XMLCh* parsed = loader.GetDocument()->getDocumentElement()->getFirstChild()->getNodeValue();
  SavedValuesWriter writer;
  DOMElement* root = writer.CreateDocument();
  DOMElement* property = writer.CreatePropertyElement();
  property->appendChild(writer.CreateValueElement(parsed));
  root->appendChild(property);
  const std::string text = Written(writer);
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos) << text;
  // The single byte E4 of the ISO-8859-1 input is the character U+00E4, which becomes the two
  // bytes C3 A4 in UTF-8.
  EXPECT_NE(text.find("<curValue>\xC3\xA4</curValue>"), std::string::npos) << text;
}

}  // namespace
