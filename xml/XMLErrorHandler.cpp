#include "xml/XMLErrorHandler.h"

#include "xml/XMLText.h"

#include <xercesc/sax/SAXParseException.hpp>

namespace Orvane {

void XMLErrorHandler::warning(const xercesc::SAXParseException& exc) { Append("Warning", exc); }

void XMLErrorHandler::error(const xercesc::SAXParseException& exc) { Append("Error", exc); }

void XMLErrorHandler::fatalError(const xercesc::SAXParseException& exc) {
  Append("Fatal Error", exc);
}

void XMLErrorHandler::resetErrors() { messages.clear(); }

void XMLErrorHandler::Append(const char* kind, const xercesc::SAXParseException& exc) {
  AddMessage(kind, exc.getLineNumber(), exc.getColumnNumber(), XMLText::ToString(exc.getMessage()));
}

void XMLErrorHandler::AddMessage(const char* kind, XMLFileLoc line, XMLFileLoc column,
                                 const std::string& text) {
  if (!messages.empty()) messages += "\n";
  messages += kind;
  messages += " at (";
  messages += std::to_string(line);
  messages += ", ";
  messages += std::to_string(column);
  messages += "): ";
  messages += text;
}

}  // namespace Orvane
