// The node operations with which the readers walk a parsed document.
#pragma once

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace Orvane {
namespace XMLNodes {

// The value of the node's first child that is not a comment; "" without one.
std::string GetNodeText(const xercesc::DOMNode* node);
// A text read as a number: optional sign, then decimal digits only; a minus negates modulo
// 2^64. Nothing when the text does not read so.
std::optional<std::uint64_t> ReadNumber(const std::string& text);
// The first child that is not a comment.
xercesc::DOMNode* GetFirstChild(const xercesc::DOMNode* node);
xercesc::DOMElement* GetFirstChildElement(const xercesc::DOMNode* node);
// The next sibling that is neither a comment nor text.
xercesc::DOMNode* GetNextSibling(const xercesc::DOMNode* node);
// The next sibling that is an element; none at the end.
xercesc::DOMElement* GetNextSiblingElement(const xercesc::DOMNode* node);
// The index-th child element named name.
xercesc::DOMElement* FindChildElement(const xercesc::DOMNode* parent, const std::string& name,
                                      int index);
std::string GetAttribute(const xercesc::DOMElement* element, const std::string& name);

}  // namespace XMLNodes
}  // namespace Orvane
