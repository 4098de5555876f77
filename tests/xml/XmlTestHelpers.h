// Helpers shared by the XML tests.
#pragma once

#include "support/TestSupport.h"
#include "support/XmlNodeName.h"
#include "xml/XMLLoader.h"
#include "xml/XMLNodes.h"
#include "xml/XMLText.h"

#include <xercesc/dom/DOMNamedNodeMap.hpp>

#include <string>
#include <vector>

namespace XmlTest {

using TestSupport::SplitLines;

// The message lines of an error text, after its "Error parsing file:" heading.
inline std::vector<std::string> MessageLines(const std::string& errorText) {
  const std::string heading = "Error parsing file:\n";
  if (errorText.compare(0, heading.size(), heading) != 0) return {};
  return SplitLines(errorText.substr(heading.size()));
}

// Everything a reader could take from a node: element names, every attribute (defaulted ones
// too) and all text, including the text below entity references.
inline void AppendContent(const xercesc::DOMNode* node, std::string& out) {
  for (const xercesc::DOMNode* child = node->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
      out += "<" + TestSupport::NodeName(child);
      const xercesc::DOMNamedNodeMap* attributes = child->getAttributes();
      for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        out += " " + TestSupport::NodeName(attributes->item(i)) + "=" +
               Orvane::XMLText::ToString(attributes->item(i)->getNodeValue());
      }
      out += ">";
    } else if (child->getNodeValue() != nullptr) {
      out += Orvane::XMLText::ToString(child->getNodeValue());
    }
    AppendContent(child, out);
  }
}

inline std::string Content(const xercesc::DOMDocument* document) {
  std::string out;
  if (document != nullptr) AppendContent(document, out);
  return out;
}

// Parses text with a loader on the staged schemas directory.
struct ParseResult {
  bool ok = false;
  bool hasDocument = false;
  std::string errorText;
  std::string content;  // Content() of the held document
};

inline ParseResult ParseText(const std::string& text, const char* schemaName,
                             const std::string& schemaBase = TestSupport::StageSchemasDir()) {
  Orvane::XMLLoader loader(schemaBase);
  ParseResult result;
  result.ok = loader.Parse(text, false, schemaName, result.errorText);
  result.hasDocument = loader.GetDocument() != nullptr;
  result.content = Content(loader.GetDocument());
  return result;
}

// Runs xmllint on <schema> and <file>; true when xmllint reports the file valid.
inline bool XmllintAccepts(const std::string& schemaPath, const std::string& filePath,
                           std::string* output = nullptr) {
  const TestSupport::ProcessResult run = TestSupport::RunXmllint(schemaPath, filePath);
  if (output != nullptr) *output = run.out + run.err;
  return run.exitCode == 0;
}

}  // namespace XmlTest
