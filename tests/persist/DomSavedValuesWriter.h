// The reference for the saved-values writer: a saved-values document (the root
// "PropertyValues" with its "property" entries) built as a document and written through the
// parser library's pretty-printing serialiser, as the library wrote its texts before it wrote
// them straight. The library's writer must give the same bytes for every text.
#pragma once

#include "base/RefPtr.h"
#include "persist/SavedValuesWriter.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvane {
class Property;
class PropertyOwner;
}  // namespace Orvane

namespace PersistTests {

// Raised by Write when the document cannot be written whole for another reason than memory.
class XMLWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Used as a local object for building one document; the document, and every node taken from
// it, dies with the writer.
class DomSavedValuesWriter {
public:
  DomSavedValuesWriter() = default;
  ~DomSavedValuesWriter();

  DomSavedValuesWriter(const DomSavedValuesWriter&) = delete;
  DomSavedValuesWriter& operator=(const DomSavedValuesWriter&) = delete;

  // A new document with the root "PropertyValues", replacing the held one; returns the root.
  xercesc::DOMElement* CreateDocument();
  xercesc::DOMDocument* GetDocument() const { return document; }
  // New, unattached elements of the held document.
  xercesc::DOMElement* CreatePropertyElement();
  xercesc::DOMElement* CreateValueElement(const std::string& text);
  xercesc::DOMElement* CreateValueElement(const char* text);  // so a literal never picks the bool form
  xercesc::DOMElement* CreateValueElement(const XMLCh* text);
  xercesc::DOMElement* CreateValueElement(std::int64_t number);
  xercesc::DOMElement* CreateValueElement(bool value);
  void SetId(xercesc::DOMElement* element, const std::string& id);
  // Serialises the held document: UTF-8 with the XML declaration, two spaces per level, "\n".
  // Memory running out while the document was built or written throws std::bad_alloc (the
  // parser's reserve used counts as that, as in a parse); a writer or stream that fails
  // otherwise throws XMLWriteError. What reached out before is then not the whole document.
  void Write(std::ostream& out);

private:
  void ReleaseDocument();

  xercesc::DOMDocument* document = nullptr;
  // The parser's reserve uses when the document was made: one more since means that memory
  // ran out while it was built.
  std::uint64_t documentReserveUses = 0;
};

// A save's entries as a document, written when finished.
class DomSavedValuesOutput final : public Orvane::SavedValuesOutput {
public:
  DomSavedValuesOutput();
  void Add(const std::string& id, const std::string* value) override;
  std::string Finish();

private:
  DomSavedValuesWriter writer;
  xercesc::DOMElement* root;
};

// The texts SaveValuesText and SaveSubtreeText give, written through the document instead.
std::string DomSaveValuesText(const std::vector<Orvane::RefPtr<Orvane::Property>>& properties);
std::string DomSaveSubtreeText(Orvane::PropertyOwner& tree, Orvane::Property* start);

}  // namespace PersistTests
