#include "xml/XMLErrorHandler.h"

#include "xml/XMLLoader.h"

#include <xercesc/sax/SAXParseException.hpp>

namespace Orvane {

void XMLErrorHandler::warning(const xercesc::SAXParseException& exc) { Append("Warning", exc); }

void XMLErrorHandler::error(const xercesc::SAXParseException& exc) { Append("Error", exc); }

void XMLErrorHandler::fatalError(const xercesc::SAXParseException& exc) {
  Append("Fatal Error", exc);
}

void XMLErrorHandler::resetErrors() { messages.clear(); }

void XMLErrorHandler::Append(const char* kind, const xercesc::SAXParseException& exc) {
  if (!messages.empty()) messages += "\n";
  messages += kind;
  messages += " at (";
  messages += std::to_string(exc.getLineNumber());
  messages += ", ";
  messages += std::to_string(exc.getColumnNumber());
  messages += "): ";
  messages += XMLLoader::ToString(exc.getMessage());
}

}  // namespace Orvane
