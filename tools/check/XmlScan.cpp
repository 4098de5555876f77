#include "XmlScan.h"

#include "xml/MemoryFailures.h"
#include "xml/ParseBounds.h"
#include "xml/XMLChTranscoder.h"
#include "xml/XMLDiagnostics.h"
#include "xml/XMLErrorHandler.h"
#include "xml/XMLText.h"

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace VarelleCheck::Checker {
namespace {

using Orvane::XMLDiagnostic;
using XmlText = std::basic_string<XMLCh>;

std::string Narrow(const XMLCh* text) { return Orvane::XMLText::ToString(text); }

bool IsSpace(XMLCh c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// One file read as the library's streaming parse reads it: the library's bounds for it (size,
// nesting, entity budget, resolver, the parser's messages as diagnostics) and a SAX2 reader set
// up and guarded by them. Only the content handler is the scan's own.
struct Reader {
  Orvane::ParseBounds bounds;
  Orvane::Guarded<xercesc::SAX2XMLReaderImpl> reader;

  explicit Reader(const ScanSettings& settings)
      : bounds(settings.path, true,
               settings.schemaName.empty() ? nullptr : settings.schemaName.c_str(),
               settings.schemasDirectory, settings.databaseDirectory),
        reader(bounds, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr) {
    bounds.Configure(reader, settings.namespaces);
  }

  // The reader passes the document type events, which the bounds check, only while a lexical
  // handler is installed.
  void Attach(xercesc::DefaultHandler& handler) {
    reader.setContentHandler(&handler);
    reader.setLexicalHandler(&handler);
  }
};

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

// Reads the start of a file: the root's name and its first child's.
class HeadHandler : public xercesc::DefaultHandler {
public:
  FileHead head;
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
};

// The full pass: element places, texts as the readers take them, and every message.
class ScanHandler : public xercesc::DefaultHandler {
public:
  ScanHandler(ScanResult& result, ElementSink* sink, const std::string& file)
      : result_(result), sink_(sink), file_(file) {}

  void setDocumentLocator(const xercesc::Locator* const locator) override { locator_ = locator; }

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xercesc::Attributes& attributes) override {
    const Position at = NextStart();
    ChildStarts(true);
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
  // Where the next start tag begins: a bound that refuses an element names that place, as the
  // scan names every element.
  Position NextStart() const { return frames_.empty() ? Here() : last_; }
  // Whether an element has started: before the root, the locator is the only place known, and
  // it is gone once the parse has ended.
  bool InElement() const { return !frames_.empty(); }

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

  ScanResult& result_;
  ElementSink* sink_;
  std::string file_;
  const xercesc::Locator* locator_ = nullptr;
  std::vector<Frame> frames_;
  Position last_;
  bool lastWasText_ = false;
  std::size_t opaque_ = 0;  // inside an entity expansion
  bool inCdata_ = false;
};

// A diagnostic of the library's parse as a message of the scan. The parser names the file it
// speaks of (the document, a schema, a DTD); a refusal of the resolver and a bound are about
// the document. A bound that refuses an element is placed where its start tag begins.
ScanMessage MessageOf(const XMLDiagnostic& diagnostic, const ScanHandler& handler,
                      const std::string& path) {
  ScanMessage message;
  switch (diagnostic.severity) {
    case XMLDiagnostic::Severity::Warning:
      message.kind = ScanMessage::Kind::Warning;
      break;
    case XMLDiagnostic::Severity::Error:
      message.kind = ScanMessage::Kind::Error;
      break;
    case XMLDiagnostic::Severity::Fatal:
      message.kind = ScanMessage::Kind::Fatal;
      break;
  }
  message.at = {diagnostic.line, diagnostic.column};
  message.text = diagnostic.text;
  switch (diagnostic.origin) {
    case XMLDiagnostic::Origin::Parser:
      message.source = ScanMessage::Source::Parser;
      message.file = handler.FileOf(diagnostic.file);
      break;
    case XMLDiagnostic::Origin::Resolver:
      message.source = ScanMessage::Source::Resolver;
      message.file = path;
      break;
    case XMLDiagnostic::Origin::Bound:
      message.source = ScanMessage::Source::Bound;
      message.file = path;
      if (diagnostic.line != 0 && handler.InElement()) message.at = handler.NextStart();
      break;
  }
  return message;
}

}  // namespace

FileHead ReadHead(const ScanSettings& settings) {
  ScanSettings plain = settings;
  plain.schemaName.clear();
  HeadHandler handler;
  try {
    Orvane::OrBadAlloc([&] {
      Reader reader(plain);
      if (!reader.bounds.WithinSize()) return;
      reader.Attach(handler);
      xercesc::XMLPScanToken token;
      const Orvane::XMLChTranscoder path(settings.path);
      // A bound of the library's that stops the parse leaves what was read so far as the head.
      reader.bounds.Run([&] {
        if (reader.reader.parseFirst(path.Get(), token)) {
          std::size_t steps = 0;
          // The prolog and the first two start tags take few steps; a bound keeps a file that
          // never gets there from being read whole here.
          while (!handler.done && ++steps < 100000 && reader.reader.parseNext(token)) {
          }
        }
      });
      reader.reader.parseReset(token);
    });
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::SAXException&) {
  }
  // Messages are the full pass's to report.
  return handler.head;
}

ScanResult ScanFile(const ScanSettings& settings, ElementSink* sink) {
  ScanResult result;
  Reader reader(settings);
  ScanHandler handler(result, sink, settings.path);
  // The parser's exceptions end the parse like a fatal error, without a place.
  std::vector<ScanMessage> thrown;
  const auto threw = [&](const XMLCh* text) {
    ScanMessage message;
    message.kind = ScanMessage::Kind::Fatal;
    message.file = settings.path;
    message.text = Narrow(text);
    thrown.push_back(std::move(message));
  };
  if (reader.bounds.WithinSize()) {
    reader.Attach(handler);
    try {
      // A bound of the library's that stops the parse is already a diagnostic.
      result.completed = Orvane::OrBadAlloc([&] {
        return reader.bounds.Run(
            [&] { reader.reader.parse(Orvane::XMLChTranscoder(settings.path).Get()); });
      });
    } catch (const xercesc::XMLException& e) {
      threw(e.getMessage());
    } catch (const xercesc::SAXException& e) {
      threw(e.getMessage());
    }
  }
  for (const XMLDiagnostic& diagnostic : reader.bounds.Handler().Diagnostics()) {
    result.messages.push_back(MessageOf(diagnostic, handler, settings.path));
  }
  result.messages.insert(result.messages.end(), thrown.begin(), thrown.end());
  // Refusals first. The parser's own message at the same place (that it could not open what
  // was refused) follows from the refusal and is left out.
  std::vector<ScanMessage> refusals;
  std::vector<ScanMessage> others;
  for (ScanMessage& message : result.messages) {
    (message.source == ScanMessage::Source::Resolver ? refusals : others)
        .push_back(std::move(message));
  }
  const auto followsRefusal = [&](const ScanMessage& message) {
    return message.source == ScanMessage::Source::Parser &&
           std::any_of(refusals.begin(), refusals.end(), [&](const ScanMessage& refusal) {
             return refusal.at.line == message.at.line && refusal.at.column == message.at.column;
           });
  };
  others.erase(std::remove_if(others.begin(), others.end(), followsRefusal), others.end());
  result.messages = std::move(refusals);
  result.messages.insert(result.messages.end(), others.begin(), others.end());
  return result;
}

}  // namespace VarelleCheck::Checker
