#include "XmlScan.h"

#include "xml/InstallationResolver.h"
#include "xml/XMLChTranscoder.h"
#include "xml/XMLErrorHandler.h"
#include "xml/XMLLoader.h"
#include "xml/XMLText.h"

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

namespace VarelleCheck::Checker {
namespace {

using Orvane::XMLLoader;
using XmlText = std::basic_string<XMLCh>;

std::string Narrow(const XMLCh* text) { return Orvane::XMLText::ToString(text); }

bool IsSpace(XMLCh c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Ends a parse from inside the handler.
struct ScanStopped {};

// The parser as the library configures it for one file, as a SAX2 reader.
struct Reader {
  std::unique_ptr<xercesc::SAX2XMLReaderImpl> reader;
  xercesc::SecurityManager security;
  Orvane::XMLErrorHandler resolverMessages;  // the resolver reports its refusals here
  Orvane::InstallationResolver resolver;

  Reader(const ScanSettings& settings, XMLSize_t expansionLimit)
      : reader(std::make_unique<xercesc::SAX2XMLReaderImpl>()),
        resolver(settings.schemaPath, settings.schemasDirectory, settings.dtdDirectories,
                 resolverMessages) {
    const bool validate = !settings.schemaPath.empty();
    security.setEntityExpansionLimit(expansionLimit);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, validate || settings.namespaces);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, validate);
    reader->setFeature(xercesc::XMLUni::fgXercesDynamic, false);
    reader->setFeature(xercesc::XMLUni::fgXercesSchema, validate);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
    reader->setXMLEntityResolver(&resolver);
    if (validate) {
      reader->setProperty(xercesc::XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation,
                          const_cast<XMLCh*>(schemaLocation.Assign(settings.schemaPath)));
    }
  }

  // Holds the transcoded schema location for the reader's lifetime.
  struct Location {
    std::unique_ptr<Orvane::XMLChTranscoder> text;
    const XMLCh* Assign(const std::string& path) {
      text = std::make_unique<Orvane::XMLChTranscoder>(path);
      return text->Get();
    }
  } schemaLocation;

  void Attach(xercesc::DefaultHandler& handler) {
    reader->setContentHandler(&handler);
    reader->setLexicalHandler(&handler);
    reader->setDeclarationHandler(&handler);
    reader->setErrorHandler(&handler);
  }

  // The resolver's refusals, as it recorded them.
  void TakeResolverMessages(std::vector<ScanMessage>& into, const std::string& file) const {
    for (const Orvane::XMLDiagnostic& refusal : resolverMessages.Diagnostics()) {
      ScanMessage message;
      message.kind = ScanMessage::Kind::Fatal;
      message.source = ScanMessage::Source::Resolver;
      message.file = file;
      message.at = {refusal.line, refusal.column};
      message.text = refusal.text;
      into.push_back(std::move(message));
    }
  }
};

// The entity limits of the library's loader, from the file's size and the longest replacement
// text the document declares: at most one expansion per byte (1,000 at least, and never more
// than the parser's own default), and fewer when entities are large, so that what they add in
// all stays within a small multiple of the file's size.
XMLSize_t ExpansionLimit(std::uintmax_t size, XMLSize_t longest) {
  constexpr std::uintmax_t kFewest = 1000;
  constexpr std::uintmax_t kAllowance = 16u << 20;
  constexpr std::uintmax_t kCeiling = std::numeric_limits<XMLSize_t>::max() / 8;
  const xercesc::SecurityManager defaults;
  std::uintmax_t limit =
      std::min<std::uintmax_t>(defaults.getEntityExpansionLimit(), std::max(kFewest, size));
  if (longest > 0) {
    const std::uintmax_t budget = std::min(kCeiling, 4 * size + kAllowance);
    limit = std::min<std::uintmax_t>(limit, std::max<std::uintmax_t>(1, budget / longest));
  }
  return static_cast<XMLSize_t>(limit);
}

class SaxAttributes : public ElementSink::Attributes {
public:
  explicit SaxAttributes(const xercesc::Attributes& attributes) : attributes_(attributes) {}
  std::optional<std::string> Get(const char* name) const override {
    const XMLCh* value = attributes_.getValue(Orvane::XMLChTranscoder(name).Get());
    if (value == nullptr) return std::nullopt;
    return Narrow(value);
  }
  std::size_t Count() const override { return attributes_.getLength(); }
  std::string NameAt(std::size_t index) const override {
    return Narrow(attributes_.getQName(index));
  }

private:
  const xercesc::Attributes& attributes_;
};

// Reads the start of a file: the root's name, its first child's, and the longest replacement
// text that the document type declares.
struct Head {
  FileHead head;
  XMLSize_t longestEntity = 0;
};

class HeadHandler : public xercesc::DefaultHandler {
public:
  FileHead head;
  XMLSize_t longestEntity = 0;
  bool done = false;

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xercesc::Attributes&) override {
    if (head.rootName.empty()) {
      head.rootName = Narrow(qname);
    } else {
      head.firstChildName = Narrow(qname);
      done = true;
    }
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    done = true;  // the root had no child element
  }
  void internalEntityDecl(const XMLCh* const, const XMLCh* const value) override {
    longestEntity = std::max<XMLSize_t>(longestEntity, xercesc::XMLString::stringLen(value));
  }
  // Messages are the full pass's to report.
  void error(const xercesc::SAXParseException&) override {}
  void fatalError(const xercesc::SAXParseException&) override {}
  void warning(const xercesc::SAXParseException&) override {}
};

std::uintmax_t FileSize(const std::string& path, bool& known) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  known = !error;
  return known ? size : 0;
}

// Reads the head of the file without validation, stopping once it is known.
Head ReadHeadOf(const ScanSettings& settings) {
  ScanSettings plain = settings;
  plain.schemaPath.clear();
  bool known = false;
  const std::uintmax_t size = FileSize(settings.path, known);
  HeadHandler handler;
  try {
    Reader reader(plain, ExpansionLimit(size, 0));
    reader.Attach(handler);
    xercesc::XMLPScanToken token;
    const Orvane::XMLChTranscoder path(settings.path);
    if (reader.reader->parseFirst(path.Get(), token)) {
      std::size_t steps = 0;
      // The prolog and the first two start tags take few steps; a bound keeps a file that
      // never gets there from being read whole here.
      while (!handler.done && ++steps < 100000 && reader.reader->parseNext(token)) {
      }
      reader.reader->parseReset(token);
    }
  } catch (const xercesc::OutOfMemoryException&) {
    throw std::bad_alloc();
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::SAXException&) {
  }
  return {handler.head, handler.longestEntity};
}

// The full pass: element places, texts as the readers take them, and every message.
class ScanHandler : public xercesc::DefaultHandler {
public:
  ScanHandler(ScanResult& result, ElementSink* sink, const std::string& file)
      : result_(result), sink_(sink), file_(file) {}

  void setDocumentLocator(const xercesc::Locator* const locator) override { locator_ = locator; }

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xercesc::Attributes& attributes) override {
    const Position at = frames_.empty() ? Here() : last_;
    ChildStarts(true);
    if (frames_.size() >= XMLLoader::kMaxDepth) {
      Stop(at, "elements nest deeper than " + std::to_string(XMLLoader::kMaxDepth) +
                   " levels, more than this library reads");
    }
    frames_.emplace_back();
    if (frames_.size() == 1) {
      result_.rootName = Narrow(qname);
      result_.rootAt = at;
    }
    if (sink_ != nullptr && opaque_ == 0) {
      sink_->Start(Narrow(qname), SaxAttributes(attributes), at, frames_.size());
    }
    Moved(false);
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    Frame& frame = frames_.back();
    if (sink_ != nullptr && opaque_ == 0) {
      sink_->End(frames_.size(), Narrow(frame.text.c_str()), frame.content, Here());
    }
    frames_.pop_back();
    Moved(false);
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (!frames_.empty() && opaque_ == 0) {
      Frame& frame = frames_.back();
      if (frame.state == Frame::kNone) frame.state = Frame::kText;
      if (frame.state == Frame::kText || frame.state == Frame::kCdata) {
        frame.text.append(chars, length);
      }
      if (inCdata_ || !std::all_of(chars, chars + length, IsSpace)) frame.content = true;
    }
    Moved(true);
  }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override {
    characters(chars, length);  // the library's documents keep it as text
  }
  void comment(const XMLCh* const, const XMLSize_t) override {
    // A comment ends a text node but is never the child the readers take.
    if (!frames_.empty() && opaque_ == 0 && frames_.back().state == Frame::kText) {
      frames_.back().state = Frame::kDone;
    }
    Moved(false);
  }
  void processingInstruction(const XMLCh* const, const XMLCh* const data) override {
    if (!frames_.empty() && opaque_ == 0) {
      Frame& frame = frames_.back();
      if (frame.state == Frame::kNone) frame.text = data;  // its value is its data
      ChildStarts(true);
    }
    Moved(false);
  }
  void startCDATA() override {
    if (!frames_.empty() && opaque_ == 0) {
      Frame& frame = frames_.back();
      if (frame.state == Frame::kNone) {
        frame.state = Frame::kCdata;
      } else {
        ChildStarts(false);
      }
      frame.content = true;
    }
    inCdata_ = true;
  }
  void endCDATA() override {
    if (!frames_.empty() && opaque_ == 0 && frames_.back().state == Frame::kCdata) {
      frames_.back().state = Frame::kDone;
    }
    inCdata_ = false;
    Moved(false);
  }
  void startEntity(const XMLCh* const name) override {
    // "[dtd]" is the external subset and "%name" a parameter entity: neither is content.
    if (name[0] == xercesc::chOpenSquare || name[0] == xercesc::chPercent) return;
    if (opaque_ == 0 && !frames_.empty()) {
      ChildStarts(true);
      // Text before the reference is handed over once the "&" is read: its place is then one
      // column back.
      Position at = last_;
      if (lastWasText_ && at.column > 1) --at.column;
      if (sink_ != nullptr) sink_->EntityReference(Narrow(name), at, frames_.size());
    }
    ++opaque_;
  }
  void endEntity(const XMLCh* const name) override {
    if (name[0] == xercesc::chOpenSquare || name[0] == xercesc::chPercent) return;
    if (opaque_ > 0) --opaque_;
    Moved(false);
  }
  void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const systemId) override {
    if (resolver_ != nullptr) resolver_->SetDoctypeSystemId(systemId);
  }

  void warning(const xercesc::SAXParseException& e) override {
    Add(ScanMessage::Kind::Warning, e);
  }
  void error(const xercesc::SAXParseException& e) override { Add(ScanMessage::Kind::Error, e); }
  void fatalError(const xercesc::SAXParseException& e) override {
    Add(ScanMessage::Kind::Fatal, e);
  }

  void SetResolver(Orvane::InstallationResolver* resolver) { resolver_ = resolver; }

  // A message of the scan's own, which ends the parse.
  [[noreturn]] void Stop(Position at, const std::string& text) {
    ScanMessage message;
    message.kind = ScanMessage::Kind::Fatal;
    message.source = ScanMessage::Source::Bound;
    message.file = file_;
    message.at = at;
    message.text = text;
    result_.messages.push_back(std::move(message));
    throw ScanStopped{};
  }

private:
  // The first child of an element decides its text: a text node gives the text, anything else
  // (an element, an entity reference, a CDATA section after text) gives what was read so far.
  struct Frame {
    enum State { kNone, kText, kCdata, kDone };
    State state = kNone;
    XmlText text;
    bool content = false;
  };

  void ChildStarts(bool content) {
    if (frames_.empty() || opaque_ != 0) return;
    Frame& parent = frames_.back();
    parent.state = Frame::kDone;
    if (content) parent.content = true;
  }

  // The parser has moved past an event; text leaves the place after the next "&" read.
  void Moved(bool text) {
    last_ = Here();
    lastWasText_ = text;
  }

  Position Here() const {
    if (locator_ == nullptr) return {};
    return {locator_->getLineNumber(), locator_->getColumnNumber()};
  }

  void Add(ScanMessage::Kind kind, const xercesc::SAXParseException& e) {
    ScanMessage message;
    message.kind = kind;
    message.source = ScanMessage::Source::Parser;
    message.file = FileOf(Narrow(e.getSystemId()));
    message.at = {e.getLineNumber(), e.getColumnNumber()};
    message.text = Narrow(e.getMessage());
    result_.messages.push_back(std::move(message));
  }

  // The document under the name it was given; another file (a schema, a DTD) as the parser
  // names it, without its "file://" prefix.
  std::string FileOf(std::string system) const {
    const std::string prefix = "file://";
    if (system.compare(0, prefix.size(), prefix) == 0) system.erase(0, prefix.size());
    if (system.empty()) return file_;
    std::error_code error;
    if (std::filesystem::equivalent(system, file_, error)) return file_;
    return system;
  }

  ScanResult& result_;
  ElementSink* sink_;
  std::string file_;
  const xercesc::Locator* locator_ = nullptr;
  Orvane::InstallationResolver* resolver_ = nullptr;
  std::vector<Frame> frames_;
  Position last_;
  bool lastWasText_ = false;
  std::size_t opaque_ = 0;  // inside an entity expansion
  bool inCdata_ = false;
};

}  // namespace

FileHead ReadHead(const ScanSettings& settings) { return ReadHeadOf(settings).head; }

ScanResult ScanFile(const ScanSettings& settings, ElementSink* sink) {
  ScanResult result;
  bool known = false;
  const std::uintmax_t size = FileSize(settings.path, known);
  if (known && size > XMLLoader::kMaxFileBytes) {
    ScanMessage message;
    message.kind = ScanMessage::Kind::Fatal;
    message.source = ScanMessage::Source::Bound;
    message.file = settings.path;
    message.at = {1, 1};
    message.text = settings.path + " holds " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(XMLLoader::kMaxFileBytes) + " this library reads";
    result.messages.push_back(std::move(message));
    return result;
  }
  // The entities the document declares come before its content: read them first, so that
  // the content is held to the limit the library's loader arrives at.
  const XMLSize_t longest = known ? ReadHeadOf(settings).longestEntity : 0;

  Reader reader(settings, ExpansionLimit(size, longest));
  ScanHandler handler(result, sink, settings.path);
  handler.SetResolver(&reader.resolver);
  reader.Attach(handler);
  // The parser's exceptions end the parse like a fatal error, without a place.
  const auto thrown = [&](const XMLCh* text) {
    ScanMessage message;
    message.kind = ScanMessage::Kind::Fatal;
    message.file = settings.path;
    message.text = Narrow(text);
    result.messages.push_back(std::move(message));
  };
  try {
    reader.reader->parse(Orvane::XMLChTranscoder(settings.path).Get());
    result.completed = true;
  } catch (const ScanStopped&) {
  } catch (const xercesc::OutOfMemoryException&) {
    throw std::bad_alloc();
  } catch (const xercesc::XMLException& e) {
    thrown(e.getMessage());
  } catch (const xercesc::SAXException& e) {
    thrown(e.getMessage());
  }
  // Refusals first. The parser's own message at the same place (that it could not open what
  // was refused) follows from the refusal and is left out.
  std::vector<ScanMessage> refusals;
  reader.TakeResolverMessages(refusals, settings.path);
  const auto followsRefusal = [&](const ScanMessage& message) {
    return message.source == ScanMessage::Source::Parser &&
           std::any_of(refusals.begin(), refusals.end(), [&](const ScanMessage& refusal) {
             return refusal.at.line == message.at.line && refusal.at.column == message.at.column;
           });
  };
  result.messages.erase(
      std::remove_if(result.messages.begin(), result.messages.end(), followsRefusal),
      result.messages.end());
  result.messages.insert(result.messages.begin(), refusals.begin(), refusals.end());
  return result;
}

}  // namespace VarelleCheck::Checker
