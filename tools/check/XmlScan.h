// One streaming pass over an installation file that tells where each element starts and what
// the library's readers would take as its text, with the parser's messages at their places.
// It parses as the library does, through the library's own set-up (xml/ParseBounds.h): the
// same schema (when one is named), the same resolver for outside references, and the same
// bounds on size, nesting, entity expansion, text and attributes, so it refuses what the
// library refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VarelleCheck::Checker {

// A place in a file, as the parser counts it: lines and columns from 1.
struct Position {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// A message of the parser, or of the scan's own bounds and resolver.
struct ScanMessage {
  enum class Kind { Warning, Error, Fatal };
  enum class Source {
    Parser,    // well-formedness or validation
    Resolver,  // an outside reference refused
    Bound,     // a bound of the library's (size, nesting, entities, text, attributes)
  };
  Kind kind = Kind::Error;
  Source source = Source::Parser;
  std::string file;  // the file the message is about: the document, its schema or its DTD
  Position at;
  std::string text;
};

// What the scan reports about the document's elements, in document order. Elements that come
// from an entity expansion are not reported: the library's readers see an entity reference
// there, not its content.
class ElementSink {
public:
  virtual ~ElementSink() = default;
  // The attributes of an element, by name.
  class Attributes {
  public:
    virtual ~Attributes() = default;
    virtual std::optional<std::string> Get(const char* name) const = 0;
    virtual std::size_t Count() const = 0;
    virtual std::string NameAt(std::size_t index) const = 0;
  };
  // depth 1 is the root. at is where the start tag begins.
  virtual void Start(const std::string& name, const Attributes& attributes, Position at,
                     std::size_t depth) = 0;
  // text: the value of the element's first child that is not a comment, as the readers take
  // it ("" when that child is an element or an entity reference, or when there is none);
  // content: whether the element holds anything but white space and comments; end: the
  // place just after its end tag.
  virtual void End(std::size_t depth, const std::string& text, bool content, Position end) = 0;
  // An entity reference in an element's content, which the readers do not look into.
  virtual void EntityReference(const std::string& /*name*/, Position /*at*/,
                               std::size_t /*depth*/) {}
};

struct ScanSettings {
  std::string path;
  // Validate against <schemasDirectory><schemaName>.xsd, as the library does; "" for no
  // validation.
  std::string schemaName;
  std::string schemasDirectory;   // the schemas, and the files they may include, import or redefine
  // With the schemas directory, where a document type declaration may point ("" for nowhere).
  std::string databaseDirectory;
  bool namespaces = false;  // read with namespaces (always with a schema)
};

struct ScanResult {
  std::vector<ScanMessage> messages;
  bool completed = false;  // the parse reached the end of the document
  std::string rootName;
  Position rootAt;
  // Whether any message makes the library refuse the file: it refuses on every message.
  bool Refused() const { return !messages.empty(); }
  // Whether the document could not be read to its end (what was read is then partial).
  bool Broken() const {
    for (const ScanMessage& message : messages) {
      if (message.kind == ScanMessage::Kind::Fatal) return true;
    }
    return !completed;
  }
};

// Parses the file once, reporting to sink (may be null, for a parse that only checks).
ScanResult ScanFile(const ScanSettings& settings, ElementSink* sink);

// The root element's name and the name of its first child element, read from the start of
// the file without validation; empty when the file does not get that far.
struct FileHead {
  std::string rootName;
  std::string firstChildName;
};
FileHead ReadHead(const ScanSettings& settings);

}  // namespace VarelleCheck::Checker
