// A properties-database file as it is written, with the place of everything the library's
// reader looks at: entries, their fields, list items and conditions. Nothing is interpreted
// here beyond what the grammar says an element is; what the library builds from it is asked
// of the library itself.
#pragma once

#include "XmlScan.h"

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace VarelleCheck::Checker {

// An element the reader takes as a text or a marker (its first occurrence only).
struct Field {
  bool present = false;
  Position at;
  std::string text;
  bool content = false;  // anything but white space and comments inside
  Position end;          // just after its end tag
};

struct ListItem {
  std::string tag;
  std::string text;
  Position at;
  bool hasId = false;  // a condition's "id" attribute
  std::string id;
};

struct List {
  bool present = false;
  Position at;
  std::vector<ListItem> items;
};

struct UniqueDefault {
  Position at;
  bool hasValue = false;
  std::string value;
  std::vector<ListItem> conditions;
};

// A child element that the reader passes over, and why.
struct Ignored {
  std::string name;
  Position at;
  std::string why;
};

// An attribute the reader does not read, on an element it reads.
struct UnknownAttribute {
  std::string name;
  std::string value;
  std::string element;  // the element it is on
  Position at;          // the element's start tag
  std::size_t entry;    // the entry it is in, or kNoEntry for the root
};
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

enum class EntryKind { Node, Group, Property };

struct Entry {
  EntryKind kind = EntryKind::Property;
  Position at;
  bool hasId = false;
  std::string id;
  std::vector<ListItem> targets;  // every <target>, with its text
  Field name, valueType, defaultValue, lower, upper, valueOnDisabled, action;
  Field readOnly, hidden, noDefault;
  List children, values, enableIf, disableIf;
  std::vector<UniqueDefault> uniqueDefaults;
  std::vector<Ignored> ignored;
  std::vector<Ignored> unknown;  // elements the grammar does not name for this entry

  bool IsContainer() const { return kind != EntryKind::Property; }
};

struct Database {
  std::vector<Entry> entries;
  std::vector<Ignored> unknownTopLevel;  // root children that are not entries
  std::vector<Ignored> entityContent;    // entity references whose content the reader skips
  std::vector<UnknownAttribute> unknownAttributes;  // in document order
  std::unordered_map<std::string, std::vector<std::size_t>> byId;  // in document order
};

// Builds a Database from the scan's reports.
class DatabaseBuilder : public ElementSink {
public:
  explicit DatabaseBuilder(Database& database) : db_(database) {}

  void Start(const std::string& name, const Attributes& attributes, Position at,
             std::size_t depth) override;
  void End(std::size_t depth, const std::string& text, bool content, Position end) override;
  void EntityReference(const std::string& name, Position at, std::size_t depth) override;

private:
  // Records the attributes of the element but those the reader reads (known) and those of
  // other namespaces (a prefix, xmlns).
  void Unread(const std::string& element, const Attributes& attributes, Position at,
              std::initializer_list<const char*> known);

  Database& db_;
  Entry* entry_ = nullptr;      // the entry being read
  Field* field_ = nullptr;      // its field being read (depth 3)
  std::vector<ListItem>* items_ = nullptr;  // where the items of its list being read go
  ListItem* target_ = nullptr;  // a <target> being read
  bool readsIds_ = false;       // the list being read holds conditions on properties
};

// The elements the reader reads inside an entry, and whether it reads one in an entry of
// that kind.
const std::vector<std::string>& EntryElementNames();
bool ReadsElement(EntryKind kind, const std::string& name);

// The texts of the seven value types.
extern const char* const kValueTypeWords[7];
bool IsValueTypeWord(const std::string& text);
// The words whose properties hold a value (Boolean, Numeric, String, StringList, ChoiceList).
bool IsValueKindWord(const std::string& text);

}  // namespace VarelleCheck::Checker
