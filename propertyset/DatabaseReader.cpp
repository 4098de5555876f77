// The properties database reader: the streaming parse into entry records, and the building
// of the tree and the rules from them, after the parse or batch by batch during it.
#include "propertyset/DatabaseReader.h"

#include "propertyset/EntryRecords.h"
#include "propertyset/PropertyTree.h"
#include "propertyset/RuleEngine.h"

#include "base/BuildError.h"
#include "base/ObjectBlocks.h"
#include "model/Model.h"
#include "persist/FlashSettings.h"
#include "xml/XMLLoader.h"
#include "xml/XMLNodes.h"

#include <algorithm>
#include <exception>
#include <locale>
#include <new>
#include <optional>
#include <utility>

namespace Orvane {

const char* const TargetAll = "ALL";
const char* const TargetGeneric = "GENERIC";

namespace {

const char* const kVlx77NodeId = "VLX77PropertiesNode";

// About what one entry's object takes, for the size of the blocks they are carved from.
constexpr std::size_t kObjectBytes = 280;

// The estimates of a file built while it is parsed: a little below the fewest file bytes per
// entry, per property rule and per option rule of the databases measured (the sample one, and
// the benchmarks' generated ones, whose rules are denser).
constexpr std::uint64_t kBytesPerEntry = 250;
constexpr std::uint64_t kBytesPerPropertyRule = 700;
constexpr std::uint64_t kBytesPerOptionRule = 4000;

// Reading conventions of the grammar over an entry's record, with the entry's context for
// error messages.
class EntryReader {
public:
  EntryReader(const EntryRecords& records, const EntryRecord& entry, const std::string& path)
      : records_(records), entry_(entry), path_(path), id_(records.Text(entry.id)) {}

  const std::string& Id() const { return id_; }

  bool Has(EntryField field) const { return entry_.Has(field); }

  // The text of the first child of that name; "" when it is missing.
  std::string Text(EntryField field) const { return records_.Text(entry_.Text(field)); }
  // The same as a view into the records.
  std::string_view View(EntryField field) const { return records_.View(entry_.Text(field)); }

  // The first child of that name read as a signed 64-bit number. A missing element or one
  // that does not hold a number fails the construction with a message naming the place.
  std::int64_t Number(EntryField field) const {
    const bool present = Has(field);
    if (present) {
      if (const auto number = XMLNodes::ReadNumber(Text(field))) {
        return static_cast<std::int64_t>(*number);
      }
    }
    throw BuildError(std::string("Varelle::ParsePropertiesDB() error in ") + path_ +
                     ": entry \"" + id_ + "\": element <" + EntryFieldName(field) + "> " +
                     (present ? "does not hold a number: \"" + Text(field) + "\""
                              : std::string("is missing")));
  }

  // The texts of the list elements of the entry's list, kept for the object being built.
  KeptList List() const {
    std::vector<KeptText> texts;
    texts.reserve(entry_.items.end - entry_.items.begin);
    for (std::uint32_t i = entry_.items.begin; i < entry_.items.end; ++i) {
      texts.push_back(ObjectBlocks::Keep(records_.View(records_.items[i])));
    }
    return KeptList(std::move(texts));
  }

private:
  const EntryRecords& records_;
  const EntryRecord& entry_;
  const std::string& path_;
  std::string id_;
};

// What every property entry hands its object, read once.
struct EntryFields {
  const EntryReader& reader;
  std::string_view name;
  std::string_view parentId;
  PRUint32 flags;
  bool noDefault;
  PropertyOwner* owner;
  Property* parent;  // the owner's object under parentId, found once

  const std::string& Id() const { return reader.Id(); }
  // The default: not read with noDefault, which gives "" or 0.
  std::string DefaultText() const {
    return noDefault ? std::string() : reader.Text(EntryField::kDefaultValue);
  }
  std::int64_t DefaultNumber() const {
    return noDefault ? 0 : reader.Number(EntryField::kDefaultValue);
  }
};

// Numeric properties use the low 32 bits of a number.
PRInt32 Low32(std::int64_t number) {
  return static_cast<PRInt32>(static_cast<std::uint32_t>(number));
}

// The object each value type builds, and whether it is a value property.
struct ValueTypeEntry {
  const char* word;
  RefPtr<Property> (*build)(EntryFields&);
  bool valueProperty;
};

const ValueTypeEntry kValueTypes[] = {
    {"String",
     [](EntryFields& e) -> RefPtr<Property> {
       return MakeRef<StringProperty>(e.Id(), e.name, e.parentId, e.DefaultText(), e.flags, e.owner,
                                      e.parent);
     },
     true},
    {"StringList",
     [](EntryFields& e) -> RefPtr<Property> {
       return MakeRef<StringListProperty>(e.Id(), e.name, e.parentId, e.DefaultText(),
                                          e.reader.List(), e.flags, e.owner, e.parent);
     },
     true},
    {"ChoiceList",
     [](EntryFields& e) -> RefPtr<Property> {
       return MakeRef<ChoiceListProperty>(e.Id(), e.name, e.parentId, e.DefaultText(),
                                          e.reader.List(), e.flags, e.owner, e.parent);
     },
     true},
    {"Numeric",
     [](EntryFields& e) -> RefPtr<Property> {
       const PRInt32 value = Low32(e.DefaultNumber());
       // Bounded when lower is present; then both bounds are read.
       if (!e.reader.Has(EntryField::kLower)) {
         return MakeRef<NumericProperty>(e.Id(), e.name, e.parentId, value, e.flags, e.owner,
                                         e.parent);
       }
       const PRInt32 lower = Low32(e.reader.Number(EntryField::kLower));
       const PRInt32 upper = Low32(e.reader.Number(EntryField::kUpper));
       return MakeRef<NumericProperty>(e.Id(), e.name, e.parentId, value, lower, upper, e.flags,
                                       e.owner, e.parent);
     },
     true},
    {"Boolean",
     [](EntryFields& e) -> RefPtr<Property> {
       const bool resetOnDisable = e.reader.Text(EntryField::kValueOnDisabled) != "currentValue";
       return MakeRef<BooleanProperty>(e.Id(), e.name, e.parentId, e.DefaultNumber() != 0 ? 1 : 0,
                                       resetOnDisable, e.flags, e.owner, e.parent);
     },
     true},
    {"Text",
     [](EntryFields& e) -> RefPtr<Property> {
       return MakeRef<TextProperty>(e.Id(), e.name, e.parentId, e.flags, e.owner, e.parent);
     },
     false},
    {"Button",
     [](EntryFields& e) -> RefPtr<Property> {
       return MakeRef<Button>(e.Id(), e.name, e.parentId, e.reader.Text(EntryField::kAction),
                              e.flags, e.owner, e.parent);
     },
     false},
};

// Whether text, upper-cased, is upperWanted (already upper-cased), without building the
// upper-cased copy: the upper-casing of the global locale, character by character.
bool UpperEquals(std::string_view text, std::string_view upperWanted,
                 const std::ctype<char>& ctype) {
  if (text.size() != upperWanted.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ctype.toupper(text[i]) != upperWanted[i]) return false;
  }
  return true;
}

}  // namespace

void DatabaseReader::Read(const std::string& path) {
  EntryRecords records;
  ReadRecords(path, context.installation, records);
  Build(records, path);
}

void DatabaseReader::Read(Os::ReadableFile file) {
  const std::string path = file.Path();
  EntryRecords records;
  ReadRecords(std::move(file), context.installation, records);
  Build(records, path);
}

namespace {

// The parse of a database file into records, and its failures as BuildError; parse runs the
// loader's streaming parse of the file.
template <class Parse>
void ParseRecords(const std::string& path, const Installation& installation,
                  EntryRecordWriter& writer, Parse&& parse) {
  XMLLoader loader(installation.schemasDirectory, installation.databaseDirectory);
  std::string errorText;
  bool parsed = false;
  try {
    parsed = parse(loader, writer, errorText);
  } catch (const std::bad_alloc&) {
    throw;  // not the file's fault: reported as what it is
  } catch (const BuildError& refused) {  // the records' own bound
    errorText = "Varelle::ParsePropertiesDB() error parsing: " + path + " (" + refused.what() +
                ", more than this library reads)";
  } catch (const std::exception&) {
    errorText = "Varelle::ParsePropertiesDB() error parsing: " + path;
  } catch (...) {
    errorText = "Varelle::ParsePropertiesDB() unknown error parsing: " + path;
  }
  // Warnings alone refuse the file too: the decision rests on the text.
  if (!errorText.empty()) throw BuildError(errorText);
  if (!parsed) {
    throw BuildError("Varelle::ParsePropertiesDB() error parsing: " + path + " (no document)");
  }
}

// The parse of an opened file; sized(bytes) is told its size first, to make room from it.
template <class Sized>
void ParseOpened(Os::ReadableFile file, const Installation& installation,
                 EntryRecordWriter& writer, Sized&& sized) {
  const std::string path = file.Path();
  sized(file.Size());
  ParseRecords(path, installation, writer,
               [&](XMLLoader& loader, EntryRecordWriter& handler, std::string& errorText) {
                 return loader.ParseStream(std::move(file), "PropertiesDB", handler, errorText);
               });
}

// The parse of the file at path. It is opened here, without waiting, so that sized can make
// room from its size; the parse reads that handle.
template <class Sized>
void ParseAt(const std::string& path, const Installation& installation,
             EntryRecordWriter& writer, Sized&& sized) {
  Os::ReadableFile file;
  if (Os::OpenReadableFile(path, {}, file)) {
    ParseOpened(std::move(file), installation, writer, sized);
    return;
  }
  // Not opened: the loader tries once more and reports why it cannot read it.
  ParseRecords(path, installation, writer,
               [&](XMLLoader& loader, EntryRecordWriter& handler, std::string& errorText) {
                 return loader.ParseStream(path, "PropertiesDB", handler, errorText);
               });
}

}  // namespace

void DatabaseReader::ReadRecords(const std::string& path, const Installation& installation,
                                 EntryRecords& records) {
  EntryRecordWriter writer(records);
  ParseAt(path, installation, writer, [&](std::uint64_t bytes) { records.Reserve(bytes); });
}

void DatabaseReader::ReadRecords(Os::ReadableFile file, const Installation& installation,
                                 EntryRecords& records) {
  EntryRecordWriter writer(records);
  ParseOpened(std::move(file), installation, writer,
              [&](std::uint64_t bytes) { records.Reserve(bytes); });
}

void DatabaseReader::Build(const EntryRecords& records, const std::string& path) {
  // The set's target upper-cased once, by the global locale, for every entry's filter.
  const std::locale locale;
  const TargetFilter filter{context.target, std::use_facet<std::ctype<char>>(locale)};
  // Room for everything the records bring to this set, at once.
  std::size_t entries = 0;
  std::size_t containers = 0;
  std::size_t values = 0;
  std::size_t children = 0;
  std::size_t propertyRules = 0;
  std::size_t optionRules = 0;
  for (const EntryRecord& entry : records.entries) {
    if (entry.kind != EntryKind::kProperty) {
      ++containers;
      children += entry.items.end - entry.items.begin;
    } else if (!Taken(records, entry, filter)) {
      continue;
    } else {
      const std::string_view type = records.View(entry.Text(EntryField::kValueType));
      for (const ValueTypeEntry& kind : kValueTypes) {
        if (type == kind.word) {
          values += kind.valueProperty ? 1 : 0;
          break;
        }
      }
    }
    ++entries;
    for (const Span list : {entry.enableIf, entry.disableIf}) {
      for (std::uint32_t c = list.begin; c < list.end; ++c) {
        ++(records.View(records.conditions[c].tag) == "property" ? propertyRules : optionRules);
      }
    }
    for (std::uint32_t u = entry.uniqueDefaults.begin; u < entry.uniqueDefaults.end; ++u) {
      const Span conditions = records.uniqueDefaults[u].conditions;
      optionRules += conditions.end - conditions.begin;
    }
  }
  tree.Reserve(entries, children, containers, values);
  rules.Reserve(propertyRules, optionRules);
  // The objects of this file in a few blocks, each going with its last object.
  ObjectBlocks blocks(entries * kObjectBytes);
  const ObjectBlocks::Scope inBlocks(blocks);
  ForEachLookingAhead(
      records.entries, [&](const EntryRecord& entry) { PrefetchEntry(records, entry); },
      [&](const EntryRecord& entry) { BuildEntry(records, entry, path, filter); });
  tree.DecideListings();
}

// The building of ReadFirst, told of each entry by the records' writer. A build error is
// held, and the building stops, until the parse has ended: a parse report comes first.
class DatabaseReader::StreamingBuild final : public EntrySink {
public:
  StreamingBuild(DatabaseReader& reader, const std::string& path)
      : reader_(reader), path_(path),
        filter_{reader.context.target, std::use_facet<std::ctype<char>>(locale_)} {}

  // Room from the file's size (0 when it is not known). The counts are known only once the
  // file has been read, so they are estimated (kBytesPerEntry); where the estimate is short
  // the lists grow. The tree's indexes are written whole when they get their room, and the
  // room of every list stays with the set, so it is not taken far above the estimate.
  void MakeRoom(std::uint64_t fileBytes) {
    fileBytes_ = std::min(fileBytes, EntryRecords::kMostReservedFileBytes);
    const std::size_t entries = static_cast<std::size_t>(fileBytes_ / kBytesPerEntry) + 1;
    reader_.tree.Reserve(entries, entries, entries / 4, entries * 3 / 4);
    blocks_.emplace(entries * kObjectBytes);
    inBlocks_.emplace(*blocks_);
  }

  void EntryAhead(const EntryRecords& records, const EntryRecord& entry) override {
    if (!failure_) reader_.PrefetchEntry(records, entry);
  }

  void EntryRead(const EntryRecords& records, const EntryRecord& entry) override {
    if (failure_) return;
    if (!blocks_) MakeRoom(0);
    // The rule lists get their room with the first entry that has conditions: a file
    // without any takes none.
    if (!rulesRoom_ && (entry.enableIf.end > entry.enableIf.begin ||
                        entry.disableIf.end > entry.disableIf.begin ||
                        entry.uniqueDefaults.end > entry.uniqueDefaults.begin)) {
      rulesRoom_ = true;
      reader_.rules.Reserve(static_cast<std::size_t>(fileBytes_ / kBytesPerPropertyRule) + 1,
                            static_cast<std::size_t>(fileBytes_ / kBytesPerOptionRule) + 1);
    }
    try {
      reader_.BuildEntry(records, entry, path_, filter_);
    } catch (const std::bad_alloc&) {
      throw;  // ends the parse, and stays what it is
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  // After a parse without a message: the held build error, or the listings decided.
  void Finish() {
    inBlocks_.reset();
    if (failure_) std::rethrow_exception(failure_);
    reader_.tree.DecideListings();
  }

private:
  DatabaseReader& reader_;
  const std::string& path_;
  const std::locale locale_;
  const TargetFilter filter_;
  std::uint64_t fileBytes_ = 0;
  bool rulesRoom_ = false;
  std::optional<ObjectBlocks> blocks_;
  std::optional<ObjectBlocks::Scope> inBlocks_;
  std::exception_ptr failure_;
};

void DatabaseReader::ReadFirst(const std::string& path) {
  if (tree.Published() || !tree.Empty() || !rules.PropertyRules().empty() ||
      !rules.OptionRules().empty()) {
    Read(path);
    return;
  }
  StreamingBuild build(*this, path);
  EntryRecords records;  // the entry being read
  EntryRecordWriter writer(records, &build);
  ParseAt(path, context.installation, writer, [&](std::uint64_t bytes) { build.MakeRoom(bytes); });
  build.Finish();
}

void DatabaseReader::PrefetchEntry(const EntryRecords& records, const EntryRecord& entry) const {
  tree.PrefetchEntry(records.View(entry.id));
  if (entry.kind == EntryKind::kProperty) return;
  for (std::uint32_t i = entry.items.begin; i < entry.items.end; ++i) {
    tree.PrefetchChild(records.View(records.items[i]));
  }
}

void DatabaseReader::BuildEntry(const EntryRecords& records, const EntryRecord& entry,
                                const std::string& path, const TargetFilter& filter) {
  if (entry.kind == EntryKind::kProperty) {
    ReadPropertyEntry(records, entry, path, filter);
  } else {
    ReadStructureEntry(records, entry, path);
  }
}

void DatabaseReader::ReadStructureEntry(const EntryRecords& records, const EntryRecord& entry,
                                        const std::string& path) {
  EntryReader reader(records, entry, path);
  const std::string& id = reader.Id();
  if (context.target == "ARVENQ" && id == kVlx77NodeId) {
    auto it = context.options.find("interface");
    if (it == context.options.end() || it->second != "VLX77") return;
  }
  const std::string_view displayName = reader.View(EntryField::kName);
  // Read before the entry names its own children, which may include itself.
  const std::string_view parentId = tree.ParentOf(id);
  Property* const parent = ParentObject(parentId);

  KeptList childIds = reader.List();
  if (id == kFlashProgrammerNodeId) {
    for (const char* setting : kFlashSettingIds) {
      childIds.texts.push_back(ObjectBlocks::Keep(setting));
    }
  }

  const PRUint32 flags =
      kFlagVisible | (reader.Has(EntryField::kEnableIf) ? PRUint32{kFlagDisabled} : 0u);
  RecordConditions(records, entry, id);

  RefPtr<ContainerProperty> object;
  if (entry.kind == EntryKind::kNode) {
    RefPtr<Node> node =
        MakeRef<Node>(id, displayName, parentId, std::move(childIds), flags, context.owner, parent);
    if (parentId.empty()) tree.AddRootNode(node);
    object = std::move(node);
  } else {
    object = MakeRef<Group>(id, displayName, parentId, std::move(childIds), flags, context.owner,
                            parent);
  }
  tree.Add(RefPtr<Property>(object.get()), false);
  tree.NameChildrenOf(*object);  // first parent wins
}

Property* DatabaseReader::ParentObject(std::string_view parentId) const {
  // What the owner's lookup would find, without its reference count.
  return parentId.empty() ? nullptr : tree.Find(parentId);
}

bool DatabaseReader::Taken(const EntryRecords& records, const EntryRecord& entry,
                           const TargetFilter& filter) const {
  // The set's target among the entry's targets, letter case ignored.
  const std::ctype<char>& ctype = filter.ctype;
  const std::string& wanted = filter.upperTarget;
  auto named = [&](std::string_view upperTarget) {
    for (std::uint32_t i = entry.targets.begin; i < entry.targets.end; ++i) {
      if (UpperEquals(records.View(records.targets[i]), upperTarget, ctype)) return true;
    }
    return false;
  };
  return wanted == TargetAll || named(wanted) || (context.includeGeneric && named(TargetGeneric));
}

void DatabaseReader::ReadPropertyEntry(const EntryRecords& records, const EntryRecord& entry,
                                       const std::string& path, const TargetFilter& filter) {
  if (!Taken(records, entry, filter)) return;

  EntryReader reader(records, entry, path);
  const std::string& id = reader.Id();
  const std::string_view displayName = reader.View(EntryField::kName);
  const std::string_view parentId = tree.ParentOf(id);
  const std::string_view type = reader.View(EntryField::kValueType);

  PRUint32 flags = reader.Has(EntryField::kEnableIf) ? PRUint32{kFlagDisabled} : 0u;
  RecordConditions(records, entry, id);
  if (reader.Has(EntryField::kReadOnly)) flags |= kFlagReadOnly;
  if (!reader.Has(EntryField::kHidden)) flags |= kFlagVisible;
  const bool noDefault = reader.Has(EntryField::kNoDefault);
  if (noDefault) flags |= kFlagNoDefault;

  Property* const parent = ParentObject(parentId);
  EntryFields fields{reader, displayName, parentId, flags, noDefault, context.owner, parent};
  for (const ValueTypeEntry& kind : kValueTypes) {
    if (type == kind.word) {
      tree.Add(kind.build(fields), kind.valueProperty);
      break;
    }
  }
  // Any other type builds nothing; its conditions stay recorded.
}

void DatabaseReader::RecordConditions(const EntryRecords& records, const EntryRecord& entry,
                                      const std::string& id) {
  // Every uniqueDefault first, then the first enableIf, then the first disableIf.
  for (std::uint32_t u = entry.uniqueDefaults.begin; u < entry.uniqueDefaults.end; ++u) {
    const UniqueDefaultRecord& unique = records.uniqueDefaults[u];
    const std::string value = records.Text(unique.value);
    for (std::uint32_t c = unique.conditions.begin; c < unique.conditions.end; ++c) {
      const ConditionRecord& condition = records.conditions[c];
      rules.AddOptionRule(OptionRule{records.Text(condition.tag), records.Text(condition.text), id,
                                     kUniqueDefault, value});
    }
  }
  for (const bool disables : {false, true}) {
    const Span list = disables ? entry.disableIf : entry.enableIf;
    for (std::uint32_t c = list.begin; c < list.end; ++c) {
      const ConditionRecord& condition = records.conditions[c];
      if (records.View(condition.tag) == "property") {
        rules.AddPropertyRule(PropertyRule{records.Text(condition.id), records.Text(condition.text),
                                           id, disables, true});
      } else {
        rules.AddOptionRule(OptionRule{records.Text(condition.tag), records.Text(condition.text),
                                       id, disables ? kDisableIf : kEnableIf, std::string()});
      }
    }
  }
}

}  // namespace Orvane
