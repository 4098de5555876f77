// Helpers shared by the XML tests.
#pragma once

#include "support/TestSupport.h"
#include "xml/XMLLoader.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace XmlTest {

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The message lines of an error text, after its "Error parsing file:" heading.
inline std::vector<std::string> MessageLines(const std::string& errorText) {
  const std::string heading = "Error parsing file:\n";
  if (errorText.compare(0, heading.size(), heading) != 0) return {};
  return SplitLines(errorText.substr(heading.size()));
}

inline std::string Written(Orvane::XMLLoader& loader) {
  std::ostringstream out;
  loader.Write(out);
  return out.str();
}

// Parses text with a loader on the staged schemas directory.
struct ParseResult {
  bool ok = false;
  bool hasDocument = false;
  std::string errorText;
  std::string written;  // the document as Write gives it, when one is held
};

inline ParseResult ParseText(const std::string& text, const char* schemaName,
                             const std::string& schemaBase = TestSupport::StageSchemasDir()) {
  Orvane::XMLLoader loader(schemaBase);
  ParseResult result;
  result.ok = loader.Parse(text, false, schemaName, result.errorText);
  result.hasDocument = loader.GetDocument() != nullptr;
  if (result.hasDocument) result.written = Written(loader);
  return result;
}

// Runs "xmllint --noout --schema <schema> <file>"; true when xmllint reports the file valid.
inline bool XmllintAccepts(const std::string& schemaPath, const std::string& filePath,
                           std::string* output = nullptr) {
  const std::string command =
      "xmllint --noout --nonet --schema '" + schemaPath + "' '" + filePath + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace XmlTest
