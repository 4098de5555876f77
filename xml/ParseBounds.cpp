#include "xml/ParseBounds.h"

#include "xml/XMLChTranscoder.h"
#include "xml/XMLLoader.h"
#include "xml/XMLText.h"

#include "os/Files.h"

#include <xercesc/framework/XMLAttDef.hpp>
#include <xercesc/framework/XMLAttDefList.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Orvane {

namespace {

// The size of a regular file; false when it has none (missing, a directory). Plain stat:
// std::filesystem's path operations do not survive an allocation failing midway.
bool RegularFileSize(const std::string& path, std::uintmax_t& size) {
  return Os::RegularFileSize(path, size);
}

// What the parser may hand on of one document in all, in characters, and so what its entities
// may add: a small multiple of the document's own size plus a fixed allowance.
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
  std::uintmax_t size = 0;
  const bool sizeKnown =
      fromFile ? RegularFileSize(source, size) : (size = std::strlen(source.c_str()), true);
  const std::uintmax_t largest = fromFile ? XMLLoader::kMaxFileBytes : XMLLoader::kMaxTextBytes;
  if (sizeKnown && size > largest) {
    handler_.Add(XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Bound,
                 fromFile ? source : std::string(), 0, 0,
                 (fromFile ? source : std::string("the text")) + " holds " +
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
                               std::max(kFewestExpansions, sizeKnown ? size : 0))));
  budget_ = ExpansionBudget(sizeKnown ? size : 0);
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

// The DOM parser copies the defaults declared for an element name into every element of that
// name (and the streaming reader hands them on alike), replacing what an earlier list of the
// element declared: what one element of the name costs is kept, once per declaration.
void ParseBounds::AttributeListEnded(const xercesc::DTDElementDecl& element) {
  if (!element.hasAttDefs()) return;
  Defaults defaults;
  xercesc::XMLAttDefList& list = element.getAttDefList();
  for (XMLSize_t i = 0; i < list.getAttDefCount(); ++i) {
    const XMLCh* value = list.getAttDef(i).getValue();
    if (value == nullptr) continue;
    ++defaults.count;
    defaults.characters += xercesc::XMLString::stringLen(value);
  }
  if (defaults.count > 0) defaults_[element.getFullName()] = defaults;
}

// Elements nest at most XMLLoader::kMaxDepth levels: the parser library has no bound of its
// own, and each level makes every later element dearer. Attributes are counted where they are
// handed on, each element anew: a default declared once costs every element it is copied into.
void ParseBounds::ElementStarted(xercesc::XMLScanner& scanner, const xercesc::XMLElementDecl& decl,
                                 const XMLCh* prefix,
                                 const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                                 XMLSize_t attributeCount, bool isEmpty) {
  if (abandoned_ || ReserveMemoryManager::ReserveUses() != reserveUsesAtStart_) {
    throw Stopped{};  // memory ran out, or the reader failed: the loader says which
  }
  if (depth_ >= XMLLoader::kMaxDepth) {
    Stop(scanner, "elements nest deeper than " + std::to_string(XMLLoader::kMaxDepth) +
                      " levels, more than this library reads");
  }
  run_ = 0;
  Defaults declared;
  if (!defaults_.empty()) {
    auto found = defaults_.find(decl.getFullName());
    if (found == defaults_.end() && prefix != nullptr && *prefix != 0) {
      std::u16string qualified(prefix);
      qualified += u':';
      qualified += decl.getBaseName();
      found = defaults_.find(qualified);
    }
    if (found != defaults_.end()) declared = found->second;
  }
  // Under the document type's grammar the scanner has added those same defaults to the list,
  // unspecified; under a schema's, the list's unspecified ones are the schema's defaults, and
  // the document type's come on top.
  const bool listHasDeclared = decl.getObjectType() == xercesc::XMLElementDecl::DTD;
  std::uint64_t count = declared.count;
  std::uint64_t characters = declared.characters;
  for (XMLSize_t i = 0; i < attributeCount; ++i) {
    const xercesc::XMLAttr* attribute = attributes.elementAt(i);
    if (listHasDeclared && !attribute->getSpecified() && declared.count > 0) continue;
    ++count;
    characters += xercesc::XMLString::stringLen(attribute->getValue());
  }
  if (count > XMLLoader::kMaxAttributes) {
    Stop(scanner, "an element has " + std::to_string(count) +
                      " attributes (defaults included), more than the " +
                      std::to_string(XMLLoader::kMaxAttributes) + " this library reads");
  }
  for (XMLSize_t i = 0; i < attributeCount; ++i) {
    CheckOneText(scanner, xercesc::XMLString::stringLen(attributes.elementAt(i)->getValue()),
                 "an attribute value");
  }
  Spend(scanner, characters);
  if (!isEmpty) ++depth_;
}

void ParseBounds::ElementEnded() {
  run_ = 0;
  if (depth_ > 0) --depth_;
}

void ParseBounds::Characters(xercesc::XMLScanner& scanner, XMLSize_t length) {
  run_ += length;
  CheckOneText(scanner, run_, "a run of character data");
  Spend(scanner, length);
}

void ParseBounds::OtherText(xercesc::XMLScanner& scanner, XMLSize_t length) {
  run_ = 0;
  CheckOneText(scanner, length, "a comment or processing instruction");
  Spend(scanner, length);
}

// One budget for every character handed on, whatever its source: the document's own text,
// entity replacement text, and attribute values with the defaults copied into each element.
void ParseBounds::Spend(xercesc::XMLScanner& scanner, std::uint64_t length) {
  textSpent_ += length;
  if (textSpent_ > budget_) {
    Stop(scanner, "the document's text (character data, attribute values with their defaults, "
                  "entity replacement text) comes to more than " + std::to_string(budget_) +
                      " characters, more than this library reads for a document of this size");
  }
}

void ParseBounds::CheckOneText(xercesc::XMLScanner& scanner, std::uint64_t length,
                               const char* what) {
  if (length > XMLLoader::kMaxOneText) {
    Stop(scanner, std::string(what) + " holds more than " +
                      std::to_string(XMLLoader::kMaxOneText) +
                      " characters, more than this library reads as one text");
  }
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
