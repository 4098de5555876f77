/*
 * Turns diagnostics into report text, each function building on the one before: a severity's word
 * opens a line, and the lines make the report.
 */
#include "xml/XMLDiagnostics.h"

namespace Orvane {

const char* SeverityWord(XMLDiagnostic::Severity severity) {
  switch (severity) {
    case XMLDiagnostic::Severity::Warning:
      return "Warning";
    case XMLDiagnostic::Severity::Error:
      return "Error";
    case XMLDiagnostic::Severity::Fatal:
      // Fatal shares the return after the switch, so every path gives a word.
      break;
  }
  return "Fatal Error";
}

std::string DiagnosticLine(const XMLDiagnostic& diagnostic) {
  std::string line = SeverityWord(diagnostic.severity);
  line += " at (";
  line += std::to_string(diagnostic.line);
  line += ", ";
  line += std::to_string(diagnostic.column);
  line += "): ";
  line += diagnostic.text;
  return line;
}

std::string ParseReport(const XMLDiagnostics& diagnostics) {
  if (diagnostics.empty()) return std::string();
  std::string report = "Error parsing file:\n";
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    // The separator goes before each entry but the first, so the report has no trailing newline.
    if (i > 0) report += "\n";
    report += DiagnosticLine(diagnostics[i]);
  }
  return report;
}

}  // namespace Orvane
