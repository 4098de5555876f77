// What XMLLoader::ParseStream hands over while it reads a file: the nodes a DOM parse of the
// same file would build, in document order, as events. Elements are named by their qualified
// name as the DOM names them; character data arrives in the pieces the parser reads it in,
// so that adjacent pieces form one DOM text node until any other node starts (ignorable
// whitespace counts as text, as the DOM keeps it); a CDATA section arrives whole as one piece
// of its own, which is one DOM node; an entity reference other than the predefined ones and
// character references becomes a node of its own whose content is what the entity expands to
// (predefined entities and character references are plain characters). Events before the
// root element starts and after it ends belong to no element.
#pragma once

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/util/RefVectorOf.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Orvane {

// The attribute defaults a document type declaration gives one element name: name and value.
using XMLDefaultAttributes = std::vector<std::pair<std::u16string, std::u16string>>;

// The attributes of a starting element, valid during the call: those the parser reports
// (written ones, and those a schema defaults) and those the document type declaration
// defaults, which the DOM adds to the element itself.
class XMLStreamAttributes {
public:
  XMLStreamAttributes(const xercesc::RefVectorOf<xercesc::XMLAttr>& list, XMLSize_t count,
                      bool qualifiedNames, const XMLDefaultAttributes* defaults)
      : list_(list), count_(count), qualifiedNames_(qualifiedNames), defaults_(defaults) {}

  // The value of the attribute with that name, as the DOM's getAttribute finds it, or null.
  const XMLCh* Find(const XMLCh* name) const;

private:
  const xercesc::RefVectorOf<xercesc::XMLAttr>& list_;
  XMLSize_t count_;
  bool qualifiedNames_;
  const XMLDefaultAttributes* defaults_;
};

class XMLStreamHandler {
public:
  // Whether character data, comments and processing instructions matter to the handler at
  // this point of the document; while they do not, they are not delivered. The handler keeps
  // it up to date; it starts true.
  bool ReadsText() const { return readsText_; }

  virtual void StartElement(const XMLCh* name, const XMLStreamAttributes& attributes) = 0;
  virtual void EndElement() = 0;
  // A piece of character data (not NUL-terminated), or the content of a CDATA section.
  virtual void Characters(const XMLCh* text, XMLSize_t length, bool cdataSection) = 0;
  virtual void Comment() = 0;
  // A processing instruction with its data (NUL-terminated).
  virtual void ProcessingInstruction(const XMLCh* data) = 0;
  virtual void StartEntityReference() = 0;
  virtual void EndEntityReference() = 0;

protected:
  ~XMLStreamHandler() = default;
  void SetReadsText(bool readsText) { readsText_ = readsText; }

private:
  bool readsText_ = true;
};

}  // namespace Orvane
