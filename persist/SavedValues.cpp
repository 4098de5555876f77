// Saved property values: the explicitly set values as an XML text, and restoring them, as
// functions over a tree; the set's interface methods call them in their frames.
#include "persist/SavedValues.h"

#include "model/Model.h"
#include "persist/IntegerText.h"
#include "xml/XMLLoader.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <cstdio>
#include <new>
#include <sstream>
#include <unordered_set>
#include <utility>

using xercesc::DOMElement;

namespace Orvane {
namespace {

// Why XML 1.0 cannot carry the text as it is; empty when it can. It can carry well-formed
// UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) of characters that XML
// allows, that is tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and
// U+10000 to U+10FFFF. Anything else the writer would refuse, failing the whole save, or
// replace, saving another value. The reason names the first offending byte by its offset.
std::string WhyXmlCannotCarry(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  char reason[128];
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
        std::snprintf(reason, sizeof reason,
                      "the control character 0x%02X at offset %zu, which XML cannot carry",
                      static_cast<unsigned>(lead), i);
        return reason;
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    }
    // A continuation byte, a lead byte no character begins with, or a sequence cut short.
    bool utf8 = length != 0 && size - i >= length;
    for (std::size_t k = 1; utf8 && k < length; ++k) {
      utf8 = (bytes[i + k] & 0xC0) == 0x80;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    if (!utf8 || code < least || code > 0x10FFFF) {
      std::snprintf(reason, sizeof reason, "bytes that are not UTF-8, from offset %zu", i);
      return reason;
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
      std::snprintf(reason, sizeof reason, "U+%04X at offset %zu, which XML cannot carry",
                    static_cast<unsigned>(code), i);
      return reason;
    }
    i += length;
  }
  return std::string();
}

// Appends <property id="..."><curValue>...</curValue></property> for a value property. A
// string value that XML cannot carry is left out, with one line on the standard error stream
// naming it and why, so that the other values are still saved.
void AppendValue(XMLLoader& loader, DOMElement* root, Property* property) {
  const std::optional<std::string> text = property->SavedText();
  if (text) {
    const std::string why = WhyXmlCannotCarry(*text);
    if (!why.empty()) {
      std::fprintf(stderr,
                   "Varelle: the value of \"%s\" is left out of the saved values: it holds %s\n",
                   property->Id().c_str(), why.c_str());
      std::fflush(stderr);
      return;
    }
  }
  DOMElement* element = loader.CreatePropertyElement();
  loader.SetId(element, property->Id());
  if (text) element->appendChild(loader.CreateValueElement(*text));
  root->appendChild(element);
}

bool IsValueProperty(Property* property) {
  return VisitValue(property, [](auto&) {});
}


std::string Written(XMLLoader& loader) {
  std::ostringstream out;
  loader.Write(out);
  return out.str();
}

}  // namespace

std::string SaveValuesText(const std::vector<RefPtr<Property>>& valueProperties) {
  XMLLoader loader{std::string()};  // writing reads no schema
  DOMElement* root = loader.CreateDocument();
  for (const RefPtr<Property>& property : valueProperties) {
    if (property && property->IsExplicitlySet() && !property->IsReadOnly()) {
      AppendValue(loader, root, property.get());
    }
  }
  return Written(loader);
}

// Depth first and flat: nodes and groups contribute their children, never an element of
// their own. Read-only properties are saved here (only SaveValues leaves them out). Each node
// or group is walked once: one that a database lists again (under a second parent, or as its
// own ancestor) is passed over the second time, so the walk ends and costs no more than the
// children lists it reads.
std::string SaveSubtreeText(PropertyOwner& tree, Property* start) {
  XMLLoader loader{std::string()};
  DOMElement* root = loader.CreateDocument();
  struct Open {
    RefPtr<Property> container;
    const std::vector<std::string>* childIds;
    std::size_t next;
  };
  std::vector<Open> path;
  std::unordered_set<const Property*> walked;
  auto visit = [&](RefPtr<Property> property) {
    if (IsValueProperty(property.get())) {
      if (property->IsExplicitlySet()) AppendValue(loader, root, property.get());
      return;
    }
    auto* container = dynamic_cast<ContainerProperty*>(property.get());
    if (container == nullptr || !walked.insert(container).second) return;
    path.push_back(Open{std::move(property), &container->ChildIds(), 0});
  };

  if (start != nullptr) visit(RefPtr<Property>(start));
  while (!path.empty()) {
    Open& top = path.back();
    if (top.next == top.childIds->size()) {
      path.pop_back();
      continue;
    }
    // Ids not in the tree are skipped.
    if (RefPtr<Property> child = tree.GetProperty((*top.childIds)[top.next++])) {
      visit(std::move(child));
    }
  }
  return Written(loader);
}

// The whole text is read before anything is applied: a text the parser or the conversion
// throws on, or one that draws any message, is refused as a whole. Memory running out is not
// the text's fault: it leaves as std::bad_alloc, with nothing read.
bool ReadSavedValues(const char* text, const std::string& schemasDirectory, SavedValues& saved,
                     std::string& why) {
  saved.clear();
  why.clear();
  try {
    XMLLoader loader(schemasDirectory);
    std::string errorText;
    const bool parsed = loader.Parse(text, false, "PropertiesSaveSetting", errorText);
    const xercesc::DOMDocument* document = loader.GetDocument();
    if (!errorText.empty() || !parsed || document == nullptr) {
      why = !errorText.empty() ? errorText : std::string("the text holds no document");
      return false;
    }
    const DOMElement* root = document->getDocumentElement();
    for (const DOMElement* element = XMLLoader::FindChildElement(root, "property", 0);
         element != nullptr; element = XMLLoader::GetNextSiblingElement(element)) {
      const DOMElement* value = XMLLoader::GetFirstChildElement(element);
      saved.emplace_back(XMLLoader::GetAttribute(element, "id"),
                         value != nullptr ? XMLLoader::GetNodeText(value) : std::string());
    }
  } catch (const std::bad_alloc&) {
    saved.clear();
    throw;
  } catch (const xercesc::OutOfMemoryException&) {  // from a conversion after the parse
    saved.clear();
    throw std::bad_alloc();
  } catch (...) {
    saved.clear();
    why = "it could not be read";
    return false;
  }
  return true;
}

// In document order, so a repeated id ends with its last value.
void ApplySavedValues(PropertyOwner& tree, const SavedValues& saved, bool mark) {
  for (const auto& entry : saved) {
    RefPtr<Property> property = tree.GetProperty(entry.first);
    if (!property || (!mark && property->IsExplicitlySet())) continue;
    // Each value goes through the property's own writer frame; a refused value is not reported.
    // Memory running out in the frame (the change, its events or its rules cut short) ends the
    // restore: what was applied so far stays, and the restore fails with it.
    nsresult rv = NS_OK;
    const bool applied = VisitValue(property.get(), [&](auto& value) {
      rv = value.SetValueMarked(ValueOfText(entry.second, value.Value()), mark);
    });
    if (rv == NS_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    if (applied && mark) property->SetExplicitlySet(true);
  }
}

}  // namespace Orvane
