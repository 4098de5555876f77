// What a parse has to say about a document: one entry per message of the parser, of the
// resolver or of the library's bounds, with its place, and the report text the library
// writes for them.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>
#include <vector>

namespace Orvane {

struct XMLDiagnostic {
  enum class Severity { Warning, Error, Fatal };
  // Who said it: the parser (well-formedness, validation), the resolver (an outside reference
  // refused), or a bound of the library (size, nesting, entities, a document type declaration
  // in a text).
  enum class Origin { Parser, Resolver, Bound };

  Severity severity = Severity::Error;
  Origin origin = Origin::Parser;
  // The file the message is about as the parser names it (the document, a schema, a DTD);
  // empty when it has no name.
  std::string file;
  // From 1 as the parser counts them; 0 where there is no place.
  XMLFileLoc line = 0;
  XMLFileLoc column = 0;
  std::string text;
};

using XMLDiagnostics = std::vector<XMLDiagnostic>;

// "Warning", "Error" or "Fatal Error".
const char* SeverityWord(XMLDiagnostic::Severity severity);
// "<severity> at (<line>, <column>): <text>".
std::string DiagnosticLine(const XMLDiagnostic& diagnostic);
// "Error parsing file:\n" and one line per diagnostic, joined by "\n"; "" when there are none.
std::string ParseReport(const XMLDiagnostics& diagnostics);

}  // namespace Orvane
