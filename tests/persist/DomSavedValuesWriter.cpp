/*
 * Builds saved values as a Xerces DOM tree and serialises the tree to a stream or a string. The
 * writer holds one document at a time and makes its nodes from it, so CreateDocument has to run
 * before any element or id is made. The output class feeds the writer one entry per Add and turns
 * the tree into text in Finish; the two functions at the end pass such an output to the library's
 * save routines. The reserve count noted when a document is created is compared again in Write,
 * which ties a memory shortage during building to the later failure.
 */
#include "DomSavedValuesWriter.h"

#include "DOMPrintFormatTarget.h"
#include "persist/SavedValues.h"
#include "xml/MemoryFailures.h"
#include "xml/XMLChTranscoder.h"

#include <boost/lexical_cast.hpp>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>
#include <sstream>

namespace PersistTests {

using Orvane::OrBadAlloc;
using Orvane::ReserveMemoryManager;
using Orvane::TranslatingMemoryFailures;
using Orvane::XMLChTranscoder;

namespace {

const XMLCh kNoFeatures[] = {xercesc::chNull};
// Given to the serialiser so that line ends do not depend on the platform.
const XMLCh kLineFeed[] = {xercesc::chLF, xercesc::chNull};

// Xerces DOM objects are given back through release() rather than delete, so unique_ptr needs this
// deleter.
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

DomSavedValuesWriter::~DomSavedValuesWriter() { ReleaseDocument(); }

void DomSavedValuesWriter::ReleaseDocument() {
  if (document == nullptr) return;
  document->release();
  // Cleared so that the destructor, or the next CreateDocument, does not release the same document
  // twice.
  document = nullptr;
}

xercesc::DOMElement* DomSavedValuesWriter::CreateDocument() {
  return OrBadAlloc([&] {
    // Fetched before the held document is released, so a throw here leaves that document in place.
    xercesc::DOMImplementation* implementation = Implementation();
    ReleaseDocument();
    // Read before createDocument, so a use of the reserve while the document itself is made counts
    // too.
    documentReserveUses = ReserveMemoryManager::ReserveUses();
    document = implementation->createDocument(nullptr, XMLChTranscoder("PropertyValues").Get(),
                                              nullptr);
    return document->getDocumentElement();
  });
}

xercesc::DOMElement* DomSavedValuesWriter::CreatePropertyElement() {
  // The temporary transcoder lives until the end of the full expression, so the text stays valid
  // during the call.
  return OrBadAlloc([&] { return document->createElement(XMLChTranscoder("property").Get()); });
}

xercesc::DOMElement* DomSavedValuesWriter::CreateValueElement(const std::string& text) {
  return CreateValueElement(text.c_str());
}

xercesc::DOMElement* DomSavedValuesWriter::CreateValueElement(const char* text) {
  return OrBadAlloc([&] { return CreateValueElement(XMLChTranscoder(text).Get()); });
}

xercesc::DOMElement* DomSavedValuesWriter::CreateValueElement(const XMLCh* text) {
  return OrBadAlloc([&] {
    xercesc::DOMElement* element = document->createElement(XMLChTranscoder("curValue").Get());
    // Text nodes take the raw text; escaping is left to the serialiser.
    element->appendChild(document->createTextNode(text));
    return element;
  });
}

xercesc::DOMElement* DomSavedValuesWriter::CreateValueElement(std::int64_t number) {
  return CreateValueElement(boost::lexical_cast<std::string>(number));
}

xercesc::DOMElement* DomSavedValuesWriter::CreateValueElement(bool value) {
  // Both literals pick the const char* overload. Without it they would convert to bool in
  // preference to std::string, and this method would call itself without end.
  return CreateValueElement(value ? "1" : "0");
}

void DomSavedValuesWriter::SetId(xercesc::DOMElement* element, const std::string& id) {
  OrBadAlloc([&] {
    xercesc::DOMAttr* attribute = document->createAttribute(XMLChTranscoder("id").Get());
    attribute->setValue(XMLChTranscoder(id).Get());
    element->setAttributeNode(attribute);  // a replaced "id" stays owned by the document
  });
}

void DomSavedValuesWriter::Write(std::ostream& out) {
  // Without a document nothing is written and no error is raised.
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
        // Asked first because setParameter throws a DOMException for a parameter it does not
        // support.
        if (config->canSetParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true)) {
          config->setParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
        }
        // Declared before the output that keeps its address, so it is destroyed after it.
        DOMPrintFormatTarget target(out);
        std::unique_ptr<xercesc::DOMLSOutput, DOMReleaser> output(
            implementation->createLSOutput());
        output->setByteStream(&target);
        output->setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
        const bool written = writer->write(document, output.get());
        // The target keeps its failures instead of throwing them, so they have to be asked for
        // here. Memory comes first, so that a shortage is reported as bad_alloc even if write also
        // returned false; a refusal is checked even after write reported success.
        if (target.MemoryRanOut()) throw std::bad_alloc();
        if (!written) throw XMLWriteError("the document could not be written");
        if (target.Refused()) throw XMLWriteError("the stream refused the document's text");
        return true;
      },
      [] {});
}

// The writer is declared before root and so exists by the time its CreateDocument supplies the
// root.
DomSavedValuesOutput::DomSavedValuesOutput() : root(writer.CreateDocument()) {}

void DomSavedValuesOutput::Add(const std::string& id, const std::string* value) {
  xercesc::DOMElement* element = writer.CreatePropertyElement();
  writer.SetId(element, id);
  // A null value gives an entry with an id and no "curValue" element, while an empty string still
  // gets the element; this keeps the two apart.
  if (value != nullptr) element->appendChild(writer.CreateValueElement(*value));
  root->appendChild(element);
}

std::string DomSavedValuesOutput::Finish() {
  std::ostringstream out;
  writer.Write(out);
  // Reached only if Write did not throw, so a partly written text is not returned.
  return out.str();
}

std::string DomSaveValuesText(const std::vector<Orvane::RefPtr<Orvane::Property>>& properties) {
  DomSavedValuesOutput output;
  Orvane::SaveValuesTo(properties, output);
  return output.Finish();
}

std::string DomSaveSubtreeText(Orvane::PropertyOwner& tree, Orvane::Property* start) {
  DomSavedValuesOutput output;
  Orvane::SaveSubtreeTo(tree, start, output);
  return output.Finish();
}

}  // namespace PersistTests
