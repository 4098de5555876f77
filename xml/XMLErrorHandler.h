// Collects the parser's warnings and errors into one readable text, one line per message:
// "<kind> at (<line>, <column>): <message>".
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

#include <string>

namespace Orvane {

class XMLErrorHandler : public xercesc::ErrorHandler {
public:
  XMLErrorHandler() = default;
  ~XMLErrorHandler() override = default;

  void warning(const xercesc::SAXParseException& exc) override;
  void error(const xercesc::SAXParseException& exc) override;
  void fatalError(const xercesc::SAXParseException& exc) override;
  void resetErrors() override;

  std::string GetErrors() const { return messages; }
  // Adds a message of the library's own in the same form as the parser's.
  void AddMessage(const char* kind, XMLFileLoc line, XMLFileLoc column, const std::string& text);

private:
  void Append(const char* kind, const xercesc::SAXParseException& exc);

  std::string messages;
};

}  // namespace Orvane
