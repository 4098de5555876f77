// The entries of a properties database as the building reads them, gathered in one streaming
// pass: one compact record per entry (a "node", "group" or "property" element directly below
// the root), holding only what the building reads, with every text in one pool. A record
// follows the reading conventions of the grammar: for each field, the first child of that name
// (its presence, and its text: the value of its first child that is not a comment, "" when
// that is an element or an entity reference or when there is none); every "target" text; the
// texts of the element children of the first list ("children" of a node or group, "values" of
// a property); every "uniqueDefault" with its "value" attribute and conditions; the first
// "enableIf" and the first "disableIf" with theirs. Numbers stay texts.
//
// The records either gather a whole file, or, with an EntrySink, hold one batch of entries at
// a time: each batch is handed on once it is complete and its room is taken again by the next.
#pragma once

#include "xml/XMLStreamHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane {

// The children an entry reads by name: first the texts, then those that count by presence.
enum class EntryField : std::uint8_t {
  kName,
  kValueType,
  kDefaultValue,
  kLower,
  kUpper,
  kValueOnDisabled,
  kAction,
  kReadOnly,
  kHidden,
  kNoDefault,
  kEnableIf,
  kDisableIf,
};
constexpr std::size_t kEntryTextFields = 7;
constexpr std::size_t kEntryFields = 12;

// The element name of a field, as in the database.
const char* EntryFieldName(EntryField field);

enum class EntryKind : std::uint8_t { kNode, kGroup, kProperty };

// A text of the pool.
struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Records [begin, end) of one of the lists of EntryRecords.
struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// One element of a condition list.
struct ConditionRecord {
  TextRef tag;   // its name
  TextRef text;
  TextRef id;    // its "id" attribute, for a "property" element of enableIf or disableIf
};

struct UniqueDefaultRecord {
  TextRef value;    // the "value" attribute
  Span conditions;  // into conditions
};

struct EntryRecord {
  EntryKind kind = EntryKind::kNode;
  std::uint16_t present = 0;  // a bit per EntryField
  TextRef id;                 // the "id" attribute
  TextRef texts[kEntryTextFields];
  Span targets;         // into targets
  Span items;           // into items: the first children (node, group) or values (property) list
  Span uniqueDefaults;  // into uniqueDefaults
  Span enableIf;        // into conditions
  Span disableIf;       // into conditions

  bool Has(EntryField field) const { return (present >> static_cast<unsigned>(field)) & 1u; }
  void Mark(EntryField field) {
    present |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(field));
  }
  TextRef Text(EntryField field) const { return texts[static_cast<std::size_t>(field)]; }
};

// The records of one file, in document order.
class EntryRecords {
public:
  // The most text the pool holds: far more than a file within the parser's bounds gives,
  // but a document type declaration can make every element repeat a long default.
  static constexpr std::size_t kMaxPoolBytes = 0xFFFFFFFFu;
  // A text that would take the pool past kMaxPoolBytes refuses the file: BuildError with
  // this text, which the reader completes with the file's name.
  static constexpr const char* kTooLarge = "the texts of the entries exceed 4 GiB";

  std::vector<EntryRecord> entries;
  std::vector<TextRef> targets;
  std::vector<TextRef> items;
  std::vector<ConditionRecord> conditions;
  std::vector<UniqueDefaultRecord> uniqueDefaults;

  // Makes room for the records of a file of that many bytes, as a database shaped like the
  // sample one gives them, so that the lists are not moved again and again while it is read.
  // Past kMostReservedFileBytes the room is that of a file of that size; the lists grow as
  // needed from there.
  void Reserve(std::uint64_t fileBytes);
  static constexpr std::uint64_t kMostReservedFileBytes = 64u << 20;
  // The entries Reserve takes room for in a file of that many bytes: a little above what a
  // database shaped like the sample one holds.
  static std::size_t ExpectedEntries(std::uint64_t fileBytes);

  // Lets go of every record, keeping the room for the next ones. The texts let go of still
  // count against kMaxPoolBytes, so that the bound is the file's, however it is read.
  void Clear();

  // Adds a text to the pool.
  TextRef Add(std::string_view text);
  // Adds the narrow form of a parser string (NUL-terminated), as XMLText::ToString gives it.
  TextRef AddNarrow(const XMLCh* text);
  // Appends a piece of parser text when it is all ASCII, which reads the same narrow, and
  // tells whether it did; the pool is unchanged otherwise.
  bool AppendAscii(const XMLCh* text, std::size_t length);
  // The pool's end, the text from an earlier end up to it, and the pool cut back to one.
  std::size_t End() const { return pool_.size(); }
  TextRef Since(std::size_t offset) const;
  void CutBack(std::size_t offset) { pool_.resize(offset); }

  std::string_view View(TextRef text) const { return {pool_.data() + text.offset, text.length}; }
  std::string Text(TextRef text) const { return std::string(View(text)); }

private:
  std::string pool_;
  std::uint64_t released_ = 0;  // pool bytes let go of by Clear
};

// Takes the entries of a file in document order, a batch at a time (EntryRecordWriter); the
// records are cleared once a batch has been handed on.
class EntrySink {
public:
  virtual void EntryRead(const EntryRecords& records, const EntryRecord& entry) = 0;
  // An entry that comes kEntriesAhead entries later, told before the entry due now.
  virtual void EntryAhead(const EntryRecords& /*records*/, const EntryRecord& /*entry*/) {}
  static constexpr std::size_t kEntriesAhead = 8;

protected:
  ~EntrySink() = default;
};

// Calls each(entry) for the entries in order, and ahead(entry) for every entry
// EntrySink::kEntriesAhead places before each is called for it, so that what building an entry
// looks up is fetched while the ones before it are built.
template <class Ahead, class Each>
void ForEachLookingAhead(const std::vector<EntryRecord>& entries, Ahead&& ahead, Each&& each) {
  const std::size_t distance = EntrySink::kEntriesAhead;
  for (std::size_t i = 0; i < entries.size() && i < distance; ++i) ahead(entries[i]);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + distance < entries.size()) ahead(entries[i + distance]);
    each(entries[i]);
  }
}

// Gathers the records of a file streamed through XMLLoader::ParseStream.
class EntryRecordWriter final : public XMLStreamHandler {
public:
  // With a sink, records holds at most a batch of entries: once kEntriesPerBatch are
  // complete, and once the root element ends, they are handed to the sink in order, then the
  // records are cleared. A batch's records stay in the caches while it is built, and the
  // parser runs apart from the building most of the time, so that neither evicts the other's
  // data entry by entry.
  static constexpr std::size_t kEntriesPerBatch = 16384;
  explicit EntryRecordWriter(EntryRecords& records, EntrySink* sink = nullptr)
      : records_(records), sink_(sink) {}

  void StartElement(const XMLCh* name, const XMLStreamAttributes& attributes) override;
  void EndElement() override;
  void Characters(const XMLCh* text, XMLSize_t length, bool cdataSection) override;
  void Comment() override;
  void ProcessingInstruction(const XMLCh* data) override;
  void StartEntityReference() override;
  void EndEntityReference() override;

private:
  // What an open element (or entity reference) is to the records.
  enum class Role : std::uint8_t {
    kOther,          // read by no record
    kEntity,         // an entity reference: what it holds are not children of its parent
    kRoot,
    kEntry,
    kText,           // the first child of a text field
    kTarget,
    kList,           // the first list of the entry
    kItem,           // an element child of the list
    kConditions,     // the first enableIf or disableIf
    kUniqueDefault,
    kCondition,      // an element child of a condition list
  };
  // How far the text of an element is known: it is the value of its first child that is
  // not a comment.
  enum class TextState : std::uint8_t {
    kUnread,  // the element reads no text
    kOpen,    // no such child yet
    kRun,     // that child is a text node still growing: at the pool's end from text.offset,
              // or in wideRun_ once it is not all ASCII
    kKnown,   // decided, in text
  };
  struct Frame {
    Role role = Role::kOther;
    TextState state = TextState::kUnread;
    std::uint8_t detail = 0;  // kText and kConditions: the EntryField
    TextRef text;
  };

  Role StartEntry(const XMLCh* name, const XMLStreamAttributes& attributes);
  Role StartEntryChild(const XMLCh* name, const XMLStreamAttributes& attributes,
                       std::uint8_t& detail);
  void StartCondition(const XMLCh* name, const XMLStreamAttributes& attributes, bool readId);
  void EndOf(const Frame& frame);
  // Another node than text starts in the innermost element: its text is decided.
  void OtherNode();
  void Decide(Frame& frame, TextRef text);
  void Grow(Frame& frame, const XMLCh* text, std::size_t length);
  void CloseRun(Frame& frame);
  // Text matters while the innermost element's text is not yet known.
  void Refresh() {
    SetReadsText(!frames_.empty() && (frames_.back().state == TextState::kOpen ||
                                      frames_.back().state == TextState::kRun));
  }

  // The entry being read: the last record.
  EntryRecord& Entry() { return records_.entries.back(); }
  // Hands the complete entries to the sink and clears the records.
  void HandOn();

  EntryRecords& records_;
  EntrySink* sink_;
  std::vector<Frame> frames_;
  // The text node growing in the innermost element, held as the parser gives it once it is
  // not all ASCII, so that it is converted whole.
  std::basic_string<XMLCh> wideRun_;
  bool runIsWide_ = false;
  bool listSeen_ = false;  // the entry being read has had its list
};

}  // namespace Orvane
