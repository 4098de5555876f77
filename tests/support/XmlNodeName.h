// The name of a parsed node, as the parser gives it, for tests that look at documents.
#pragma once

#include "xml/XMLText.h"

#include <xercesc/dom/DOMNode.hpp>

#include <string>

namespace TestSupport {

inline std::string NodeName(const xercesc::DOMNode* node) {
  return Orvane::XMLText::ToString(node->getNodeName());
}

}  // namespace TestSupport
