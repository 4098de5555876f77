#include "xml/XMLLoader.h"

#include "xml/DOMPrintFormatTarget.h"
#include "xml/InstallationResolver.h"
#include "xml/ReserveMemoryManager.h"
#include "xml/XMLChTranscoder.h"
#include "xml/XMLErrorHandler.h"

#include <boost/lexical_cast.hpp>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/Locator.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace Orvane {

const xercesc::DOMNode* XMLLoader::cacheParent = nullptr;
std::string XMLLoader::cacheName;
int XMLLoader::cacheIndex = 0;
xercesc::DOMElement* XMLLoader::cacheResult = nullptr;

namespace {

const XMLCh kNoFeatures[] = {xercesc::chNull};
const XMLCh kLineFeed[] = {xercesc::chLF, xercesc::chNull};

// Ends a parse from inside the parser's callbacks; the message is already recorded.
struct ParseStopped {};

// The parser with the library's bounds on what a document may cost:
// - elements nest at most XMLLoader::kMaxDepth levels; the parser library has no bound of its
//   own, and each level makes every later element dearer;
// - entity expansion is bounded by size, not only by count: each expansion adds at most the
//   longest replacement text declared, so the number of expansions is held to what keeps the
//   total within the budget;
// - a document type declaration can be refused outright.
class GuardedParser : public xercesc::XercesDOMParser {
public:
  GuardedParser(XMLErrorHandler& handler, InstallationResolver& resolver,
                xercesc::SecurityManager& security, XMLSize_t expansionBudget, bool refuseDoctype)
      : xercesc::XercesDOMParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr),
        handler_(handler),
        resolver_(resolver),
        security_(security),
        budget_(expansionBudget),
        refuseDoctype_(refuseDoctype) {}

  void doctypeDecl(const xercesc::DTDElementDecl& root, const XMLCh* const publicId,
                   const XMLCh* const systemId, const bool hasIntSubset,
                   const bool hasExtSubset) override {
    if (refuseDoctype_) {
      Stop("a document type declaration is not accepted in this text");
    }
    resolver_.SetDoctypeSystemId(systemId);  // the one external entity a file may name
    xercesc::XercesDOMParser::doctypeDecl(root, publicId, systemId, hasIntSubset, hasExtSubset);
  }

  void entityDecl(const xercesc::DTDEntityDecl& decl, const bool isPEDecl,
                  const bool isIgnored) override {
    xercesc::XercesDOMParser::entityDecl(decl, isPEDecl, isIgnored);
    if (decl.getValueLen() <= longest_) return;
    longest_ = decl.getValueLen();
    const XMLSize_t limit = std::max<XMLSize_t>(1, budget_ / longest_);
    if (limit < security_.getEntityExpansionLimit()) {
      security_.setEntityExpansionLimit(limit);
      getScanner()->setSecurityManager(&security_);
    }
  }

  void startElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId,
                    const XMLCh* const prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                    const XMLSize_t attributeCount, const bool isEmpty, const bool isRoot) override {
    if (ReserveMemoryManager::ReserveUses() != reserveUsesAtStart_) {
      throw ParseStopped{};  // memory ran out: the loader fails the parse as such
    }
    if (depth_ >= XMLLoader::kMaxDepth) {
      Stop("elements nest deeper than " + std::to_string(XMLLoader::kMaxDepth) +
           " levels, more than this library reads");
    }
    if (!isEmpty) ++depth_;
    xercesc::XercesDOMParser::startElement(decl, urlId, prefix, attributes, attributeCount, isEmpty,
                                           isRoot);
  }

  void endElement(const xercesc::XMLElementDecl& decl, const unsigned int urlId, const bool isRoot,
                  const XMLCh* const prefix) override {
    if (depth_ > 0) --depth_;
    xercesc::XercesDOMParser::endElement(decl, urlId, isRoot, prefix);
  }

private:
  [[noreturn]] void Stop(const std::string& text) {
    const xercesc::Locator* where = getScanner()->getLocator();
    handler_.AddMessage("Fatal Error", where != nullptr ? where->getLineNumber() : 0,
                        where != nullptr ? where->getColumnNumber() : 0, text);
    throw ParseStopped{};
  }

  XMLErrorHandler& handler_;
  InstallationResolver& resolver_;
  xercesc::SecurityManager& security_;
  XMLSize_t budget_;
  bool refuseDoctype_;
  XMLSize_t longest_ = 0;
  std::size_t depth_ = 0;
  const std::uint64_t reserveUsesAtStart_ = ReserveMemoryManager::ReserveUses();
};

// What the entities of a document may add in all, in characters: a small multiple of the
// document's own size plus a fixed allowance.
XMLSize_t ExpansionBudget(std::uintmax_t documentSize) {
  constexpr std::uintmax_t kAllowance = 16u << 20;
  constexpr std::uintmax_t kCeiling = std::numeric_limits<XMLSize_t>::max() / 8;
  return static_cast<XMLSize_t>(std::min(kCeiling, 4 * documentSize + kAllowance));
}

struct DOMReleaser {
  template <class T>
  void operator()(T* object) const {
    object->release();
  }
};

xercesc::DOMImplementation* Implementation() {
  return xercesc::DOMImplementationRegistry::getDOMImplementation(kNoFeatures);
}

}  // namespace

XMLLoader::XMLLoader(const std::string& schemaBase, const std::string& documentBase)
    : schemaBase(schemaBase), documentBase(documentBase) {}

XMLLoader::~XMLLoader() {
  ReleaseDocument();
  ClearLookupCache();
}

void XMLLoader::ReleaseDocument() {
  if (document == nullptr) return;
  // The cache may point into this document; a later document can reuse its addresses.
  ClearLookupCache();
  document->release();
  document = nullptr;
}

void XMLLoader::ClearLookupCache() {
  cacheParent = nullptr;
  cacheName.clear();
  cacheIndex = 0;
  cacheResult = nullptr;
}

bool XMLLoader::Parse(const std::string& source, bool fromFile, const char* schemaName,
                      std::string& errorText) {
  ClearLookupCache();
  ReleaseDocument();
  const std::uint64_t reserveUses = ReserveMemoryManager::ReserveUses();
  bool parsed = false;
  try {
    parsed = ParseBounded(source, fromFile, schemaName, errorText);
  } catch (const xercesc::OutOfMemoryException&) {
    // The parser library's form of a failed allocation: callers see the standard one, so that
    // none mistakes it for a refused document.
    throw std::bad_alloc();
  }
  // Memory ran out on the way and the reserve stood in: whatever was read is not trusted.
  if (ReserveMemoryManager::ReserveUses() != reserveUses) {
    ReleaseDocument();
    throw std::bad_alloc();
  }
  return parsed;
}

bool XMLLoader::ParseBounded(const std::string& source, bool fromFile, const char* schemaName,
                             std::string& errorText) {

  const std::string schemaPath =
      schemaName != nullptr ? schemaBase + schemaName + ".xsd" : std::string();
  xercesc::SecurityManager securityManager;  // bounds entity expansions
  XMLErrorHandler handler;
  // A text names no DTD (its declaration is refused); a file may name one of the installation.
  InstallationResolver resolver(schemaPath, schemaBase,
                                fromFile ? std::vector<std::string>{documentBase, schemaBase}
                                         : std::vector<std::string>{},
                                handler);
  std::error_code sizeError;
  const std::uintmax_t size =
      fromFile ? std::filesystem::file_size(source, sizeError) : std::strlen(source.c_str());
  const std::uintmax_t largest = fromFile ? kMaxFileBytes : kMaxTextBytes;
  if (!sizeError && size > largest) {
    handler.AddMessage("Fatal Error", 0, 0,
                       (fromFile ? source : std::string("the text")) + " holds " +
                           std::to_string(size) + " bytes, more than the " +
                           std::to_string(largest) + " this library reads");
    errorText = "Error parsing file:\n" + handler.GetErrors();
    return false;
  }
  // A text in memory is a saved-values text from the host's project, never installation data:
  // it has no use for a document type declaration, which is where entities are declared.
  // At most one expansion per byte of the document (a reference takes three at least), and
  // never more than the parser library's own 50,000: each one costs the parser an exception,
  // so a small file nesting entities is refused in milliseconds, not in tenths of a second.
  constexpr std::uintmax_t kFewestExpansions = 1000;
  securityManager.setEntityExpansionLimit(static_cast<XMLSize_t>(
      std::min<std::uintmax_t>(securityManager.getEntityExpansionLimit(),
                               std::max(kFewestExpansions, sizeError ? 0 : size))));
  GuardedParser parser(handler, resolver, securityManager, ExpansionBudget(sizeError ? 0 : size),
                       !fromFile);
  parser.setErrorHandler(&handler);
  parser.setXMLEntityResolver(&resolver);
  parser.setDisableDefaultEntityResolution(true);
  parser.setSecurityManager(&securityManager);

  if (schemaName != nullptr) {
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    parser.setExternalNoNamespaceSchemaLocation(XMLChTranscoder(schemaPath).Get());
  }

  bool stopped = false;
  try {
    if (fromFile) {
      parser.parse(XMLChTranscoder(source).Get());
    } else {
      // The text ends at its first NUL, as the host's strings do; the buffer is neither copied
      // nor adopted.
      xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(source.c_str()),
                                       std::strlen(source.c_str()), "XML Buffer", false);
      parser.parse(input);
    }
  } catch (const ParseStopped&) {
    stopped = true;
  }

  const std::string messages = handler.GetErrors();
  if (!messages.empty()) errorText = "Error parsing file:\n" + messages;

  if (stopped || resolver.Refused() || parser.getErrorCount() != 0) return false;
  document = parser.adoptDocument();
  return true;
}

xercesc::DOMDocument* XMLLoader::GetDocument() const { return document; }

xercesc::DOMElement* XMLLoader::CreateDocument() {
  xercesc::DOMImplementation* implementation = Implementation();
  ReleaseDocument();
  document = implementation->createDocument(nullptr, XMLChTranscoder("PropertyValues").Get(),
                                            nullptr);
  return document->getDocumentElement();
}

xercesc::DOMElement* XMLLoader::CreatePropertyElement() {
  return document->createElement(XMLChTranscoder("property").Get());
}

xercesc::DOMElement* XMLLoader::CreateValueElement(const std::string& text) {
  return CreateValueElement(text.c_str());
}

xercesc::DOMElement* XMLLoader::CreateValueElement(const char* text) {
  xercesc::DOMElement* element = document->createElement(XMLChTranscoder("curValue").Get());
  element->appendChild(document->createTextNode(XMLChTranscoder(text).Get()));
  return element;
}

xercesc::DOMElement* XMLLoader::CreateValueElement(std::int64_t number) {
  return CreateValueElement(boost::lexical_cast<std::string>(number));
}

xercesc::DOMElement* XMLLoader::CreateValueElement(bool value) {
  return CreateValueElement(value ? "1" : "0");
}

void XMLLoader::SetId(xercesc::DOMElement* element, const std::string& id) {
  xercesc::DOMAttr* attribute = document->createAttribute(XMLChTranscoder("id").Get());
  attribute->setValue(XMLChTranscoder(id).Get());
  element->setAttributeNode(attribute);  // a replaced "id" stays owned by the document
}

void XMLLoader::Write(std::ostream& out) {
  if (document == nullptr) return;
  xercesc::DOMImplementation* implementation = Implementation();
  std::unique_ptr<xercesc::DOMLSSerializer, DOMReleaser> writer(
      implementation->createLSSerializer(xercesc::XMLPlatformUtils::fgMemoryManager));
  writer->setNewLine(kLineFeed);
  xercesc::DOMConfiguration* config = writer->getDomConfig();
  if (config->canSetParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true)) {
    config->setParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
  }
  DOMPrintFormatTarget target(out);
  std::unique_ptr<xercesc::DOMLSOutput, DOMReleaser> output(implementation->createLSOutput());
  output->setByteStream(&target);
  output->setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
  writer->write(document, output.get());
}

std::string XMLLoader::ToString(const XMLCh* text) {
  if (text == nullptr) return {};
  struct NarrowReleaser {
    void operator()(char* narrow) const { xercesc::XMLString::release(&narrow); }
  };
  std::unique_ptr<char, NarrowReleaser> narrow(xercesc::XMLString::transcode(text));
  return narrow != nullptr ? std::string(narrow.get()) : std::string();
}

std::string XMLLoader::GetNodeName(const xercesc::DOMNode* node) {
  return ToString(node->getNodeName());
}

std::string XMLLoader::GetNodeText(const xercesc::DOMNode* node) {
  const xercesc::DOMNode* child = GetFirstChild(node);
  return child != nullptr ? ToString(child->getNodeValue()) : std::string();
}

std::uint64_t XMLLoader::GetNodeNumber(const xercesc::DOMNode* node) {
  const std::string text = GetNodeText(node);
  try {
    return boost::lexical_cast<std::uint64_t>(text);
  } catch (const boost::bad_lexical_cast&) {
    throw XMLNumberError("\"" + text + "\" is not a number");
  }
}

xercesc::DOMNode* XMLLoader::GetFirstChild(const xercesc::DOMNode* node) {
  xercesc::DOMNode* child = node->getFirstChild();
  while (child != nullptr && child->getNodeType() == xercesc::DOMNode::COMMENT_NODE) {
    child = child->getNextSibling();
  }
  return child;
}

xercesc::DOMElement* XMLLoader::GetFirstChildElement(const xercesc::DOMNode* node) {
  for (xercesc::DOMNode* child = node->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
      return static_cast<xercesc::DOMElement*>(child);
    }
  }
  return nullptr;
}

xercesc::DOMNode* XMLLoader::GetNextSibling(const xercesc::DOMNode* node) {
  xercesc::DOMNode* sibling = node->getNextSibling();
  while (sibling != nullptr && (sibling->getNodeType() == xercesc::DOMNode::COMMENT_NODE ||
                                sibling->getNodeType() == xercesc::DOMNode::TEXT_NODE)) {
    sibling = sibling->getNextSibling();
  }
  return sibling;
}

xercesc::DOMElement* XMLLoader::GetNextSiblingElement(const xercesc::DOMNode* node) {
  for (xercesc::DOMNode* next = GetNextSibling(node); next != nullptr; next = GetNextSibling(next)) {
    if (next->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
      return static_cast<xercesc::DOMElement*>(next);
    }
  }
  return nullptr;
}

xercesc::DOMElement* XMLLoader::FindChildElement(const xercesc::DOMNode* parent,
                                                 const std::string& name, int index) {
  const xercesc::DOMNode* node;
  int remaining;
  if (parent == cacheParent && name == cacheName && index >= cacheIndex) {
    node = cacheResult;
    remaining = index - cacheIndex;
  } else {
    node = GetFirstChildElement(parent);
    remaining = index;
  }

  const XMLChTranscoder wanted(name);
  xercesc::DOMElement* result = nullptr;
  for (; node != nullptr; node = GetNextSibling(node)) {
    // Only elements count: a processing instruction's target could carry the same name.
    if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE ||
        !xercesc::XMLString::equals(node->getNodeName(), wanted.Get())) {
      continue;
    }
    if (remaining == 0) {
      result = static_cast<xercesc::DOMElement*>(const_cast<xercesc::DOMNode*>(node));
      break;
    }
    --remaining;
  }

  cacheParent = parent;
  cacheName = name;
  cacheIndex = index;
  cacheResult = result;
  return result;
}

std::string XMLLoader::GetAttribute(const xercesc::DOMElement* element, const std::string& name) {
  return ToString(element->getAttribute(XMLChTranscoder(name).Get()));
}

}  // namespace Orvane
