#include "xml/XMLLoader.h"

#include "xml/DOMPrintFormatTarget.h"
#include "xml/ParseBounds.h"
#include "xml/XMLChTranscoder.h"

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
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Orvane {

namespace {

const XMLCh kNoFeatures[] = {xercesc::chNull};
const XMLCh kLineFeed[] = {xercesc::chLF, xercesc::chNull};

// The DOM parser with the library's bounds.
using GuardedParser = Guarded<xercesc::XercesDOMParser>;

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

XMLLoader::~XMLLoader() { ReleaseDocument(); }

void XMLLoader::ReleaseDocument() {
  if (document == nullptr) return;
  document->release();
  document = nullptr;
}

bool XMLLoader::Parse(const std::string& source, bool fromFile, const char* schemaName,
                      std::string& errorText) {
  ReleaseDocument();
  return TranslatingMemoryFailures(
      [&] { return ParseBounded(source, fromFile, schemaName, errorText); },
      [&] { ReleaseDocument(); });
}

bool XMLLoader::ParseBounded(const std::string& source, bool fromFile, const char* schemaName,
                             std::string& errorText) {
  ParseBounds bounds(source, fromFile, schemaName, schemaBase, documentBase);
  if (!bounds.WithinSize()) return bounds.Finish(false, 0, errorText);

  GuardedParser parser(bounds, nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
  parser.setErrorHandler(&bounds.Handler());
  parser.setXMLEntityResolver(&bounds.Resolver());
  parser.setDisableDefaultEntityResolution(true);
  parser.setSecurityManager(&bounds.Security());
  if (schemaName != nullptr) {
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    parser.setExternalNoNamespaceSchemaLocation(XMLChTranscoder(bounds.SchemaPath()).Get());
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
  if (!bounds.Finish(stopped, parser.getErrorCount(), errorText)) return false;
  document = parser.adoptDocument();
  documentReserveUses = ReserveMemoryManager::ReserveUses();
  return true;
}

xercesc::DOMDocument* XMLLoader::GetDocument() const { return document; }

xercesc::DOMElement* XMLLoader::CreateDocument() {
  return OrBadAlloc([&] {
    xercesc::DOMImplementation* implementation = Implementation();
    ReleaseDocument();
    documentReserveUses = ReserveMemoryManager::ReserveUses();
    document = implementation->createDocument(nullptr, XMLChTranscoder("PropertyValues").Get(),
                                              nullptr);
    return document->getDocumentElement();
  });
}

xercesc::DOMElement* XMLLoader::CreatePropertyElement() {
  return OrBadAlloc([&] { return document->createElement(XMLChTranscoder("property").Get()); });
}

xercesc::DOMElement* XMLLoader::CreateValueElement(const std::string& text) {
  return CreateValueElement(text.c_str());
}

xercesc::DOMElement* XMLLoader::CreateValueElement(const char* text) {
  return OrBadAlloc([&] { return CreateValueElement(XMLChTranscoder(text).Get()); });
}

xercesc::DOMElement* XMLLoader::CreateValueElement(const XMLCh* text) {
  return OrBadAlloc([&] {
    xercesc::DOMElement* element = document->createElement(XMLChTranscoder("curValue").Get());
    element->appendChild(document->createTextNode(text));
    return element;
  });
}

xercesc::DOMElement* XMLLoader::CreateValueElement(std::int64_t number) {
  return CreateValueElement(boost::lexical_cast<std::string>(number));
}

xercesc::DOMElement* XMLLoader::CreateValueElement(bool value) {
  return CreateValueElement(value ? "1" : "0");
}

void XMLLoader::SetId(xercesc::DOMElement* element, const std::string& id) {
  OrBadAlloc([&] {
    xercesc::DOMAttr* attribute = document->createAttribute(XMLChTranscoder("id").Get());
    attribute->setValue(XMLChTranscoder(id).Get());
    element->setAttributeNode(attribute);  // a replaced "id" stays owned by the document
  });
}

void XMLLoader::Write(std::ostream& out) {
  if (document == nullptr) return;
  // The reserve served the building or the writing: the document or its text may lack what
  // the parser library could not allocate, so neither is trusted.
  if (ReserveMemoryManager::ReserveUses() != documentReserveUses) throw std::bad_alloc();
  TranslatingMemoryFailures(
      [&] {
        xercesc::DOMImplementation* implementation = Implementation();
        std::unique_ptr<xercesc::DOMLSSerializer, DOMReleaser> writer(
            implementation->createLSSerializer(xercesc::XMLPlatformUtils::fgMemoryManager));
        writer->setNewLine(kLineFeed);
        xercesc::DOMConfiguration* config = writer->getDomConfig();
        if (config->canSetParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true)) {
          config->setParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
        }
        DOMPrintFormatTarget target(out);
        std::unique_ptr<xercesc::DOMLSOutput, DOMReleaser> output(
            implementation->createLSOutput());
        output->setByteStream(&target);
        output->setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
        const bool written = writer->write(document, output.get());
        if (target.MemoryRanOut()) throw std::bad_alloc();
        if (!written) throw XMLWriteError("the document could not be written");
        if (target.Refused()) throw XMLWriteError("the stream refused the document's text");
        return true;
      },
      [] {});
}

std::string XMLLoader::ToString(const XMLCh* text) {
  std::string narrow;
  AppendString(text, narrow);
  return narrow;
}

void XMLLoader::AppendString(const XMLCh* text, std::string& out) {
  if (text == nullptr) return;
  if (AppendAscii(text, std::char_traits<XMLCh>::length(text), out)) return;
  struct NarrowReleaser {
    void operator()(char* narrow) const { xercesc::XMLString::release(&narrow); }
  };
  std::unique_ptr<char, NarrowReleaser> narrow(xercesc::XMLString::transcode(text));
  if (narrow != nullptr) out.append(narrow.get());
}

bool XMLLoader::AppendAscii(const XMLCh* text, std::size_t length, std::string& out) {
  // ASCII reads the same in every local code page the library runs under: it is copied as it
  // is, a piece at a time, and only other text goes through the parser's transcoder, which
  // costs far more.
  const std::size_t start = out.size();
  char piece[256];
  while (length > 0) {
    const std::size_t count = std::min(length, sizeof piece);
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] >= 0x80) {
        out.resize(start);
        return false;
      }
      piece[i] = static_cast<char>(text[i]);
    }
    out.append(piece, count);
    text += count;
    length -= count;
  }
  return true;
}

std::string XMLLoader::GetNodeName(const xercesc::DOMNode* node) {
  return ToString(node->getNodeName());
}

std::string XMLLoader::GetNodeText(const xercesc::DOMNode* node) {
  const xercesc::DOMNode* child = GetFirstChild(node);
  return child != nullptr ? ToString(child->getNodeValue()) : std::string();
}

std::uint64_t XMLLoader::ReadNumber(const std::string& text) {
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
  const XMLChTranscoder wanted(name);
  for (xercesc::DOMNode* node = GetFirstChildElement(parent); node != nullptr;
       node = GetNextSibling(node)) {
    // Only elements count: a processing instruction's target could carry the same name.
    if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
        xercesc::XMLString::equals(node->getNodeName(), wanted.Get()) && index-- == 0) {
      return static_cast<xercesc::DOMElement*>(node);
    }
  }
  return nullptr;
}

std::string XMLLoader::GetAttribute(const xercesc::DOMElement* element, const std::string& name) {
  return ToString(element->getAttribute(XMLChTranscoder(name).Get()));
}

std::size_t XMLLoader::FirstCharacterXmlRefuses(const XMLCh* text) {
  if (text == nullptr) return std::string::npos;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const XMLCh unit = text[i];
    if (unit < 0x20) {
      if (unit != '\t' && unit != '\n' && unit != '\r') return i;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return i;
      ++i;  // a pair: a character from U+10000 on
    } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF) {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace Orvane
