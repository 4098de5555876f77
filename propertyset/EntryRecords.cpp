#include "propertyset/EntryRecords.h"

#include "base/BuildError.h"
#include "xml/XMLText.h"

#include <algorithm>

namespace Orvane {

namespace {

// Indexed by the value of EntryField, so the order here must follow that enum exactly.
const char* const kFieldNames[kEntryFields] = {
    "name",   "valueType", "defaultValue", "lower",    "upper",    "valueOnDisabled",
    "action", "readOnly",  "hidden",       "noDefault", "enableIf", "disableIf",
};

// The names of the children of an entry that a record reads, as the parser gives them; the
// field counts for kField only.
enum class ChildKind : std::uint8_t { kField, kTarget, kChildren, kValues, kUniqueDefault };
struct ChildName {
  const XMLCh* name;
  ChildKind kind;
  EntryField field;
};
// Rows whose kind is not kField carry kName only as a filler; StartEntryChild handles those kinds
// before it looks at the field.
const ChildName kChildNames[] = {
    {u"target", ChildKind::kTarget, EntryField::kName},
    {u"name", ChildKind::kField, EntryField::kName},
    {u"valueType", ChildKind::kField, EntryField::kValueType},
    {u"defaultValue", ChildKind::kField, EntryField::kDefaultValue},
    {u"lower", ChildKind::kField, EntryField::kLower},
    {u"upper", ChildKind::kField, EntryField::kUpper},
    {u"values", ChildKind::kValues, EntryField::kName},
    {u"children", ChildKind::kChildren, EntryField::kName},
    {u"enableIf", ChildKind::kField, EntryField::kEnableIf},
    {u"disableIf", ChildKind::kField, EntryField::kDisableIf},
    {u"uniqueDefault", ChildKind::kUniqueDefault, EntryField::kName},
    {u"readOnly", ChildKind::kField, EntryField::kReadOnly},
    {u"hidden", ChildKind::kField, EntryField::kHidden},
    {u"noDefault", ChildKind::kField, EntryField::kNoDefault},
    {u"valueOnDisabled", ChildKind::kField, EntryField::kValueOnDisabled},
    {u"action", ChildKind::kField, EntryField::kAction},
};

// Narrows without a check of its own; for pool offsets and lengths, Since tests the pool's size
// first.
std::uint32_t Count(std::size_t size) { return static_cast<std::uint32_t>(size); }

// Whether two parser strings are equal; inline, as every child of every entry is compared.
bool Same(const XMLCh* a, const XMLCh* b) {
  // A name that is a prefix of the other fails at its terminator: "name" against "names" stops at
  // 0 against 's'.
  for (; *a == *b; ++a, ++b) {
    if (*a == 0) return true;
  }
  return false;
}

// The kind of entry an element of that name is. It compares as the DOM reader compared it,
// in narrow form; an ASCII name reads the same narrow, so it is compared as it stands.
bool KindOf(const XMLCh* name, EntryKind& kind) {
  const XMLCh* end = name;
  while (*end != 0 && *end < 0x80) ++end;
  std::string narrow;
  if (*end != 0) narrow = XMLText::ToString(name);
  const auto is = [&](const XMLCh* wide, const char* word) {
    return *end == 0 ? Same(name, wide) : narrow == word;
  };
  if (is(u"node", "node")) {
    kind = EntryKind::kNode;
  } else if (is(u"group", "group")) {
    kind = EntryKind::kGroup;
  } else if (is(u"property", "property")) {
    kind = EntryKind::kProperty;
  } else {
    return false;
  }
  return true;
}

}  // namespace

const char* EntryFieldName(EntryField field) {
  return kFieldNames[static_cast<std::size_t>(field)];
}

void EntryRecords::Reserve(std::uint64_t fileBytes) {
  // A database like the sample one holds an entry in 250 to 300 bytes, with two targets and
  // one or two list items, and one text byte in the pool for every four bytes of the file.
  // The room is taken a little above that: a list that outgrows it is copied whole into one
  // twice its size, touching fresh memory for both, while room never used is never touched.
  const std::size_t bytes = static_cast<std::size_t>(std::min(fileBytes, kMostReservedFileBytes));
  const std::size_t expected = ExpectedEntries(fileBytes);
  entries.reserve(expected);
  targets.reserve(2 * expected);
  items.reserve(2 * expected);
  conditions.reserve(expected / 2);
  pool_.reserve(bytes / 3);
}

std::size_t EntryRecords::ExpectedEntries(std::uint64_t fileBytes) {
  return static_cast<std::size_t>(std::min(fileBytes, kMostReservedFileBytes)) / 200 + 1;
}

void EntryRecords::Clear() {
  entries.clear();
  targets.clear();
  items.clear();
  conditions.clear();
  uniqueDefaults.clear();
  released_ += pool_.size();
  pool_.clear();
}

TextRef EntryRecords::Add(std::string_view text) {
  // Records keep offsets rather than pointers, because the pool may move its storage as it grows.
  const std::size_t offset = pool_.size();
  pool_.append(text);
  return Since(offset);
}

TextRef EntryRecords::AddNarrow(const XMLCh* text) {
  const std::size_t offset = pool_.size();
  XMLText::AppendString(text, pool_);
  return Since(offset);
}

bool EntryRecords::AppendAscii(const XMLCh* text, std::size_t length) {
  return XMLText::AppendAscii(text, length, pool_);
}

TextRef EntryRecords::Since(std::size_t offset) const {
  if (released_ + pool_.size() > kMaxPoolBytes) throw BuildError(kTooLarge);
  return TextRef{Count(offset), Count(pool_.size() - offset)};
}

void EntryRecordWriter::StartElement(const XMLCh* name, const XMLStreamAttributes& attributes) {
  // The first element becomes the root whatever its name is.
  if (frames_.empty()) {
    frames_.push_back(Frame{Role::kRoot, TextState::kUnread, 0, TextRef{}});
    Refresh();
    return;
  }
  // Must run before the new element adds to the pool or gets its frame: it acts on the parent,
  // whose text run has to be closed while it is still last. With <name><b/>x</name> the text
  // becomes "" here and x is ignored.
  OtherNode();
  Frame frame;
  switch (frames_.back().role) {
    case Role::kRoot:
      frame.role = StartEntry(name, attributes);
      break;
    case Role::kEntry:
      frame.role = StartEntryChild(name, attributes, frame.detail);
      break;
    case Role::kList:
      frame.role = Role::kItem;
      // An empty place is reserved now and filled by EndOf, so an item without text still counts.
      records_.items.emplace_back();
      break;
    case Role::kConditions:
    case Role::kUniqueDefault:
      frame.role = Role::kCondition;
      StartCondition(name, attributes, frames_.back().role == Role::kConditions);
      break;
    // Below any other role the element stays kOther, and so does everything beneath it; whole
    // unread subtrees pass without adding records.
    default:
      break;
  }
  const bool readsText = frame.role == Role::kText || frame.role == Role::kTarget ||
                         frame.role == Role::kItem || frame.role == Role::kCondition;
  frame.state = readsText ? TextState::kOpen : TextState::kUnread;
  frames_.push_back(frame);
  Refresh();
}

EntryRecordWriter::Role EntryRecordWriter::StartEntry(const XMLCh* name,
                                                      const XMLStreamAttributes& attributes) {
  EntryKind kind;
  if (!KindOf(name, kind)) return Role::kOther;
  const XMLCh* id = attributes.Find(u"id");
  const TextRef idText = records_.AddNarrow(id != nullptr ? id : u"");
  EntryRecord& entry = records_.entries.emplace_back();
  entry.kind = kind;
  entry.id = idText;
  entry.targets.begin = Count(records_.targets.size());
  entry.uniqueDefaults.begin = Count(records_.uniqueDefaults.size());
  listSeen_ = false;
  return Role::kEntry;
}

EntryRecordWriter::Role EntryRecordWriter::StartEntryChild(const XMLCh* name,
                                                           const XMLStreamAttributes& attributes,
                                                           std::uint8_t& detail) {
  const ChildName* child = nullptr;
  for (const ChildName& known : kChildNames) {
    // The first character is tested here to skip most calls of Same.
    if (known.name[0] == name[0] && Same(name, known.name)) {
      child = &known;
      break;
    }
  }
  if (child == nullptr) return Role::kOther;
  switch (child->kind) {
    case ChildKind::kTarget:
      records_.targets.emplace_back();
      return Role::kTarget;
    case ChildKind::kChildren:
    case ChildKind::kValues: {
      // The list of the entry's kind; only the first one is read.
      const bool values = child->kind == ChildKind::kValues;
      // A list of the wrong kind is passed over without setting listSeen_: a property holding
      // "children" and then "values" still has its "values" read.
      if (listSeen_ || values != (Entry().kind == EntryKind::kProperty)) return Role::kOther;
      listSeen_ = true;
      Entry().items.begin = Count(records_.items.size());
      // The span stays empty until the list ends and EndOf moves its end.
      Entry().items.end = Entry().items.begin;
      return Role::kList;
    }
    case ChildKind::kUniqueDefault: {
      const XMLCh* value = attributes.Find(u"value");
      UniqueDefaultRecord unique;
      unique.value = records_.AddNarrow(value != nullptr ? value : u"");
      unique.conditions.begin = Count(records_.conditions.size());
      records_.uniqueDefaults.push_back(unique);
      return Role::kUniqueDefault;
    }
    case ChildKind::kField:
      break;
  }
  // The first child of a field's name counts; later ones are not read.
  if (Entry().Has(child->field)) return Role::kOther;
  // Presence is marked at the start, so an empty element counts too and a second one of that name
  // is refused.
  Entry().Mark(child->field);
  detail = static_cast<std::uint8_t>(child->field);
  if (child->field == EntryField::kEnableIf || child->field == EntryField::kDisableIf) {
    Span& list = child->field == EntryField::kEnableIf ? Entry().enableIf : Entry().disableIf;
    list.begin = list.end = Count(records_.conditions.size());
    return Role::kConditions;
  }
  // The text fields have values 0 to 6. The flags, such as kReadOnly with 7, are recorded by
  // presence alone and their content is ignored.
  return static_cast<std::size_t>(child->field) < kEntryTextFields ? Role::kText : Role::kOther;
}

void EntryRecordWriter::StartCondition(const XMLCh* name, const XMLStreamAttributes& attributes,
                                       bool readId) {
  ConditionRecord condition;
  condition.tag = records_.AddNarrow(name);
  // Only a property condition of enableIf or disableIf names a source by its id.
  if (readId && records_.View(condition.tag) == "property") {
    const XMLCh* id = attributes.Find(u"id");
    condition.id = records_.AddNarrow(id != nullptr ? id : u"");
  }
  records_.conditions.push_back(condition);
}

void EntryRecordWriter::EndElement() {
  if (frames_.empty()) return;
  // An entity reference left open means the parse has failed; its frame goes with the element.
  while (frames_.size() > 1 && frames_.back().role == Role::kEntity) frames_.pop_back();
  Frame& frame = frames_.back();
  // No child decided the text, so <name></name> gives "".
  if (frame.state == TextState::kOpen) Decide(frame, TextRef{});
  if (frame.state == TextState::kRun) CloseRun(frame);
  // Runs before the pop because it needs the frame's role, detail and finished text.
  EndOf(frame);
  frames_.pop_back();
  Refresh();
}

void EntryRecordWriter::EndOf(const Frame& frame) {
  switch (frame.role) {
    case Role::kText:
      Entry().texts[frame.detail] = frame.text;
      break;
    case Role::kTarget:
      records_.targets.back() = frame.text;
      break;
    case Role::kItem:
      records_.items.back() = frame.text;
      break;
    case Role::kCondition:
      records_.conditions.back().text = frame.text;
      break;
    case Role::kList:
      Entry().items.end = Count(records_.items.size());
      break;
    case Role::kConditions:
      (frame.detail == static_cast<std::uint8_t>(EntryField::kEnableIf) ? Entry().enableIf
                                                                         : Entry().disableIf)
          .end = Count(records_.conditions.size());
      break;
    case Role::kUniqueDefault:
      records_.uniqueDefaults.back().conditions.end = Count(records_.conditions.size());
      break;
    case Role::kEntry:
      Entry().targets.end = Count(records_.targets.size());
      Entry().uniqueDefaults.end = Count(records_.uniqueDefaults.size());
      if (sink_ != nullptr && records_.entries.size() >= kEntriesPerBatch) HandOn();
      break;
    case Role::kRoot:
      if (sink_ != nullptr) HandOn();
      break;
    default:
      break;
  }
}

void EntryRecordWriter::HandOn() {
  ForEachLookingAhead(
      records_.entries, [&](const EntryRecord& entry) { sink_->EntryAhead(records_, entry); },
      [&](const EntryRecord& entry) { sink_->EntryRead(records_, entry); });
  records_.Clear();
}

void EntryRecordWriter::Characters(const XMLCh* text, XMLSize_t length, bool cdataSection) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  if (frame.state == TextState::kOpen && cdataSection) {
    // Copied to gain the terminating NUL that AddNarrow needs, as the parser's text comes with a
    // length.
    wideRun_.assign(text, length);
    Decide(frame, records_.AddNarrow(wideRun_.c_str()));
  } else if (frame.state == TextState::kOpen) {
    frame.state = TextState::kRun;
    frame.text = records_.Since(records_.End());  // empty, where the run starts
    runIsWide_ = false;
    Grow(frame, text, length);
  } else if (frame.state == TextState::kRun) {
    // Text joins the text node before it; a CDATA section is a node of its own.
    if (cdataSection) {
      // The section's own text is dropped: ab<![CDATA[cd]]> reads as "ab".
      CloseRun(frame);
    } else {
      Grow(frame, text, length);
    }
  }
  Refresh();
}

void EntryRecordWriter::Grow(Frame& frame, const XMLCh* text, std::size_t length) {
  // The usual case: ASCII goes straight to the pool. Once the run is wide, later pieces join
  // wideRun_ even if they are ASCII.
  if (!runIsWide_ && records_.AppendAscii(text, length)) return;
  if (!runIsWide_) {
    // Not all ASCII: the run so far goes back into the parser's form, to be converted whole.
    const std::string_view ascii = records_.View(records_.Since(frame.text.offset));
    wideRun_.assign(ascii.begin(), ascii.end());
    // Only after the copy, since the view points into the pool. For "caf" followed by "é", the
    // three letters move to wideRun_, the pool shrinks to the run's start, and CloseRun adds the
    // whole word again.
    records_.CutBack(frame.text.offset);
    runIsWide_ = true;
  }
  wideRun_.append(text, length);
}

void EntryRecordWriter::Comment() {
  // Comments are passed over when the first child is looked for, but end a text node.
  if (!frames_.empty() && frames_.back().state == TextState::kRun) CloseRun(frames_.back());
  Refresh();
}

void EntryRecordWriter::ProcessingInstruction(const XMLCh* data) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  if (frame.state == TextState::kOpen) {
    // An instruction that comes first supplies its data as the element's text.
    Decide(frame, records_.AddNarrow(data));
  } else if (frame.state == TextState::kRun) {
    CloseRun(frame);
  }
  Refresh();
}

void EntryRecordWriter::StartEntityReference() {
  if (frames_.empty()) return;
  OtherNode();
  // Text and elements inside the reference meet this frame, which reads no text and gives its
  // children no role, so they never reach the parent.
  frames_.push_back(Frame{Role::kEntity, TextState::kUnread, 0, TextRef{}});
  Refresh();
}

void EntryRecordWriter::EndEntityReference() {
  // EndElement may already have dropped the frame, so the role is checked before popping.
  if (frames_.size() > 1 && frames_.back().role == Role::kEntity) frames_.pop_back();
  Refresh();
}

void EntryRecordWriter::OtherNode() {
  Frame& frame = frames_.back();
  if (frame.state == TextState::kOpen) {
    Decide(frame, TextRef{});  // an element or entity reference has no value
  } else if (frame.state == TextState::kRun) {
    CloseRun(frame);
  }
}

void EntryRecordWriter::Decide(Frame& frame, TextRef text) {
  frame.text = text;
  // Final: later events act only on kOpen and kRun.
  frame.state = TextState::kKnown;
}

void EntryRecordWriter::CloseRun(Frame& frame) {
  // For an ASCII run the length is whatever the pool gained since the start: a run begun at 100
  // with the pool now ending at 104 gives offset 100, length 4.
  Decide(frame,
         runIsWide_ ? records_.AddNarrow(wideRun_.c_str()) : records_.Since(frame.text.offset));
}

}  // namespace Orvane
