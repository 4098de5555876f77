/*
 * Walks and reads a parsed document's nodes, with names and values as narrow strings. The child
 * and sibling steps differ in which node types they pass over, and the lookups are built from
 * them. Node arguments are used without a null check, so callers pass real nodes; the nodes
 * returned still belong to their document.
 */
#include "xml/XMLNodes.h"

#include "xml/XMLChTranscoder.h"
#include "xml/XMLText.h"

#include <boost/lexical_cast.hpp>

#include <xercesc/util/XMLString.hpp>

namespace Orvane::XMLNodes {

using XMLText::ToString;

// Reads one node only: for <a>x<!--c-->y</a> the result is "x", as the text after the comment is a
// separate node.
std::string GetNodeText(const xercesc::DOMNode* node) {
  const xercesc::DOMNode* child = GetFirstChild(node);
  return child != nullptr ? ToString(child->getNodeValue()) : std::string();
}

// The whole text must convert: "12" gives 12, while "", "12 " and a number too large for 64 bits
// give nullopt.
std::optional<std::uint64_t> ReadNumber(const std::string& text) {
  std::uint64_t number = 0;
  if (!boost::conversion::try_lexical_convert(text, number)) return std::nullopt;
  return number;
}

xercesc::DOMNode* GetFirstChild(const xercesc::DOMNode* node) {
  xercesc::DOMNode* child = node->getFirstChild();
  while (child != nullptr && child->getNodeType() == xercesc::DOMNode::COMMENT_NODE) {
    child = child->getNextSibling();
  }
  return child;
}

xercesc::DOMElement* GetFirstChildElement(const xercesc::DOMNode* node) {
  for (xercesc::DOMNode* child = node->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
      return static_cast<xercesc::DOMElement*>(child);
    }
  }
  return nullptr;
}

// Passes over text, unlike GetFirstChild, but can still stop at a CDATA section or a processing
// instruction.
xercesc::DOMNode* GetNextSibling(const xercesc::DOMNode* node) {
  xercesc::DOMNode* sibling = node->getNextSibling();
  while (sibling != nullptr && (sibling->getNodeType() == xercesc::DOMNode::COMMENT_NODE ||
                                sibling->getNodeType() == xercesc::DOMNode::TEXT_NODE)) {
    sibling = sibling->getNextSibling();
  }
  return sibling;
}

// The type check is needed because GetNextSibling may return something other than an element.
xercesc::DOMElement* GetNextSiblingElement(const xercesc::DOMNode* node) {
  for (xercesc::DOMNode* next = GetNextSibling(node); next != nullptr; next = GetNextSibling(next)) {
    if (next->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
      return static_cast<xercesc::DOMElement*>(next);
    }
  }
  return nullptr;
}

xercesc::DOMElement* FindChildElement(const xercesc::DOMNode* parent, const std::string& name,
                                      int index) {
  // Converted once for the whole loop and released on either return.
  const XMLChTranscoder wanted(name);
  // index counts from 0 and drops only on a matching element, as it is tested last. With children
  // a, b, a and index 1, the first a lowers it to 0, b leaves it alone and the second a is
  // returned.
  for (xercesc::DOMNode* node = GetFirstChildElement(parent); node != nullptr;
       node = GetNextSibling(node)) {
    // Only elements count: a processing instruction's target could carry the same name.
    if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
        xercesc::XMLString::equals(node->getNodeName(), wanted.Get()) && index-- == 0) {
      return static_cast<xercesc::DOMElement*>(node);
    }
  }
  return nullptr;
}

// An absent attribute reads as an empty string, just like one written empty. The converted name
// lasts until the value has been copied.
std::string GetAttribute(const xercesc::DOMElement* element, const std::string& name) {
  return ToString(element->getAttribute(XMLChTranscoder(name).Get()));
}

}  // namespace Orvane::XMLNodes
