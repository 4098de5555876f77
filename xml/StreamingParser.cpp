// XMLLoader::ParseStream: a file read with the SAX2 reader, with the bounds, validation and
// messages of a DOM parse, its content handed to a handler as the nodes the DOM would build.
#include "xml/ParseBounds.h"
#include "xml/XMLChTranscoder.h"
#include "xml/XMLLoader.h"
#include "xml/XMLStreamHandler.h"

#include <xercesc/framework/XMLAttDef.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttDefList.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace Orvane {

const XMLCh* XMLStreamAttributes::Find(const XMLCh* name) const {
  for (XMLSize_t i = 0; i < count_; ++i) {
    const xercesc::XMLAttr* attribute = list_.elementAt(i);
    if (xercesc::XMLString::equals(qualifiedNames_ ? attribute->getQName() : attribute->getName(),
                                   name)) {
      return attribute->getValue();
    }
  }
  if (defaults_ != nullptr) {
    for (const auto& [defaultName, value] : *defaults_) {
      if (defaultName == name) return value.c_str();
    }
  }
  return nullptr;
}

namespace {

// Hands the scanner's events to a stream handler, as the SAX2 reader's advanced document
// handler: it sees them before the SAX2 layer turns them into its own, as the DOM parser
// sees them, so each CDATA section, comment, processing instruction and entity reference
// arrives where the DOM makes a node of it, and no SAX2 attribute list is built.
class StreamForwarder final : public xercesc::XMLDocumentHandler {
public:
  StreamForwarder(XMLStreamHandler& handler, ParseBounds& bounds,
                  const xercesc::SAX2XMLReaderImpl& reader)
      : handler_(handler), bounds_(bounds), reader_(reader) {}

  // An exception of the handler, once the parse has ended; null when there was none.
  std::exception_ptr Failure() const { return failure_; }

  // The attribute defaults of a declared element, as the DOM parser takes them when an
  // attribute list declaration ends: every attribute declared with a value, replacing what
  // earlier lists of the element gave, unless none has one.
  void AttributeListDeclared(const xercesc::DTDElementDecl& element) {
    if (!element.hasAttDefs()) return;
    Deliver([&] {
      XMLDefaultAttributes defaults;
      xercesc::XMLAttDefList& list = element.getAttDefList();
      for (XMLSize_t i = 0; i < list.getAttDefCount(); ++i) {
        const xercesc::XMLAttDef& attribute = list.getAttDef(i);
        if (attribute.getValue() != nullptr) {
          defaults.emplace_back(attribute.getFullName(), attribute.getValue());
        }
      }
      if (!defaults.empty()) defaults_[element.getFullName()] = std::move(defaults);
    });
  }

  void startElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId,
                    const XMLCh* const prefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                    const XMLSize_t attributeCount, const bool isEmpty,
                    const bool /*isRoot*/) override {
    Deliver([&] {
      if (scanner_ == nullptr) scanner_ = &ValidatorScanner::Of(*reader_.getValidator());
      xercesc::XMLScanner& scanner = *scanner_;
      const bool namespaces = scanner.getDoNamespaces();
      const XMLCh* name = NodeName(scanner, decl, urlId, prefix, namespaces);
      const XMLDefaultAttributes* defaults = nullptr;
      if (!defaults_.empty()) {
        const auto found = defaults_.find(std::u16string_view(name));
        if (found != defaults_.end()) defaults = &found->second;
      }
      handler_.StartElement(name,
                            XMLStreamAttributes(attributes, attributeCount, namespaces, defaults));
      if (isEmpty) handler_.EndElement();  // the scanner reports no end of an empty element
    });
  }

  void endElement(const xercesc::XMLElementDecl& /*decl*/, const unsigned int /*urlId*/,
                  const bool /*isRoot*/, const XMLCh* const /*prefix*/) override {
    Deliver([&] { handler_.EndElement(); });
  }

  void docCharacters(const XMLCh* const chars, const XMLSize_t length,
                     const bool cdataSection) override {
    if (handler_.ReadsText()) Deliver([&] { handler_.Characters(chars, length, cdataSection); });
  }

  // The DOM keeps ignorable whitespace as text.
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length,
                           const bool /*cdataSection*/) override {
    if (handler_.ReadsText()) Deliver([&] { handler_.Characters(chars, length, false); });
  }

  void docComment(const XMLCh* const /*comment*/) override {
    if (handler_.ReadsText()) Deliver([&] { handler_.Comment(); });
  }

  void docPI(const XMLCh* const /*target*/, const XMLCh* const data) override {
    if (handler_.ReadsText()) Deliver([&] { handler_.ProcessingInstruction(data); });
  }

  void startEntityReference(const xercesc::XMLEntityDecl& /*decl*/) override {
    Deliver([&] { handler_.StartEntityReference(); });
  }

  void endEntityReference(const xercesc::XMLEntityDecl& /*decl*/) override {
    Deliver([&] { handler_.EndEntityReference(); });
  }

  void startDocument() override {}
  void endDocument() override {}
  void resetDocument() override {}
  void XMLDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const,
               const XMLCh* const) override {}

private:
  // The node name the DOM parser gives the element: with namespaces, the prefix as written
  // (when it is bound) and the local name; without, the name as written.
  const XMLCh* NodeName(xercesc::XMLScanner& scanner, const xercesc::XMLElementDecl& decl,
                        unsigned int urlId, const XMLCh* prefix, bool namespaces) {
    if (!namespaces) return decl.getFullName();
    if (urlId == scanner.getEmptyNamespaceId() || prefix == nullptr || *prefix == 0) {
      return decl.getBaseName();
    }
    qualifiedName_.assign(prefix);
    qualifiedName_.push_back(xercesc::chColon);
    qualifiedName_.append(decl.getBaseName());
    return qualifiedName_.c_str();
  }

  // Runs one call of the handler. Its exception is kept and ends the parse at the next
  // element, never unwinding through the parser from an arbitrary callback; later events
  // are not delivered.
  template <class Call>
  void Deliver(Call&& call) {
    if (failure_) return;
    try {
      call();
    } catch (...) {
      failure_ = std::current_exception();
      bounds_.Abandon();
    }
  }

  XMLStreamHandler& handler_;
  ParseBounds& bounds_;
  const xercesc::SAX2XMLReaderImpl& reader_;
  xercesc::XMLScanner* scanner_ = nullptr;  // the reader's, found at the first element
  std::basic_string<XMLCh> qualifiedName_;
  std::map<std::u16string, XMLDefaultAttributes, std::less<>> defaults_;  // by element name
  std::exception_ptr failure_;
};

// The SAX2 reader with the bounds, its content going to a handler.
class StreamingReader final : public Guarded<xercesc::SAX2XMLReaderImpl> {
public:
  StreamingReader(ParseBounds& bounds, XMLStreamHandler& handler)
      : Guarded(bounds, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr),
        forwarder_(handler, bounds, *this) {
    installAdvDocHandler(&forwarder_);
    // The reader passes document type events (the bounds' doctypeDecl and entityDecl, the
    // attribute lists) only while a lexical handler is installed; this one does nothing.
    setLexicalHandler(&noLexicalEvents_);
  }

  std::exception_ptr Failure() const { return forwarder_.Failure(); }

  void endAttList(const xercesc::DTDElementDecl& element) override {
    Guarded::endAttList(element);
    forwarder_.AttributeListDeclared(element);
  }

private:
  StreamForwarder forwarder_;
  xercesc::DefaultHandler noLexicalEvents_;
};

}  // namespace

bool XMLLoader::ParseStream(const std::string& path, const char* schemaName,
                            XMLStreamHandler& handler) {
  diagnostics.clear();
  return TranslatingMemoryFailures(
      [&] {
        ParseBounds bounds(path, true, schemaName, schemaBase, documentBase);
        return StreamBounded(bounds, handler, std::string());
      },
      [] {});
}

bool XMLLoader::ParseStream(const std::string& path, const char* schemaName,
                            XMLStreamHandler& handler, std::string& errorText) {
  const bool parsed = ParseStream(path, schemaName, handler);
  if (!diagnostics.empty()) errorText = ParseReport(diagnostics);
  return parsed;
}

bool XMLLoader::ParseStream(Os::ReadableFile file, const char* schemaName,
                            XMLStreamHandler& handler, std::string& errorText) {
  diagnostics.clear();
  const bool parsed = TranslatingMemoryFailures(
      [&] {
        ParseBounds bounds(std::move(file), schemaName, schemaBase, documentBase);
        return StreamBounded(bounds, handler, std::string());
      },
      [] {});
  if (!diagnostics.empty()) errorText = ParseReport(diagnostics);
  return parsed;
}

bool XMLLoader::ParseTextStream(const std::string& text, const char* schemaName,
                                XMLStreamHandler& handler) {
  diagnostics.clear();
  return TranslatingMemoryFailures(
      [&] {
        ParseBounds bounds(text, false, schemaName, schemaBase, documentBase);
        return StreamBounded(bounds, handler, text);
      },
      [] {});
}

// A file's bounds hold its opened source; text is the document otherwise.
bool XMLLoader::StreamBounded(ParseBounds& bounds, XMLStreamHandler& handler,
                              const std::string& text) {
  if (!bounds.WithinSize()) {
    diagnostics = bounds.Handler().TakeDiagnostics();
    return bounds.Finish(false, 0);
  }

  // The settings of the DOM parse, in the SAX2 reader's words.
  StreamingReader reader(bounds, handler);
  bounds.Configure(reader);

  const bool stopped = !bounds.Run([&] {
    if (bounds.HasSource()) {
      reader.parse(bounds.Source());
    } else {
      // As Parse reads a text: up to its first NUL, the buffer neither copied nor adopted.
      xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.c_str()),
                                       std::strlen(text.c_str()), "XML Buffer", false);
      reader.parse(input);
    }
  });
  diagnostics = bounds.Handler().TakeDiagnostics();
  const bool parsed = bounds.Finish(stopped, reader.getErrorCount());
  if (reader.Failure()) std::rethrow_exception(reader.Failure());
  return parsed;
}

}  // namespace Orvane
