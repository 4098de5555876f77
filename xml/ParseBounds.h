// The library's bounds on one parse, for the DOM parse and the streaming parse alike: the size
// of the source, the nesting depth, the entity-expansion budget, the text budget (every
// character the parser hands on), the attributes per element, the refusal of a document
// type declaration in a text, the resolver that lets only installation files be read, and the
// translation of a failed allocation into std::bad_alloc. The XML layer's parses use it, and so
// does the database checker (tools/check), which must refuse what the library refuses.
#pragma once

#include "xml/InstallationResolver.h"
#include "xml/MemoryFailures.h"
#include "xml/OpenedFileSource.h"
#include "xml/ReserveMemoryManager.h"
#include "xml/XMLErrorHandler.h"

#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/AbstractDOMParser.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace Orvane {

// What one parse may read and cost. Made before the parser, which it configures through the
// handler, resolver and security manager it owns, and consulted from the parser's callbacks.
class ParseBounds {
public:
  // source is a file path (fromFile) or the text itself; schemaName is null for no schema.
  // A file is opened here, once (Os::OpenReadableFile: without waiting, a regular file only),
  // and the parse reads that handle (Source).
  ParseBounds(const std::string& source, bool fromFile, const char* schemaName,
              const std::string& schemaBase, const std::string& documentBase);
  // The same for a file the caller opened and checked already.
  ParseBounds(Os::ReadableFile file, const char* schemaName, const std::string& schemaBase,
              const std::string& documentBase);
  ParseBounds(const ParseBounds&) = delete;
  ParseBounds& operator=(const ParseBounds&) = delete;

  // <schema base><schemaName>.xsd, or "" without a schema.
  const std::string& SchemaPath() const { return schemaPath_; }
  XMLErrorHandler& Handler() { return handler_; }
  InstallationResolver& Resolver() { return resolver_; }
  xercesc::SecurityManager& Security() { return security_; }

  // False when the file cannot be read (missing, not a regular file) or the source is larger
  // than the library reads: the message is recorded and the parse must not start.
  bool WithinSize() const { return withinSize_; }
  // The input of a file parse, reading the handle opened for it; only when WithinSize.
  xercesc::InputSource& Source() { return *source_; }
  bool HasSource() const { return source_ != nullptr; }

  // Sets a parser up as every parse of the library's is: this handler, resolver and security
  // manager, no resolution but the resolver's, and the schema when one is named (validation
  // with namespaces). Without a schema the DOM parser reads without namespaces; a SAX2 reader,
  // whose defaults differ, has every setting made, with namespaces only when asked for.
  void Configure(xercesc::XercesDOMParser& parser);
  void Configure(xercesc::SAX2XMLReaderImpl& reader, bool namespaces = false);

  // Runs a parse call of the parser (a parse, or steps of a progressive one) and tells whether
  // it ran to its end: false when a check of the callbacks stopped it.
  template <class Call>
  bool Run(Call&& call) {
    try {
      call();
      return true;
    } catch (const Stopped&) {
      return false;
    }
  }

  // The checks of the parser's callbacks; each may stop the parse that Run runs.
  void Doctype(xercesc::XMLScanner& scanner, const XMLCh* systemId);
  void EntityDeclared(xercesc::XMLScanner& scanner, const xercesc::DTDEntityDecl& decl);
  // An attribute list declaration of the document type has ended: its defaults are copied
  // into every element of that name from then on, and count there.
  void AttributeListEnded(const xercesc::DTDElementDecl& element);
  // An element starts: its nesting, its attributes (the scanner's list, whatever filled it,
  // and the document type's defaults for its name) against the attribute bound, their values
  // against the text budget and the bound on one text.
  void ElementStarted(xercesc::XMLScanner& scanner, const xercesc::XMLElementDecl& decl,
                      const XMLCh* prefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                      XMLSize_t attributeCount, bool isEmpty);
  void ElementEnded();
  // Character data (entity replacement text included) or ignorable white space handed on:
  // counted against the text budget, and, as one run with the characters just before it,
  // against the bound on one text.
  void Characters(xercesc::XMLScanner& scanner, XMLSize_t length);
  // A comment or processing instruction handed on: its text counts, and it ends a run.
  void OtherText(xercesc::XMLScanner& scanner, XMLSize_t length);
  // Ends the parse at the next element: what reads the document has failed.
  void Abandon() { abandoned_ = true; }

  // After the parse: whether the document was read without an error. What was said about it
  // is in the handler's diagnostics.
  bool Finish(bool stopped, XMLSize_t errorCount) const;

private:
  // How a check stops the parse from inside a callback of the parser, which has no other way
  // to end the scanner's loop. It is private to the bounds: thrown by their checks and caught
  // by Run around the parser's call, so it never reaches a caller. It carries nothing: the
  // reason is already a diagnostic (or, for a failed reader or memory running out, the
  // caller's to raise).
  struct Stopped {};

  [[noreturn]] void Stop(xercesc::XMLScanner& scanner, const std::string& text);
  // Adds length characters to the text handed on; stops the parse past the budget.
  void Spend(xercesc::XMLScanner& scanner, std::uint64_t length);
  // Stops the parse when one text (a value, a run of character data) is longer than the
  // library holds.
  void CheckOneText(xercesc::XMLScanner& scanner, std::uint64_t length, const char* what);

  // What the defaults of one element name add to each element of that name.
  struct Defaults {
    XMLSize_t count = 0;
    std::uint64_t characters = 0;
  };
  // The size bound on a source of size bytes, and the entity bounds that follow from it.
  void SetSizeBounds(const std::string& file, std::uintmax_t size, bool fromFile);

  std::string schemaPath_;
  std::unique_ptr<OpenedFileSource> source_;  // a file's, null for a text
  XMLErrorHandler handler_;
  InstallationResolver resolver_;
  xercesc::SecurityManager security_;  // bounds entity expansions
  XMLSize_t budget_ = 0;
  bool refuseDoctype_;
  bool withinSize_ = true;
  bool abandoned_ = false;
  XMLSize_t longest_ = 0;
  std::size_t depth_ = 0;
  std::uint64_t textSpent_ = 0;  // characters handed on so far
  std::uint64_t run_ = 0;        // characters of the current run of character data
  std::unordered_map<std::u16string, Defaults> defaults_;  // by element name
  const std::uint64_t reserveUsesAtStart_ = ReserveMemoryManager::ReserveUses();
};

// The scanner of a SAX2 reader, which keeps it to itself; the validator that the scanner owns
// knows it.
class ValidatorScanner : public xercesc::XMLValidator {
public:
  static xercesc::XMLScanner& Of(xercesc::XMLValidator& validator) {
    xercesc::XMLScanner* (xercesc::XMLValidator::*scanner)() = &ValidatorScanner::getScanner;
    return *(validator.*scanner)();
  }
};

// A parser (XercesDOMParser or SAX2XMLReaderImpl) with the bounds applied in its callbacks.
template <class Base>
class Guarded : public Base {
public:
  template <class... Args>
  explicit Guarded(ParseBounds& bounds, Args&&... args)
      : Base(std::forward<Args>(args)...), bounds_(bounds) {}

  void doctypeDecl(const xercesc::DTDElementDecl& root, const XMLCh* const publicId,
                   const XMLCh* const systemId, const bool hasIntSubset,
                   const bool hasExtSubset) override {
    bounds_.Doctype(Scanner(), systemId);
    Base::doctypeDecl(root, publicId, systemId, hasIntSubset, hasExtSubset);
  }

  void entityDecl(const xercesc::DTDEntityDecl& decl, const bool isPEDecl,
                  const bool isIgnored) override {
    Base::entityDecl(decl, isPEDecl, isIgnored);
    bounds_.EntityDeclared(Scanner(), decl);
  }

  void endAttList(const xercesc::DTDElementDecl& element) override {
    Base::endAttList(element);
    bounds_.AttributeListEnded(element);
  }

  void startElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId,
                    const XMLCh* const prefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                    const XMLSize_t attributeCount, const bool isEmpty,
                    const bool isRoot) override {
    bounds_.ElementStarted(Scanner(), decl, prefix, attributes, attributeCount, isEmpty);
    Base::startElement(decl, urlId, prefix, attributes, attributeCount, isEmpty, isRoot);
  }

  void docCharacters(const XMLCh* const chars, const XMLSize_t length,
                     const bool cdataSection) override {
    bounds_.Characters(Scanner(), length);
    Base::docCharacters(chars, length, cdataSection);
  }

  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length,
                           const bool cdataSection) override {
    bounds_.Characters(Scanner(), length);
    Base::ignorableWhitespace(chars, length, cdataSection);
  }

  void docComment(const XMLCh* const comment) override {
    bounds_.OtherText(Scanner(), xercesc::XMLString::stringLen(comment));
    Base::docComment(comment);
  }

  void docPI(const XMLCh* const target, const XMLCh* const data) override {
    bounds_.OtherText(Scanner(), xercesc::XMLString::stringLen(target) +
                                     xercesc::XMLString::stringLen(data));
    Base::docPI(target, data);
  }

  void endElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId,
                  const bool isRoot, const XMLCh* const prefix) override {
    bounds_.ElementEnded();
    Base::endElement(decl, urlId, isRoot, prefix);
  }

protected:
  // The parser's scanner, which is the same for the parser's life: found once.
  xercesc::XMLScanner& Scanner() {
    if (scanner_ == nullptr) {
      if constexpr (std::is_base_of_v<xercesc::AbstractDOMParser, Base>) {
        scanner_ = this->getScanner();
      } else {
        scanner_ = &ValidatorScanner::Of(*this->getValidator());
      }
    }
    return *scanner_;
  }

  ParseBounds& bounds_;
  xercesc::XMLScanner* scanner_ = nullptr;
};

}  // namespace Orvane
