// Builds a saved-values document (the root "PropertyValues" with its "property" entries) and
// writes it pretty-printed.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace Orvane {

// Raised by Write when the document cannot be written whole for another reason than memory.
class XMLWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Used as a local object for building one document; the document, and every node taken from
// it, dies with the writer.
class SavedValuesWriter {
public:
  SavedValuesWriter() = default;
  ~SavedValuesWriter();

  SavedValuesWriter(const SavedValuesWriter&) = delete;
  SavedValuesWriter& operator=(const SavedValuesWriter&) = delete;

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

}  // namespace Orvane
