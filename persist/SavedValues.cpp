// Saved property values: the explicitly set values as an XML text, and restoring them, as
// functions over a tree; the set's interface methods call them in their frames.
#include "persist/SavedValues.h"

#include "base/BuildError.h"
#include "base/LockCheck.h"
#include "base/Report.h"
#include "hyResultCodes.h"
#include "model/Model.h"
#include "persist/IntegerText.h"
#include "persist/SavedValuesWriter.h"
#include "xml/MemoryFailures.h"
#include "xml/XMLChTranscoder.h"
#include "xml/XMLLoader.h"
#include "xml/XMLStreamHandler.h"
#include "xml/XMLText.h"

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

namespace Orvane {
namespace {

// Why XML 1.0 cannot carry a narrow text as it is; empty when it can. The text is read in the
// local code page; what it reads as is checked character by character (see
// XMLText::FirstCharacterXmlRefuses), since what XML cannot carry would make the whole text
// one that no parser reads. Bytes the local code page does not read as text (on Linux, bytes
// that are not UTF-8) would be saved as another value. The reason names the first offender
// by its byte offset in the text.
std::string WhyXmlCannotCarry(const std::string& text, const XMLChTranscoder& wide,
                              std::size_t readable) {
  // The parser's transcoder gives none only for text it cannot convert at all.
  if (wide.Get() == nullptr) return "text that the local code page cannot read";
  char reason[128];
  const std::size_t refused = XMLText::FirstCharacterXmlRefuses(wide.Get());
  if (refused != std::string::npos) {
    const unsigned code = wide.Get()[refused];
    const std::size_t offset = NarrowOffset(wide.Get(), refused);
    if (code < 0x20) {
      std::snprintf(reason, sizeof reason,
                    "the control character 0x%02X at offset %zu, which XML cannot carry", code,
                    offset);
    } else {
      std::snprintf(reason, sizeof reason, "U+%04X at offset %zu, which XML cannot carry", code,
                    offset);
    }
    return reason;
  }
  if (readable < text.size()) {
    std::snprintf(reason, sizeof reason, "bytes that are not UTF-8, from offset %zu", readable);
    return reason;
  }
  return std::string();
}

// Whether every byte is printable ASCII, a tab, a line feed or a carriage return: text that
// reads the same in every local code page and that XML carries as it is, one character a
// byte. Other text takes the checks above.
bool IsPlainAscii(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')) {
      return false;
    }
  }
  return true;
}

// Why XML cannot carry a text as it is (empty when it can), with its length in the parser's
// UTF-16 characters. A NUL byte would end the text for the parser's transcoder, which would
// then take the text cut short: it is refused, as the control character it is.
struct Carriage {
  std::string why;
  std::size_t length = 0;
};
Carriage CheckCarried(const std::string& text) {
  if (IsPlainAscii(text)) return Carriage{std::string(), text.size()};
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    char reason[96];
    std::snprintf(reason, sizeof reason,
                  "the control character 0x00 at offset %zu, which XML cannot carry", nul);
    return Carriage{reason, 0};
  }
  const std::size_t readable = LocalTextLength(text);
  const XMLChTranscoder wide = OrBadAlloc([&] { return XMLChTranscoder(text, readable); });
  Carriage carriage{WhyXmlCannotCarry(text, wide, readable), 0};
  if (wide.Get() != nullptr) carriage.length = xercesc::XMLString::stringLen(wide.Get());
  return carriage;
}

// Why a text cannot be saved as a value: what XML cannot carry, or more characters than a
// restore reads as one text (the whole text would be refused on restore); empty when it can.
std::string WhyNotSaved(const std::string& text) {
  const Carriage carriage = CheckCarried(text);
  if (!carriage.why.empty() || carriage.length <= XMLLoader::kMaxOneText) return carriage.why;
  return std::to_string(carriage.length) + " characters, more than the " +
         std::to_string(XMLLoader::kMaxOneText) + " a restore reads as one value";
}

// Why XML cannot carry an id as it is; empty when it can. A database only gives ids that XML
// carried, but a property made otherwise could hold any.
std::string WhyIdNotSaved(const std::string& id) { return CheckCarried(id).why; }

// Sends a value property's entry to the output. A string value that XML cannot carry, or that
// is longer than a restore reads, is left out, with one line on the standard error stream
// naming it and why, so that the other values are still saved; so is an entry whose id XML
// cannot carry.
void AppendValue(SavedValuesOutput& output, Property* property) {
  const std::optional<std::string> text = property->SavedText();
  const std::string id(property->Id());
  if (text) {
    const std::string why = WhyNotSaved(*text);
    if (!why.empty()) {
      ReportToUser("Varelle: the value of \"" + id +
                   "\" is left out of the saved values: it holds " + why);
      return;
    }
  }
  const std::string whyId = WhyIdNotSaved(id);
  if (!whyId.empty()) {
    ReportToUser("Varelle: the value of \"" + id +
                 "\" is left out of the saved values: its id holds " + whyId);
    return;
  }
  output.Add(id, text ? &*text : nullptr);
}

bool IsValueProperty(Property* property) {
  return VisitValue(property, [](auto&) {});
}

}  // namespace

void SaveValuesTo(const std::vector<RefPtr<Property>>& valueProperties,
                  SavedValuesOutput& output) {
  for (const RefPtr<Property>& property : valueProperties) {
    if (property && property->IsExplicitlySet() && !property->IsReadOnly()) {
      AppendValue(output, property.get());
    }
  }
}

std::string SaveValuesText(const std::vector<RefPtr<Property>>& valueProperties) {
  SavedValuesWriter writer;
  SaveValuesTo(valueProperties, writer);
  return writer.Finish();
}

// Depth first and flat: nodes and groups contribute their children, never an element of
// their own. Read-only properties are saved here (only SaveValues leaves them out). Each node
// or group is walked once: one that a database lists again (under a second parent, or as its
// own ancestor) is passed over the second time, so the walk ends and costs no more than the
// children lists it reads.
void SaveSubtreeTo(PropertyOwner& tree, Property* start, SavedValuesOutput& output) {
  struct Open {
    RefPtr<Property> container;
    const std::vector<KeptText>* childIds;
    std::size_t next;
  };
  std::vector<Open> path;
  std::unordered_set<const Property*> walked;
  auto visit = [&](RefPtr<Property> property) {
    if (IsValueProperty(property.get())) {
      if (property->IsExplicitlySet()) AppendValue(output, property.get());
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
}

std::string SaveSubtreeText(PropertyOwner& tree, Property* start) {
  SavedValuesWriter writer;
  SaveSubtreeTo(tree, start, writer);
  return writer.Finish();
}

namespace {

// Collects the entries of a saved-values text as it is read, as the restore reads them from
// the document: from the root's first "property" child element on, every child element of
// the root is an entry with its "id" attribute (empty when missing) and the text of its
// first child element: that element's first child other than a comment, read as the DOM
// gives its value (a text node's characters, up to the next node of any other kind; a CDATA
// section's content; a processing instruction's data; nothing for an element).
class SavedValuesCollector final : public XMLStreamHandler {
public:
  explicit SavedValuesCollector(SavedValues& saved) : saved_(saved) { SetReadsText(false); }

  void StartElement(const XMLCh* name, const XMLStreamAttributes& attributes) override {
    ++depth_;
    if (depth_ == 2) {
      if (!entries_ && xercesc::XMLString::equals(name, kProperty)) entries_ = true;
      if (entries_) {
        const XMLCh* id = attributes.Find(kId);
        saved_.emplace_back(id != nullptr ? XMLText::ToString(id) : std::string(),
                            std::string());
        valueSeen_ = false;
      }
    } else if (depth_ == 3 && entries_ && !valueSeen_) {
      valueSeen_ = true;
      Begin(Reading::FirstChild);
    } else if (depth_ == 4 && reading_ != Reading::Nothing) {
      End();  // an element, or the text before it, is the value element's first child
    }
  }

  void EndElement() override {
    if (depth_ == 3) End();
    --depth_;
  }

  void Characters(const XMLCh* text, XMLSize_t length, bool cdataSection) override {
    if (depth_ != 3) return;
    if (reading_ == Reading::FirstChild) {
      reading_ = cdataSection ? Reading::Nothing : Reading::Text;
      text_.append(text, length);
      if (cdataSection) Finish();
    } else if (reading_ == Reading::Text) {
      if (cdataSection) {
        End();
      } else {
        text_.append(text, length);
      }
    }
  }

  void Comment() override {
    if (depth_ == 3 && reading_ == Reading::Text) End();  // comments before the value are passed over
  }

  void ProcessingInstruction(const XMLCh* data) override {
    if (depth_ != 3) return;
    if (reading_ == Reading::FirstChild) {
      text_.append(data);
      Finish();
    } else if (reading_ == Reading::Text) {
      End();
    }
  }

  void StartEntityReference() override {
    if (depth_ == 3 && reading_ != Reading::Nothing) End();
    ++entityDepth_;
    SetReadsText(false);
  }

  void EndEntityReference() override {
    if (entityDepth_ > 0) --entityDepth_;
  }

private:
  enum class Reading { Nothing, FirstChild, Text };

  void Begin(Reading reading) {
    reading_ = reading;
    text_.clear();
    SetReadsText(entityDepth_ == 0);
  }
  // The value read so far is the entry's value.
  void End() {
    if (reading_ == Reading::Text) Finish();
    reading_ = Reading::Nothing;
    SetReadsText(false);
  }
  void Finish() {
    text_.push_back(0);
    saved_.back().second = XMLText::ToString(text_.c_str());
    text_.clear();
    reading_ = Reading::Nothing;
    SetReadsText(false);
  }

  static constexpr XMLCh kProperty[] = {'p', 'r', 'o', 'p', 'e', 'r', 't', 'y', 0};
  static constexpr XMLCh kId[] = {'i', 'd', 0};

  SavedValues& saved_;
  std::size_t depth_ = 0;
  std::size_t entityDepth_ = 0;
  bool entries_ = false;
  bool valueSeen_ = false;
  Reading reading_ = Reading::Nothing;
  std::basic_string<XMLCh> text_;
};

}  // namespace

// The whole text is read, in one pass that keeps no document, before anything is applied: a
// text the parser or the conversion throws on, or one that draws any message, is refused as a
// whole. Memory running out is not the text's fault: it leaves as std::bad_alloc, with
// nothing read.
SavedValues ReadSavedValues(const char* text, const std::string& schemasDirectory) {
  SavedValues saved;
  try {
    XMLLoader loader(schemasDirectory);
    SavedValuesCollector collector(saved);
    const bool parsed = loader.ParseTextStream(text, "PropertiesSaveSetting", collector);
    if (!loader.Diagnostics().empty()) throw BuildError(ParseReport(loader.Diagnostics()));
    if (!parsed) throw BuildError("the text holds no document");
  } catch (const BuildError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const xercesc::OutOfMemoryException&) {  // from a conversion in the collector
    throw std::bad_alloc();
  } catch (...) {
    throw BuildError("it could not be read");
  }
  return saved;
}

namespace {

// Calls f with the property as its value base, as VisitValue does; the type code picks the one
// cast that can succeed, so a string property costs no failed cast first. Whatever the code
// does not name is left to VisitValue.
template <class F>
bool VisitSavedValue(Property* property, F&& f) {
  switch (property->TypeCode()) {
    case kBooleanType:
    case kNumericType:
      if (auto* number = dynamic_cast<ValueProperty<PRInt32>*>(property)) {
        f(*number);
        return true;
      }
      break;
    case kStringType:
    case kStringListType:
    case kChoiceListType:
      if (auto* text = dynamic_cast<ValueProperty<std::string>*>(property)) {
        f(*text);
        return true;
      }
      break;
    default:
      break;
  }
  return VisitValue(property, std::forward<F>(f));
}

// The property's change step as its writer frame runs it, inside the writer frame the restore
// already holds (the priority mutex and the component lock, both taken again by the same
// thread for nothing): refused on a property no longer valid, and an exception turned into
// the frame's result code.
template <class Step>
nsresult InWriterFrame(Property& property, Step&& step) {
  if (!property.IsImplementationValid()) return HY_ERROR_COMPONENT_INVALID;
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return NS_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}

}  // namespace

// In document order, so a repeated id ends with its last value.
void ApplySavedValues(PropertyOwner& tree, const SavedValues& saved, bool mark) {
  VARELLE_ASSERT_LOCKED();
  for (const auto& entry : saved) {
    RefPtr<Property> property = tree.GetProperty(entry.first);
    if (!property || (!mark && property->IsExplicitlySet())) continue;
    // Each value goes through the property's own change step as its writer frame would run
    // it; a refused value is not reported. Memory running out in the step (the change, its
    // events or its rules cut short) ends the restore: what was applied so far stays, and the
    // restore fails with it.
    nsresult rv = NS_OK;
    const bool applied = VisitSavedValue(property.get(), [&](auto& value) {
      rv = InWriterFrame(*property, [&] {
        return value.ApplyValue(ValueOfText(entry.second, value.Value()), mark);
      });
    });
    if (rv == NS_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    if (applied && mark) property->SetExplicitlySet(true);
  }
}

}  // namespace Orvane
