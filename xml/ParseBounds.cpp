#include "xml/ParseBounds.h"

#include "xml/XMLChTranscoder.h"
#include "xml/XMLLoader.h"
#include "xml/XMLText.h"

#include "os/OpenFile.h"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Orvane {

namespace {

// What the entities of a document may add in all, in characters: a small multiple of the
// document's own size plus a fixed allowance.
XMLSize_t ExpansionBudget(std::uintmax_t documentSize) {
  constexpr std::uintmax_t kAllowance = 16u << 20;
  constexpr std::uintmax_t kCeiling = std::numeric_limits<XMLSize_t>::max() / 8;
  return static_cast<XMLSize_t>(std::min(kCeiling, 4 * documentSize + kAllowance));
}

}  // namespace

ParseBounds::ParseBounds(const std::string& source, bool fromFile, const char* schemaName,
                         const std::string& schemaBase, const std::string& documentBase)
    : schemaPath_(schemaName != nullptr ? schemaBase + schemaName + ".xsd" : std::string()),
      // A text names no DTD (its declaration is refused); a file may name one of the
      // installation.
      resolver_(schemaPath_, schemaBase,
                fromFile ? std::vector<std::string>{documentBase, schemaBase}
                         : std::vector<std::string>{},
                handler_),
      refuseDoctype_(!fromFile) {
  if (!fromFile) {
    SetSizeBounds(std::string(), std::strlen(source.c_str()), false);
    return;
  }
  // The one open of the document: the parser reads this handle and opens nothing by name.
  Os::ReadableFile file;
  const Os::OpenResult opened = Os::OpenReadableFile(source, {}, file);
  if (!opened) {
    handler_.Add(XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Parser, source, 0, 0,
                 "cannot read " + source + ": " + opened.reason);
    withinSize_ = false;
    return;
  }
  const std::uintmax_t size = file.Size();
  source_ = std::make_unique<OpenedFileSource>(std::move(file));
  SetSizeBounds(source, size, true);
}

ParseBounds::ParseBounds(Os::ReadableFile file, const char* schemaName,
                         const std::string& schemaBase, const std::string& documentBase)
    : schemaPath_(schemaName != nullptr ? schemaBase + schemaName + ".xsd" : std::string()),
      resolver_(schemaPath_, schemaBase, std::vector<std::string>{documentBase, schemaBase},
                handler_),
      refuseDoctype_(false) {
  const std::string path = file.Path();
  const std::uintmax_t size = file.Size();
  source_ = std::make_unique<OpenedFileSource>(std::move(file));
  SetSizeBounds(path, size, true);
}

void ParseBounds::SetSizeBounds(const std::string& file, std::uintmax_t size, bool fromFile) {
  const std::uintmax_t largest = fromFile ? XMLLoader::kMaxFileBytes : XMLLoader::kMaxTextBytes;
  if (size > largest) {
    handler_.Add(XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Bound, file, 0, 0,
                 (fromFile ? file : std::string("the text")) + " holds " +
                     std::to_string(size) + " bytes, more than the " + std::to_string(largest) +
                     " this library reads");
    withinSize_ = false;
    return;
  }
  // A text in memory is a saved-values text from the host's project, never installation data:
  // it has no use for a document type declaration, which is where entities are declared.
  // At most one expansion per byte of the document (a reference takes three at least), and
  // never more than the parser library's own 50,000: each one costs the parser an exception,
  // so a small file nesting entities is refused in milliseconds, not in tenths of a second.
  constexpr std::uintmax_t kFewestExpansions = 1000;
  security_.setEntityExpansionLimit(static_cast<XMLSize_t>(
      std::min<std::uintmax_t>(security_.getEntityExpansionLimit(),
                               std::max(kFewestExpansions, size))));
  budget_ = ExpansionBudget(size);
}

void ParseBounds::Configure(xercesc::XercesDOMParser& parser) {
  parser.setErrorHandler(&handler_);
  parser.setXMLEntityResolver(&resolver_);
  parser.setDisableDefaultEntityResolution(true);
  parser.setSecurityManager(&security_);
  if (!schemaPath_.empty()) {
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    parser.setExternalNoNamespaceSchemaLocation(XMLChTranscoder(schemaPath_).Get());
  }
}

void ParseBounds::Configure(xercesc::SAX2XMLReaderImpl& reader, bool namespaces) {
  const bool validated = !schemaPath_.empty();
  reader.setErrorHandler(&handler_);
  reader.setXMLEntityResolver(&resolver_);
  reader.setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
  reader.setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security_);
  reader.setFeature(xercesc::XMLUni::fgSAX2CoreValidation, validated);
  reader.setFeature(xercesc::XMLUni::fgXercesDynamic, false);
  reader.setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, validated || namespaces);
  reader.setFeature(xercesc::XMLUni::fgXercesSchema, validated);
  if (validated) {
    // The reader keeps its own copy of the location.
    const XMLChTranscoder schemaLocation(schemaPath_);
    reader.setProperty(xercesc::XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation,
                       const_cast<XMLCh*>(schemaLocation.Get()));
  }
}

void ParseBounds::Doctype(xercesc::XMLScanner& scanner, const XMLCh* systemId) {
  if (refuseDoctype_) Stop(scanner, "a document type declaration is not accepted in this text");
  resolver_.SetDoctypeSystemId(systemId);  // the one external entity a file may name
}

// Entity expansion is bounded by size, not only by count: each expansion adds at most the
// longest replacement text declared, so the number of expansions is held to what keeps the
// total within the budget.
void ParseBounds::EntityDeclared(xercesc::XMLScanner& scanner, const xercesc::DTDEntityDecl& decl) {
  if (decl.getValueLen() <= longest_) return;
  longest_ = decl.getValueLen();
  const XMLSize_t limit = std::max<XMLSize_t>(1, budget_ / longest_);
  if (limit < security_.getEntityExpansionLimit()) {
    security_.setEntityExpansionLimit(limit);
    scanner.setSecurityManager(&security_);
  }
}

// Elements nest at most XMLLoader::kMaxDepth levels: the parser library has no bound of its
// own, and each level makes every later element dearer.
void ParseBounds::ElementStarted(xercesc::XMLScanner& scanner, bool isEmpty) {
  if (abandoned_ || ReserveMemoryManager::ReserveUses() != reserveUsesAtStart_) {
    throw Stopped{};  // memory ran out, or the reader failed: the loader says which
  }
  if (depth_ >= XMLLoader::kMaxDepth) {
    Stop(scanner, "elements nest deeper than " + std::to_string(XMLLoader::kMaxDepth) +
                      " levels, more than this library reads");
  }
  if (!isEmpty) ++depth_;
}

void ParseBounds::ElementEnded() {
  if (depth_ > 0) --depth_;
}

bool ParseBounds::Finish(bool stopped, XMLSize_t errorCount) const {
  return withinSize_ && !stopped && !resolver_.Refused() && errorCount == 0;
}

void ParseBounds::Stop(xercesc::XMLScanner& scanner, const std::string& text) {
  const xercesc::Locator* where = scanner.getLocator();
  handler_.Add(XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Bound,
               where != nullptr ? XMLText::ToString(where->getSystemId()) : std::string(),
               where != nullptr ? where->getLineNumber() : 0,
               where != nullptr ? where->getColumnNumber() : 0, text);
  throw Stopped{};
}

}  // namespace Orvane
