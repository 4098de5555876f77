/*
 * Runs a SAX pass over a database file and gathers the distinct family names it mentions.
 * ReadDatabaseFamilies starts Xerces, sets up a reader and hands it a TargetHandler, whose
 * callbacks follow the nesting depth and insert each finished name straight into the caller's set.
 * A fatal parse error is thrown out of the handler, ends the parse and becomes the error text.
 */
#include "DatabaseFamilies.h"

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace VarelleHost {
namespace {

namespace x = XERCES_CPP_NAMESPACE;

// In the local code page, as the library hands out its texts (the ANSI one on Windows).
std::string Local(const XMLCh* text, XMLSize_t length) {
  // The parser's text comes with a length, while transcode reads up to a terminating null, so the
  // characters are copied into a terminated string first.
  const std::u16string copy(text, length);
  char* narrow = x::XMLString::transcode(copy.c_str());
  std::string out = narrow != nullptr ? narrow : "";
  // transcode allocates the buffer with the library's memory manager, so it goes back through
  // release and not through delete or free.
  x::XMLString::release(&narrow);
  return out;
}

bool Named(const XMLCh* name, const XMLCh* expected) { return x::XMLString::equals(name, expected); }

// Collects the text of each <target> directly inside a <property> entry directly inside the
// root: the only targets the library reads.
class TargetHandler : public x::DefaultHandler {
public:
  explicit TargetHandler(std::set<std::string>& families) : families_(families) {}

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const x::Attributes&) override {
    ++depth_;
    // The root has depth 1, its children depth 2. The flag is set anew for each child of the root,
    // so a target under any other entry is passed over without a reset in endElement.
    if (depth_ == 2) inProperty_ = Named(qname, u"property");
    if (depth_ == 3 && inProperty_ && Named(qname, u"target")) {
      inTarget_ = true;
      text_.clear();
    }
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    if (depth_ == 3 && inTarget_) {
      // Only the ASCII letters change, whatever the locale: "Cortex-m4" is stored as "CORTEX-M4".
      for (char& c : text_) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      families_.insert(text_);
      inTarget_ = false;
    }
    --depth_;
  }
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    // The parser may deliver one text in several pieces, so they are appended. The depth test
    // leaves out text of elements nested inside the target.
    if (inTarget_ && depth_ == 3) text_ += Local(chars, length);
  }
  void fatalError(const x::SAXParseException& e) override { throw e; }

private:
  std::set<std::string>& families_;
  // The number of elements open at the moment; startElement and endElement must keep it balanced.
  int depth_ = 0;
  bool inProperty_ = false;
  bool inTarget_ = false;
  std::string text_;
};

std::string Message(const XMLCh* text) {
  return text != nullptr ? Local(text, x::XMLString::stringLen(text)) : std::string("unknown error");
}

}  // namespace

// Names go into families as the parse proceeds, so after a false return it may already hold those
// read before the error.
bool ReadDatabaseFamilies(const std::string& path, std::set<std::string>& families, std::string& error) {
  try {
    x::XMLPlatformUtils::Initialize();
  } catch (const x::XMLException& e) {
    error = Message(e.getMessage());
    return false;
  }
  // The inner block destroys the handler and the reader before Terminate runs; the reader must not
  // outlive the library's initialisation.
  bool ok = false;
  {
    // No validation and nothing fetched: only the document itself is read.
    std::unique_ptr<x::SAX2XMLReader> reader(x::XMLReaderFactory::createXMLReader());
    x::SecurityManager security;
    security.setEntityExpansionLimit(50000);
    reader->setFeature(x::XMLUni::fgSAX2CoreValidation, false);
    // Without namespace processing an element is known by its qualified name, which is the one the
    // handler compares.
    reader->setFeature(x::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(x::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(x::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // The reader keeps the pointer only, so security has to stay alive until parse has returned.
    reader->setProperty(x::XMLUni::fgXercesSecurityManager, &security);
    TargetHandler handler(families);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    try {
      reader->parse(path.c_str());
      ok = true;
    } catch (const x::SAXParseException& e) {
      error = Message(e.getMessage()) + " (line " + std::to_string(e.getLineNumber()) + ")";
    } catch (const x::XMLException& e) {
      error = Message(e.getMessage());
    } catch (const x::OutOfMemoryException&) {
      error = "out of memory";
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  x::XMLPlatformUtils::Terminate();
  return ok;
}

}  // namespace VarelleHost
