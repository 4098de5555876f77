/*
 * Gathers a parse's messages into one list in the order they arrive. The three parser callbacks
 * differ only in severity and go through Append to Add, which the library's own messages enter
 * directly.
 */
#include "xml/XMLErrorHandler.h"

#include "xml/XMLText.h"

#include <xercesc/sax/SAXParseException.hpp>

#include <utility>

namespace Orvane {

using Severity = XMLDiagnostic::Severity;

void XMLErrorHandler::warning(const xercesc::SAXParseException& exc) {
  Append(Severity::Warning, exc);
}

void XMLErrorHandler::error(const xercesc::SAXParseException& exc) {
  Append(Severity::Error, exc);
}

void XMLErrorHandler::fatalError(const xercesc::SAXParseException& exc) {
  Append(Severity::Fatal, exc);
}

// Drops the library's own messages too, as they share the list.
void XMLErrorHandler::resetErrors() { diagnostics.clear(); }

void XMLErrorHandler::Append(Severity severity, const xercesc::SAXParseException& exc) {
  // The entry holds its own strings, so it doesn't depend on the exception after the callback
  // returns.
  Add(severity, XMLDiagnostic::Origin::Parser, XMLText::ToString(exc.getSystemId()),
      exc.getLineNumber(), exc.getColumnNumber(), XMLText::ToString(exc.getMessage()));
}

void XMLErrorHandler::Add(Severity severity, XMLDiagnostic::Origin origin, std::string file,
                          XMLFileLoc line, XMLFileLoc column, std::string text) {
  diagnostics.push_back(
      XMLDiagnostic{severity, origin, std::move(file), line, column, std::move(text)});
}

}  // namespace Orvane
