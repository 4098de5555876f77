// The one wrapper around the XML parser: parses files and texts (optionally validated against a
// schema from the installation's schemas directory) into a document, or streams a file through
// a handler without keeping a document. The node operations that walk a document are in
// XMLNodes.h, the conversion of the parser's text in XMLText.h.
#pragma once

#include "xml/XMLDiagnostics.h"

#include "os/OpenFile.h"

#include <xercesc/dom/DOMDocument.hpp>

#include <cstdint>
#include <string>

namespace Orvane {

class ParseBounds;
class XMLStreamHandler;

// Used as a local object for one parse; the document it holds, and every node taken from it,
// dies with the loader.
class XMLLoader {
public:
  // The deepest element nesting a document may have; deeper documents are refused.
  static constexpr std::size_t kMaxDepth = 1000;
  // The largest file and the largest text in memory that a parse reads. A text's document,
  // in its densest shape, still fits in a 32-bit host process beside the host.
  static constexpr std::uintmax_t kMaxFileBytes = 1024u << 20;
  static constexpr std::uintmax_t kMaxTextBytes = 64u << 20;
  // The most attributes one element may have, the defaults of its document type and schema
  // counted; real documents have a handful.
  static constexpr std::size_t kMaxAttributes = 1000;
  // The longest single text, in characters (UTF-16 code units): one attribute value, or one run
  // of character data between two elements, comments or processing instructions. Its copies on
  // the way to a value (the parser's buffer, the document's node, the narrow string) fit in a
  // 32-bit process beside the rest.
  static constexpr std::uintmax_t kMaxOneText = 16u << 20;

  // Schemas are read from schemaBase (ending in a separator). References a file makes resolve
  // only inside the installation: a schema may include, import or redefine files of the schemas
  // directory, and a file's document type declaration may name a DTD there or in
  // documentBase (the database directory, ending in a separator; empty for none).
  explicit XMLLoader(const std::string& schemaBase, const std::string& documentBase = std::string());
  virtual ~XMLLoader();

  XMLLoader(const XMLLoader&) = delete;
  XMLLoader& operator=(const XMLLoader&) = delete;

  // Parses a file path (fromFile) or the XML text itself. With a schema name, validates against
  // <schema base><schemaName>.xsd. Returns true when the parser counted no error; the document is
  // then held. Every message of the parser, the resolver and the bounds (warnings included) is
  // a diagnostic of the parse (Diagnostics()).
  // Refused, with a diagnostic: a file or text larger than kMaxFileBytes or kMaxTextBytes,
  // elements nested deeper than kMaxDepth, entities that would expand
  // to more than a small multiple of the document's size, more text handed on (character data,
  // attribute values with their defaults, comments, entity replacement text) than that same
  // budget, an element with more than kMaxAttributes attributes, a value or run of character
  // data longer than kMaxOneText, and, in a text (not a file), any document type declaration.
  bool Parse(const std::string& source, bool fromFile, const char* schemaName);
  // The same, with the report text: when there are diagnostics, errorText becomes
  // ParseReport(Diagnostics()) ("Error parsing file:\n" and one line per message); without
  // any it is left alone.
  bool Parse(const std::string& source, bool fromFile, const char* schemaName,
             std::string& errorText);
  // The same for a file the caller opened and checked (Os::OpenReadableFile): the parse reads
  // that handle, and the file's path names it in the diagnostics.
  bool Parse(Os::ReadableFile file, const char* schemaName, std::string& errorText);
  xercesc::DOMDocument* GetDocument() const;

  // Parses the file at path as Parse does (the same validation, bounds, resolver and messages)
  // and hands the document's content to handler as it is read, holding no document. Returns
  // true when the parser counted no error. An exception of the handler ends the parse and is
  // rethrown, after the parser has cleaned up (a failed allocation as std::bad_alloc); the
  // diagnostics up to there are kept.
  bool ParseStream(const std::string& path, const char* schemaName, XMLStreamHandler& handler);
  bool ParseStream(const std::string& path, const char* schemaName, XMLStreamHandler& handler,
                   std::string& errorText);
  // The same for a file the caller opened and checked (Os::OpenReadableFile).
  bool ParseStream(Os::ReadableFile file, const char* schemaName, XMLStreamHandler& handler,
                   std::string& errorText);
  // The same for the XML text itself, with the bounds of a text that Parse applies (its
  // size, no document type declaration); the text ends at its first NUL.
  bool ParseTextStream(const std::string& text, const char* schemaName,
                       XMLStreamHandler& handler);

  // What the last parse said, in order; empty before any.
  const XMLDiagnostics& Diagnostics() const { return diagnostics; }

private:
  // Parse and ParseStream without their translation of a failed allocation.
  bool ParseBounded(ParseBounds& bounds, const std::string& text);
  bool StreamBounded(ParseBounds& bounds, XMLStreamHandler& handler, const std::string& text);
  void ReleaseDocument();

  xercesc::DOMDocument* document = nullptr;
  XMLDiagnostics diagnostics;
  std::string schemaBase;
  std::string documentBase;
};

}  // namespace Orvane
