// The restore's one-pass reading of a saved-values text against the document walk it
// replaced, kept here as the reference: both must give the same entries for every text, and
// refuse the same texts.
#include "base/BuildError.h"
#include "persist/SavedValues.h"
#include "support/TestSupport.h"
#include "xml/XMLLoader.h"
#include "xml/XMLNodes.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>

#include <optional>
#include <string>

namespace PersistTests {
namespace {

using Orvane::SavedValues;

// The entries as a parse into a document and a walk over it read them; nullopt when the text
// is refused.
std::optional<SavedValues> ReadThroughDocument(const std::string& text) {
  Orvane::XMLLoader loader(TestSupport::StageSchemasDir());
  const bool parsed = loader.Parse(text, false, "PropertiesSaveSetting");
  const xercesc::DOMDocument* document = loader.GetDocument();
  // A message from the loader refuses the text even when Parse returned true and a document
  // exists.
  if (!loader.Diagnostics().empty() || !parsed || document == nullptr) return std::nullopt;
  SavedValues saved;
  namespace Nodes = Orvane::XMLNodes;
  // Only the first element is looked up by name; the steps after it take each sibling element
  // whatever it is called. In secondValueAndOtherElements the setting element therefore gives an
  // entry for B, while D, nested inside a value, gives none.
  for (const xercesc::DOMElement* element =
           Nodes::FindChildElement(document->getDocumentElement(), "property", 0);
       element != nullptr; element = Nodes::GetNextSiblingElement(element)) {
    // The first child element is the value, whatever its name: for A in that case it is v, and the
    // curValue holding 3 is not read. A property without a child element, such as B in
    // emptyAndMissingValues, gives an empty value.
    const xercesc::DOMElement* value = Nodes::GetFirstChildElement(element);
    saved.emplace_back(Nodes::GetAttribute(element, "id"),
                       value != nullptr ? Nodes::GetNodeText(value) : std::string());
  }
  return saved;
}

std::optional<SavedValues> ReadInOnePass(const std::string& text) {
  try {
    return Orvane::ReadSavedValues(text.c_str(), TestSupport::StageSchemasDir());
  } catch (const Orvane::BuildError&) {
    // The streaming reader refuses a text by throwing; as nullopt the refusal can be compared with
    // the reference. An exception of another type is not caught here and fails the test.
    return std::nullopt;
  }
}

struct StreamCase {
  // Also steers the test: a name starting with '<' marks the content as the whole text, and the
  // prefix "<?refused" means that both readers must refuse it.
  const char* name;
  std::string content;  // inside the root, or the whole text when it starts with '<?' or '!'
};

// By the XML rules a literal CR LF or a lone CR reads as one LF, so lineEndsAndTabs holds a, LF,
// b, LF, c, LF, tab, d, while a CR written as a character reference stays a CR. In longValue the
// reference in the middle stands for one character, which makes 300,001 in all; a one-pass reader
// may get such text in pieces and has to join them.
const StreamCase kCases[] = {
    {"plain", "<property id=\"A\"><curValue>1</curValue></property>"
              "<property id=\"B\"><curValue>two words</curValue></property>"},
    {"emptyAndMissingValues",
     "<property id=\"A\"><curValue/></property><property id=\"B\"/>"
     "<property><curValue>x</curValue></property>"},
    {"escapesAndReferences",
     "<property id=\"a&amp;&lt;&gt;&quot;&apos;&#9;&#10;&#13;\">"
     "<curValue>&amp;&lt;&gt;]]&gt;&quot;&#13;&#x1F600;\xC3\xA9</curValue></property>"},
    {"lineEndsAndTabs", "<property id=\"A\"><curValue>a\r\nb\rc\n\td</curValue></property>"},
    {"attributeWhitespaceNormalised",
     "<property id=\" a\tb\nc \"><curValue>v</curValue></property>"},
    {"cdataFirst", "<property id=\"A\"><curValue><![CDATA[<x>&]]>tail</curValue></property>"},
    {"textThenCdata", "<property id=\"A\"><curValue>head<![CDATA[c]]>tail</curValue></property>"},
    {"commentFirstThenText",
     "<property id=\"A\"><curValue><!--c--><!--d-->v<!--e-->w</curValue></property>"},
    {"processingInstructionFirst",
     "<property id=\"A\"><curValue><?pi some data?>v</curValue></property>"},
    {"textThenProcessingInstruction",
     "<property id=\"A\"><curValue>v<?pi data?>w</curValue></property>"},
    {"elementInsideTheValue",
     "<property id=\"A\"><curValue>lead<b>bold</b></curValue></property>"
     "<property id=\"B\"><curValue><b>bold</b>tail</curValue></property>"},
    {"secondValueAndOtherElements",
     "text<other id=\"skip\"><curValue>s</curValue></other>"
     "<property id=\"A\">x<!--c--><v>1<w>2</w></v><curValue>3</curValue></property>"
     "<setting id=\"B\"><curValue>4</curValue></setting>"
     "<property id=\"C\"><curValue>5<property id=\"D\"><curValue>6</curValue></property>"
     "</curValue></property>"},
    {"namespaces",
     "<x:property id=\"N\"><curValue>n</curValue></x:property>"
     "<property x:id=\"Q\" id=\"A\"><x:curValue>q</x:curValue></property>"},
    {"longValue", "<property id=\"L\"><curValue>" + std::string(200000, 'v') + "&amp;" +
                      std::string(100000, 'w') + "</curValue></property>"},
    {"<?xmlDeclarationAndTrailingMarkup",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--lead-->\n<PropertyValues>\n  "
     "<property id=\"A\">\n    <curValue>1</curValue>\n  </property>\n</PropertyValues>\n"
     "<!--tail--><?pi x?>\n"},
    {"<?refusedRoot", "<Other><property id=\"A\"><curValue>1</curValue></property></Other>"},
    {"<?refusedNotWellFormed",
     "<PropertyValues><property id=\"A\"><curValue>1</property></PropertyValues>"},
    {"<?refusedDocumentType",
     "<!DOCTYPE PropertyValues [<!ENTITY e \"v\">]><PropertyValues><property id=\"A\">"
     "<curValue>&e;</curValue></property></PropertyValues>"},
    {"<?refusedEmpty", ""},
};

TEST(SavedValuesStream, ReadsEveryTextAsTheDocumentWalkDoes) {
  for (const StreamCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Decided by the name, as the content of the last case is empty and has no first character to
    // go by.
    const bool whole = c.name[0] == '<';
    const std::string text =
        whole ? c.content
              : "<PropertyValues xmlns:x=\"urn:vendor\">" + c.content + "</PropertyValues>";
    const std::optional<SavedValues> reference = ReadThroughDocument(text);
    const std::optional<SavedValues> streamed = ReadInOnePass(text);
    // Ends the whole test on a disagreement, so below it a check of reference alone covers both
    // optionals.
    ASSERT_EQ(streamed.has_value(), reference.has_value());
    if (reference) {
      EXPECT_EQ(*streamed, *reference);
    }
    // Without this, two readers that both refused everything would agree and pass. The case whose
    // name starts with "<?xml" is a whole text too, but has to be accepted.
    EXPECT_EQ(std::string(c.name).rfind("<?refused", 0) == 0, !reference.has_value());
  }
}

}  // namespace
}  // namespace PersistTests
