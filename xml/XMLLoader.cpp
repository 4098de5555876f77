/*
 * Parses a file or a text into a DOM document that the loader owns. Each Parse drops the previous
 * document and diagnostics, sets up the bounds and leaves the work to ParseBounded. That runs the
 * parser under the bounds, takes the diagnostics and keeps the document only if the bounds' Finish
 * accepts the outcome. Pointers from GetDocument therefore end with the next Parse or with the
 * loader.
 */
#include "xml/XMLLoader.h"

#include "xml/ParseBounds.h"
#include "xml/XMLChTranscoder.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include <cstring>
#include <utility>

namespace Orvane {

namespace {

// The DOM parser with the library's bounds.
using GuardedParser = Guarded<xercesc::XercesDOMParser>;

}  // namespace

XMLLoader::XMLLoader(const std::string& schemaBase, const std::string& documentBase)
    : schemaBase(schemaBase), documentBase(documentBase) {}

XMLLoader::~XMLLoader() { ReleaseDocument(); }

// Clearing the pointer makes a second call harmless, as when the destructor follows a parse that
// kept nothing.
void XMLLoader::ReleaseDocument() {
  if (document == nullptr) return;
  document->release();
  document = nullptr;
}

bool XMLLoader::Parse(const std::string& source, bool fromFile, const char* schemaName) {
  // Released before the new parse starts, so after a failure GetDocument gives null and not the
  // earlier document.
  ReleaseDocument();
  diagnostics.clear();
  return TranslatingMemoryFailures(
      [&] {
        ParseBounds bounds(source, fromFile, schemaName, schemaBase, documentBase);
        return ParseBounded(bounds, fromFile ? std::string() : source);
      },
      [&] { ReleaseDocument(); });
}

bool XMLLoader::Parse(const std::string& source, bool fromFile, const char* schemaName,
                      std::string& errorText) {
  const bool parsed = Parse(source, fromFile, schemaName);
  if (!diagnostics.empty()) errorText = ParseReport(diagnostics);
  return parsed;
}

bool XMLLoader::Parse(Os::ReadableFile file, const char* schemaName, std::string& errorText) {
  ReleaseDocument();
  diagnostics.clear();
  const bool parsed = TranslatingMemoryFailures(
      [&] {
        ParseBounds bounds(std::move(file), schemaName, schemaBase, documentBase);
        return ParseBounded(bounds, std::string());
      },
      [&] { ReleaseDocument(); });
  if (!diagnostics.empty()) errorText = ParseReport(diagnostics);
  return parsed;
}

// A file's bounds hold its opened source; text is the document otherwise.
bool XMLLoader::ParseBounded(ParseBounds& bounds, const std::string& text) {
  // An input over the size limit is turned down before a parser is built, with its diagnostics
  // still handed over.
  if (!bounds.WithinSize()) {
    diagnostics = bounds.Handler().TakeDiagnostics();
    return bounds.Finish(false, 0);
  }

  GuardedParser parser(bounds, nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
  bounds.Configure(parser);

  const bool stopped = !bounds.Run([&] {
    if (bounds.HasSource()) {
      parser.parse(bounds.Source());
    } else {
      // The text ends at its first NUL, as the host's strings do; the buffer is neither copied
      // nor adopted.
      xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.c_str()),
                                       std::strlen(text.c_str()), "XML Buffer", false);
      parser.parse(input);
    }
  });
  // Taken before Finish decides, so a failed parse keeps its messages as well.
  diagnostics = bounds.Handler().TakeDiagnostics();
  if (!bounds.Finish(stopped, parser.getErrorCount())) return false;
  // The parser would destroy its document on leaving this function; adopting it passes ownership
  // to the loader. On the failing return above, the document goes with the parser.
  document = parser.adoptDocument();
  return true;
}

xercesc::DOMDocument* XMLLoader::GetDocument() const { return document; }

}  // namespace Orvane
