// Collects the parser's warnings and errors, and the library's own messages about a parse, as
// diagnostics with their places.
#pragma once

#include "xml/XMLDiagnostics.h"

#include <xercesc/sax/ErrorHandler.hpp>

#include <string>
#include <utility>

namespace Orvane {

class XMLErrorHandler : public xercesc::ErrorHandler {
public:
  XMLErrorHandler() = default;
  ~XMLErrorHandler() override = default;

  void warning(const xercesc::SAXParseException& exc) override;
  void error(const xercesc::SAXParseException& exc) override;
  void fatalError(const xercesc::SAXParseException& exc) override;
  void resetErrors() override;

  const XMLDiagnostics& Diagnostics() const { return diagnostics; }
  XMLDiagnostics TakeDiagnostics() { return std::move(diagnostics); }
  // Adds a message of the library's own (a refused reference, a bound) beside the parser's.
  void Add(XMLDiagnostic::Severity severity, XMLDiagnostic::Origin origin, std::string file,
           XMLFileLoc line, XMLFileLoc column, std::string text);

private:
  void Append(XMLDiagnostic::Severity severity, const xercesc::SAXParseException& exc);

  XMLDiagnostics diagnostics;
};

}  // namespace Orvane
