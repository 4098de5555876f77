// The one wrapper around the XML parser: parses files and texts (optionally validated against a
// schema from the installation's schemas directory) into a document, or streams a file through
// a handler without keeping a document; builds saved-values documents, writes them
// pretty-printed, and offers the node operations with which the readers walk a document.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace Orvane {

class XMLStreamHandler;

// Raised by ReadNumber when a text does not read as a decimal number.
class XMLNumberError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised by Write when the document cannot be written whole for another reason than memory.
class XMLWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Used as a local object for one parse or for building one document; the document it holds, and
// every node taken from it, dies with the loader.
class XMLLoader {
public:
  // The deepest element nesting a document may have; deeper documents are refused.
  static constexpr std::size_t kMaxDepth = 1000;
  // The largest file and the largest text in memory that a parse reads.
  static constexpr std::uintmax_t kMaxFileBytes = 1024u << 20;
  static constexpr std::uintmax_t kMaxTextBytes = 256u << 20;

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
  // then held. Any message of the parser (warnings included) replaces errorText with
  // "Error parsing file:\n" and one line per message; without messages errorText is left alone.
  // Refused, with a message: a file or text larger than kMaxFileBytes or kMaxTextBytes,
  // elements nested deeper than kMaxDepth, entities that would expand
  // to more than a small multiple of the document's size, and, in a text (not a file), any
  // document type declaration.
  bool Parse(const std::string& source, bool fromFile, const char* schemaName,
             std::string& errorText);
  xercesc::DOMDocument* GetDocument() const;

  // Parses the file at path as Parse does (the same validation, bounds, resolver and messages)
  // and hands the document's content to handler as it is read, holding no document. Returns
  // true when the parser counted no error. An exception of the handler ends the parse and is
  // rethrown, after the parser has cleaned up (a failed allocation as std::bad_alloc).
  bool ParseStream(const std::string& path, const char* schemaName, XMLStreamHandler& handler,
                   std::string& errorText);

  // A new document with the root "PropertyValues", replacing the held one; returns the root.
  xercesc::DOMElement* CreateDocument();
  // New, unattached elements of the held document.
  xercesc::DOMElement* CreatePropertyElement();
  xercesc::DOMElement* CreateValueElement(const std::string& text);
  xercesc::DOMElement* CreateValueElement(const char* text);  // so a literal never picks the bool form
  xercesc::DOMElement* CreateValueElement(const XMLCh* text);
  xercesc::DOMElement* CreateValueElement(std::int64_t number);
  xercesc::DOMElement* CreateValueElement(bool value);
  void SetId(xercesc::DOMElement* element, const std::string& id);
  // Serialises the held document: UTF-8 with the XML declaration, two spaces per level, "\n".
  // Memory running out while the document was built or written throws std::bad_alloc (the
  // parser's reserve used counts as that, as in a parse); a writer or stream that fails
  // otherwise throws XMLWriteError. What reached out before is then not the whole document.
  void Write(std::ostream& out);

  // The parser's text (a name, a value, a message or a path) in the local code page (see
  // XMLChTranscoder.h).
  static std::string ToString(const XMLCh* text);
  // Appends what ToString gives for text (NUL-terminated) to out.
  static void AppendString(const XMLCh* text, std::string& out);
  // Appends length characters of text to out when they are all ASCII, which reads the same
  // in the local code page, and tells whether it did; out is unchanged otherwise.
  static bool AppendAscii(const XMLCh* text, std::size_t length, std::string& out);
  static std::string GetNodeName(const xercesc::DOMNode* node);
  static std::string GetNodeText(const xercesc::DOMNode* node);
  // A text read as a number: optional sign, then decimal digits only; a minus negates modulo
  // 2^64. Throws XMLNumberError.
  static std::uint64_t ReadNumber(const std::string& text);
  static xercesc::DOMNode* GetFirstChild(const xercesc::DOMNode* node);
  static xercesc::DOMElement* GetFirstChildElement(const xercesc::DOMNode* node);
  static xercesc::DOMNode* GetNextSibling(const xercesc::DOMNode* node);
  // The next sibling that is an element; none at the end.
  static xercesc::DOMElement* GetNextSiblingElement(const xercesc::DOMNode* node);
  // The index-th child element named name.
  static xercesc::DOMElement* FindChildElement(const xercesc::DOMNode* parent,
                                               const std::string& name, int index);
  static std::string GetAttribute(const xercesc::DOMElement* element, const std::string& name);
  // The index in text (NUL-terminated) of its first character that XML 1.0 cannot carry; npos
  // when it carries them all: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to
  // U+FFFD, and U+10000 to U+10FFFF as surrogate pairs. The writer would refuse the others
  // (control characters, U+FFFE, U+FFFF, a surrogate without its partner).
  static std::size_t FirstCharacterXmlRefuses(const XMLCh* text);

private:
  // Parse and ParseStream without their translation of a failed allocation.
  bool ParseBounded(const std::string& source, bool fromFile, const char* schemaName,
                    std::string& errorText);
  bool StreamBounded(const std::string& path, const char* schemaName, XMLStreamHandler& handler,
                     std::string& errorText);
  void ReleaseDocument();

  xercesc::DOMDocument* document = nullptr;
  // The parser's reserve uses when the document was made: one more since means that memory
  // ran out while it was built.
  std::uint64_t documentReserveUses = 0;
  std::string schemaBase;
  std::string documentBase;
};

}  // namespace Orvane
