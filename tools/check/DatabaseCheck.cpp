// The checks of a properties-database file (the database, a per-part or the serial flash
// file) as written, and the sets built from it for each target asked for.
#include "DatabaseCheck.h"
#include "Graph.h"
#include "NameHints.h"

#include "base/BuildError.h"
#include "persist/FlashSettings.h"
#include "propertyset/Varelle.h"
#include "shell/FamilyNames.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <unordered_set>

namespace VarelleCheck::Checker {

// Checks a properties file twice over: as it is written, and as the library builds it.
// CheckDatabase scans the file into a Database, derives DatabaseFacts from it, chooses the sets to
// build and builds the first, whose outcome decides whether a second scan against the schema is
// needed. WrittenChecks then walks the facts, and, unless the parser refuses the file, each
// requested set is built and either examined or reported as refused. All steps add to one
// FileReport. RuleLocator leads from a built rule back to its place in the file, and the first set
// tells which parent keeps a child that several list.
std::string At(Position at) { return std::to_string(at.line) + ":" + std::to_string(at.column); }

std::string Quoted(const std::string& text) {
  // The test for empty comes first because front and back need a character. The casts are needed
  // since isspace is undefined for a negative char.
  const bool padded = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                        std::isspace(static_cast<unsigned char>(text.back())));
  return "'" + text + "'" + (padded ? " (white space included)" : "");
}

// Reads the whole text or fails: "" and "12 " give false and leave number as it was. The cast to
// an unsigned type accepts a minus sign and wraps, so "-5" becomes 2^64 - 5, which turns back into
// -5 as a signed number. By the same route 18446744073709551615 reads as -1, which is why the
// range test works on the text instead.
bool ReadNumber(const std::string& text, std::int64_t& number) {
  try {
    number = static_cast<std::int64_t>(boost::lexical_cast<std::uint64_t>(text));
    return true;
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
}

// Keeps the low half of the bits: 4294967297 gives 1, and 2147483648 gives -2147483648.
std::int32_t Low32(std::int64_t number) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

namespace {

// Builds the text under which a property condition is stored and later looked up, so both sides
// must pass the same fields. The line breaks keep neighbouring fields from running together, and
// the leading p keeps these keys apart from the option keys. Target A, source B, value 1 and a
// disabling rule give p, A, B, 1, 1, each on its own line.
std::string PropertyKey(const std::string& target, const std::string& source,
                        const std::string& value, bool disables) {
  return std::string("p\n") + target + '\n' + source + '\n' + value + '\n' + (disables ? '1' : '0');
}

// The counterpart for option conditions. The kind is part of the key because one option can
// enable, disable and set a default on the same target. Only a unique default carries a value; the
// other kinds leave it empty.
std::string OptionKey(const std::string& target, const std::string& option,
                      const std::string& expected, int kind, const std::string& value) {
  return "o\n" + target + '\n' + option + '\n' + expected + '\n' + std::to_string(kind) + '\n' +
         value;
}

}  // namespace

// Walks the entries in file order, so the places under one key stand in the order in which they
// are written. Next relies on that when the same condition occurs more than once.
RuleLocator::RuleLocator(const Database& database) {
  for (const Entry& entry : database.entries) {
    for (const UniqueDefault& unique : entry.uniqueDefaults) {
      for (const ListItem& condition : unique.conditions) {
        // Each condition of a unique default gets a key of its own, but all of them lead to the
        // place of the <uniqueDefault> element.
        places_[OptionKey(entry.id, condition.tag, condition.text, Orvane::kUniqueDefault,
                          unique.value)]
            .push_back(unique.at);
      }
    }
    for (const bool disables : {false, true}) {
      for (const ListItem& condition : (disables ? entry.disableIf : entry.enableIf).items) {
        // Inside <enableIf> and <disableIf> the tag "property" marks a test of another property;
        // any other tag is itself the name of the option tested.
        const std::string key =
            condition.tag == "property"
                ? PropertyKey(entry.id, condition.id, condition.text, disables)
                : OptionKey(entry.id, condition.tag, condition.text,
                            disables ? Orvane::kDisableIf : Orvane::kEnableIf, "");
        places_[key].push_back(condition.at);
      }
    }
  }
}

// Hands out the places of a key one after the other, and repeats the last when asked more often
// than the file has them. With places 4:3 and 9:3, three calls give 4:3, 9:3 and 9:3. An unknown
// key gives a default Position. The counts live in the cursor, so each cursor starts again from
// the first place.
Position RuleLocator::Cursor::Next(const std::string& key) {
  auto found = locator_.places_.find(key);
  if (found == locator_.places_.end() || found->second.empty()) return {};
  std::size_t& used = used_[key];
  const std::size_t index = std::min(used, found->second.size() - 1);
  ++used;
  return found->second[index];
}

// The built rule must carry the same texts as the condition in the file; if they differ, the key
// finds nothing and the answer is a default Position.
Position RuleLocator::Cursor::Of(const Orvane::PropertyRule& rule) {
  return Next(PropertyKey(rule.targetId, rule.sourceId, rule.value, rule.disables));
}

Position RuleLocator::Cursor::Of(const Orvane::OptionRule& rule) {
  return Next(OptionKey(rule.targetId, rule.option, rule.expected, rule.kind, rule.value));
}

// Besides keeping its arguments, this records for each child id who lists it and where. Entries
// are walked in file order, so the front of each list is the first listing, which Parents depends
// on. A parent that lists a child twice appears twice.
DatabaseFacts::DatabaseFacts(std::string path, FileKind kind, const Database& db,
                             Orvane::Installation installation)
    : path(std::move(path)), kind(kind), db(db), installation(std::move(installation)), rules(db) {
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    for (const ListItem& child : db.entries[i].children.items) {
      listings[child.text].push_back({i, child.at});
    }
  }
}

namespace {

namespace fs = std::filesystem;

// The most sibling files whose ids are read, and the most sets built for one file.
constexpr std::size_t kMostSiblings = 1000;
constexpr std::size_t kMostTargets = 64;

const char* const kPerPartSuffix = "_FlashProperties.xml";

std::string KindOfEntry(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::Node:
      return "node";
    case EntryKind::Group:
      return "group";
    default:
      return "property";
  }
}

std::string Named(const Entry& entry) { return "the " + KindOfEntry(entry) + " " + Quoted(entry.id); }

// " (did you mean X?)" for a hint, "" for none.
std::string DidYouMean(const std::string& hint) {
  return hint.empty() ? std::string() : " (did you mean " + hint + "?)";
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An id without its white space, to find the id that a listing written without it misses.
std::string WithoutWhiteSpace(const std::string& id) {
  std::string text;
  for (const char c : id) {
    if (!IsSpace(c)) text += c;
  }
  return text;
}

// Whether a family rule of the instruction-set mapping gives this family.
bool IsMappedFamily(const std::string& word) {
  for (const auto& rule : Orvane::FamilyRules::MainRules()) {
    // A main rule may have no family, and comparing a string with a null pointer is undefined, so
    // that is tested first. The comparison counts letter case; Targets passes the word in upper
    // case.
    if (rule.family != nullptr && word == rule.family) return true;
  }
  for (const auto& rule : Orvane::FamilyRules::CortexRules()) {
    if (word == rule.family) return true;
  }
  return false;
}

// Ids and listings of the files the library reads into the same set: the flash files beside
// a database, or the database beside a flash file.
struct Siblings {
  std::unordered_set<std::string> ids;
  std::unordered_set<std::string> listed;
  std::vector<std::string> skipped;  // files past the bound
};

// A database is read together with the per-part and serial files in its folder, while a flash file
// looks only for PropertiesDB.xml and not for other flash files. A folder that cannot be listed
// throws nothing: the error ends the loop, and the files found until then are used.
Siblings ReadSiblings(const std::string& path, FileKind kind) {
  Siblings siblings;
  std::error_code error;
  const fs::path self = fs::absolute(path, error);
  const fs::path folder = self.parent_path();
  std::vector<fs::path> files;
  if (kind == FileKind::Database) {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      // The name must be longer than the suffix, so that something stands before it.
      if (name.size() > std::strlen(kPerPartSuffix) &&
          boost::algorithm::ends_with(name, kPerPartSuffix) && it->path() != self) {
        files.push_back(it->path());
      }
    }
    // A directory is listed in no set order. Sorting fixes which files fall past the bound and
    // which name the summary gives as the first one skipped.
    std::sort(files.begin(), files.end());
  } else if (fs::exists(folder / "PropertiesDB.xml", error)) {
    files.push_back(folder / "PropertiesDB.xml");
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i >= kMostSiblings) {
      siblings.skipped.push_back(files[i].string());
      continue;
    }
    Database db;
    DatabaseBuilder builder(db);
    // The scan's result is dropped on purpose of scope: a sibling only lends its ids and listings,
    // and its own messages are not reported for the file being checked.
    ScanFile({files[i].string(), "", "", ""}, &builder);
    for (const Entry& entry : db.entries) {
      siblings.ids.insert(entry.id);
      for (const ListItem& child : entry.children.items) siblings.listed.insert(child.text);
    }
  }
  return siblings;
}

// The checks of the file as written.
class WrittenChecks {
public:
  WrittenChecks(const DatabaseFacts& facts, const CheckSettings& settings,
                const ScanResult& scan, FileReport& report)
      : facts_(facts), settings_(settings), scan_(scan), report_(report) {
    // These ids count as defined although no entry in the file has to write them, so a listing or
    // rule may name them without a finding.
    for (const char* id : Orvane::kFlashSettingIds) libraryIds_.insert(id);
    for (const auto& option : settings.options) declaredOptions_.insert(option.first);
  }

  // Everything but the checks that need a built set's answer (parents).
  void Run() {
    for (const Ignored& other : facts_.db.unknownTopLevel) {
      Add(Severity::Warning, other.at, "unknown-element",
          "<" + other.name + "> is not an entry (node, group or property): the reader skips it");
    }
    for (const Ignored& entity : facts_.db.entityContent) {
      Add(Severity::Warning, entity.at, "ignored-element",
          "the reader does not look into entity references: what &" + entity.name +
              "; holds is not read here");
    }
    // The two calls before the entry loop fill what it reads. Targets needs the count of uses of
    // each word, and a condition that names an undefined id needs spacedIds_ and spaceFindings_
    // for its hint and note.
    CountTargets();
    WhiteSpaceIds();
    for (const Entry& entry : facts_.db.entries) CheckEntry(entry);
    Attributes();
    Containers();
    Unlisted();
    ChildrenCycles();
    // Asked last, because the conditions and the children lists both draw on the same hints. If no
    // hint was ever wanted, idHints_ is empty and there is nothing to say.
    if (idHints_ && idHints_->Exhausted()) {
      report_.AddSummary(facts_.rootAt,
                         "no more id hints: the comparisons they may take were spent");
    }
  }

  // Children listed by two parents, with the parent a built set gives them (or, when none
  // could be built, the first to list them).
  void Parents(const Orvane::PropertyTree* tree) {
    for (const auto& [child, listings] : facts_.listings) {
      const std::string first = EntryAt(listings.front().parent).id;
      // With a tree the library's own answer is used, and it may be empty when the child hangs
      // under neither parent.
      const std::string keeper(tree != nullptr ? tree->ParentOf(child) : first);
      // The set starts with the first parent, and each other parent is reported once. Listings by
      // A, A, B and B give one warning, at B's first listing; the repeats within one parent belong
      // to the duplicate-child check.
      std::unordered_set<std::string> parents{first};
      for (std::size_t i = 1; i < listings.size(); ++i) {
        const std::string parent = EntryAt(listings[i].parent).id;
        if (!parents.insert(parent).second) continue;
        Diagnostic& d =
            Add(Severity::Warning, listings[i].at, "multiple-parents",
                Quoted(child) + " is listed by " + Quoted(parent) + " and, before, by " +
                    Quoted(first) + "; the library puts it under " +
                    (keeper.empty() ? std::string("none of them") : Quoted(keeper)));
        d.notes.push_back({facts_.path, listings.front().at, "the first listing"});
      }
    }
  }

private:
  Diagnostic& Add(Severity severity, Position at, const char* code, const std::string& message) {
    return report_.Add(severity, at, code, message);
  }
  const Entry& EntryAt(std::size_t index) const { return facts_.db.entries[index]; }

  const Siblings& SiblingFacts() {
    // The neighbouring files are read on the first question that needs them and kept from then on,
    // so the note on skipped files is added at most once.
    if (!siblings_) {
      siblings_ = ReadSiblings(facts_.path, facts_.kind);
      if (!siblings_->skipped.empty()) {
        Add(Severity::Note, facts_.rootAt, "summary",
            "more than " + std::to_string(kMostSiblings) + " flash files beside it: the ids of " +
                std::to_string(siblings_->skipped.size()) + " of them, from " +
                siblings_->skipped.front() + " on, were not read");
      }
    }
    return *siblings_;
  }

  bool IsDefined(const std::string& id) {
    // The siblings come last because asking them may read many files; an id found in this file or
    // among the library's own ends the test before that.
    return facts_.db.byId.count(id) != 0 || libraryIds_.count(id) != 0 ||
           SiblingFacts().ids.count(id) != 0;
  }

  // The defined id nearest to one that no entry defines, as a hint: first an id that it
  // misses only by white space, else the nearest by edit distance.
  std::string Suggestion(const std::string& id) {
    // Works only after WhiteSpaceIds has run. If an entry is written 'Heap ' and a rule names
    // 'Heap', both reduce to Heap and the entry's id is offered, with the remark that its white
    // space is included.
    auto spaced = spacedIds_.find(WithoutWhiteSpace(id));
    if (spaced != spacedIds_.end()) {
      return DidYouMean(Quoted(EntryAt(spaced->second.front()).id));
    }
    // The candidates are gathered once, on first need, from this file and the library's ids. Ids
    // from sibling files count as defined but are not offered as hints.
    if (!idHints_) {
      idHints_.emplace();
      for (const Entry& entry : facts_.db.entries) idHints_->Add(entry.id);
      idHints_->AddAll(libraryIds_);
    }
    const std::string hint = idHints_->Nearest(id);
    return hint.empty() ? std::string() : DidYouMean(Quoted(hint));
  }

  // The listing of an id that no entry defines: a note on the finding of the id it misses
  // only by white space, if any.
  void MissedBySpace(const std::string& listed, Position at) {
    auto spaced = spacedIds_.find(WithoutWhiteSpace(listed));
    if (spaced == spacedIds_.end()) return;
    // Several ids can reduce to the same text, as 'a b' and 'ab ' both do, so the note goes to the
    // finding of each of them.
    for (const std::size_t entry : spaced->second) {
      auto finding = spaceFindings_.find(entry);
      if (finding == spaceFindings_.end()) continue;
      report_.NoteOn(finding->second,
                     {facts_.path, at, Quoted(listed) + " here misses " + Quoted(EntryAt(entry).id)});
    }
  }

  // Ids with white space: at either end, which nobody means, or inside, which a listing must
  // repeat exactly. Each gets its finding; a listing that misses it is noted there.
  void WhiteSpaceIds() {
    for (std::size_t i = 0; i < facts_.db.entries.size(); ++i) {
      const std::string& id = facts_.db.entries[i].id;
      if (!std::any_of(id.begin(), id.end(), IsSpace)) continue;
      // Reading front and back is allowed here, since the test above has found at least one
      // character.
      const bool outer = IsSpace(id.front()) || IsSpace(id.back());
      spacedIds_[WithoutWhiteSpace(id)].push_back(i);
      // The finding is kept by its index in the report, because many others are added before
      // MissedBySpace comes back to attach a note to it.
      spaceFindings_.emplace(
          i, report_.AddIndex(
                 Severity::Warning, facts_.db.entries[i].at, "id-white-space",
                 outer ? "the id " + Quoted(id) +
                             " begins or ends with white space, which is part of the id: only a "
                             "listing or rule that writes it so reaches the " +
                             KindOfEntry(facts_.db.entries[i])
                       : "the id " + Quoted(id) +
                             " holds white space, which is part of the id: only a listing or "
                             "rule that writes it exactly so reaches the " +
                             KindOfEntry(facts_.db.entries[i])));
    }
  }

  void CheckEntry(const Entry& entry) {
    if (!entry.hasId || entry.id.empty()) {
      Add(Severity::Warning, entry.at, "missing-id",
          "this " + KindOfEntry(entry) +
              (entry.hasId ? " has an empty id" : " has no id attribute") +
              ": the library files it under the empty id");
    }
    if (!entry.name.present || entry.name.text.empty()) {
      // The warning points at the element when it is there but empty, and at the entry when there
      // is no element to point at. The other checks for missing parts choose their place in the
      // same way.
      Add(Severity::Warning, entry.name.present ? entry.name.at : entry.at, "missing-name",
          Named(entry) + (entry.name.present ? " has an empty <name>" : " has no <name>") +
              ": its display name is empty");
    }
    for (const Ignored& unknown : entry.unknown) {
      const std::string match = ElementHints().Nearest(unknown.name);
      const std::string hint = match.empty() ? std::string() : DidYouMean("<" + match + ">");
      Add(Severity::Warning, unknown.at, "unknown-element",
          "<" + unknown.name + "> is not part of the grammar of a " + KindOfEntry(entry) +
              ": the reader skips it" + hint);
    }
    for (const Ignored& ignored : entry.ignored) {
      Add(Severity::Warning, ignored.at, "ignored-element", "<" + ignored.name + "> is not read: " + ignored.why);
    }
    // Conditions are checked for nodes and groups as well; value types, targets and markers only
    // for properties.
    Conditions(entry);
    if (entry.kind == EntryKind::Property) CheckProperty(entry);
  }

  void Marker(const Entry& entry, const Field& marker, const char* name, const char* effect) {
    // Presence alone switches a marker on, so <readOnly>false</readOnly> still makes the property
    // read-only. That is what the warning is for; an absent or truly empty marker needs none.
    if (!marker.present || !marker.content) return;
    Add(Severity::Warning, marker.at, "marker-content",
        std::string("<") + name + "> is a marker: its content " +
            (marker.text.empty() ? std::string() : Quoted(marker.text) + " ") + "is not read, " +
            Named(entry) + " is " + effect + " all the same");
  }

  // A field the property's type does not read.
  template <class Element>
  void NotRead(const Element& element, const char* name, const std::string& why) {
    if (element.present) {
      Add(Severity::Warning, element.at, "ignored-element",
          std::string("<") + name + "> is not read: " + why);
    }
  }

  // What the library reads of a property depends on its value type, so the type is settled first.
  // A missing or unknown one ends the checks here, since no rule about bounds, defaults or values
  // could then be applied.
  void CheckProperty(const Entry& entry) {
    Marker(entry, entry.readOnly, "readOnly", "read-only");
    Marker(entry, entry.hidden, "hidden", "hidden");
    Marker(entry, entry.noDefault, "noDefault", "without a default");
    Targets(entry);
    const std::string& type = entry.valueType.text;
    if (!entry.valueType.present || type.empty()) {
      Add(Severity::Warning, entry.valueType.present ? entry.valueType.at : entry.at,
          "missing-value-type",
          Named(entry) + (entry.valueType.present ? " has an empty <valueType>" : " has no <valueType>") +
              ": nothing is built for it");
      return;
    }
    if (!IsValueTypeWord(type)) {
      std::string hint;
      std::string trimmed = type;
      // Trimming serves only the hint. 'Numeric ' is told that its white space counts, while a
      // misspelt word gets the nearest known type.
      boost::algorithm::trim(trimmed);
      if (IsValueTypeWord(trimmed)) {
        hint = " (the white space around " + trimmed + " counts)";
      } else {
        NameHints types;
        types.AddAll(kValueTypeWords);
        hint = DidYouMean(types.Nearest(trimmed));
      }
      Diagnostic& d = Add(Severity::Warning, entry.valueType.at, "unknown-value-type",
                          Quoted(type) + " is not a value type: nothing is built for " +
                              Quoted(entry.id) + hint);
      if (entry.enableIf.present || entry.disableIf.present || !entry.uniqueDefaults.empty()) {
        d.notes.push_back({facts_.path, entry.at, "its conditions are still recorded"});
      }
      return;
    }
    const bool numeric = type == "Numeric";
    const bool boolean = type == "Boolean";
    const bool list = type == "StringList" || type == "ChoiceList";
    const bool noDefault = entry.noDefault.present;
    if (!numeric) {
      NotRead(entry.lower, "lower", "only a Numeric property has bounds");
      NotRead(entry.upper, "upper", "only a Numeric property has bounds");
    }
    if (!boolean) NotRead(entry.valueOnDisabled, "valueOnDisabled", "only a Boolean reads it");
    if (!list) NotRead(entry.values, "values", "only a StringList or ChoiceList has values");
    if (type != "Button") NotRead(entry.action, "action", "only a Button has an action");
    // The two cases exclude each other, so a Text property with both <noDefault> and
    // <defaultValue> gets one finding for the unread default and not two.
    if (type == "Text" || type == "Button") {
      NotRead(entry.defaultValue, "defaultValue", "a " + type + " property holds no value");
    } else if (noDefault) {
      NotRead(entry.defaultValue, "defaultValue", "the property has <noDefault>");
    }
    if (numeric || boolean) {
      // The last argument asks for the 32-bit range test, which a Numeric default gets and a
      // Boolean one does not.
      if (!noDefault) Number(entry, entry.defaultValue, "defaultValue", numeric);
      // The lower bound decides for both: once it is present, the upper one must be there and read
      // as a number too. Without it the upper bound is not read at all, and a value in it gets
      // only a warning.
      if (numeric && entry.lower.present) {
        Number(entry, entry.lower, "lower", true);
        Number(entry, entry.upper, "upper", true);
      } else if (numeric) {
        NotRead(entry.upper, "upper",
                "an <upper> without a <lower> is not read, so " + Quoted(entry.id) + " is unbounded");
      }
    }
    if (boolean && entry.valueOnDisabled.present && entry.valueOnDisabled.text != "currentValue") {
      std::string trimmed = entry.valueOnDisabled.text;
      boost::algorithm::trim(trimmed);
      // Only near misses such as 'CurrentValue' or ' currentValue' are reported. A text that
      // differs in more than letter case and outer white space passes without a finding.
      if (boost::algorithm::iequals(trimmed, "currentValue")) {
        Add(Severity::Warning, entry.valueOnDisabled.at, "unknown-keyword",
            Quoted(entry.valueOnDisabled.text) +
                " is not the keyword 'currentValue' (letter case and white space count): " +
                Quoted(entry.id) + " resets to its default when disabled");
      }
    }
    if (list && (!entry.values.present || entry.values.items.empty())) {
      Add(Severity::Warning, entry.values.present ? entry.values.at : entry.at, "missing-values",
          Named(entry) + (entry.values.present ? " lists no values" : " has no <values>") +
              ": its list of values is empty");
    }
    if (type == "Button" && (!entry.action.present || entry.action.text.empty())) {
      Add(Severity::Warning, entry.action.present ? entry.action.at : entry.at, "missing-action",
          Named(entry) + (entry.action.present ? " has an empty <action>" : " has no <action>") +
              ": the host gets an empty action");
    }
  }

  // A number element where the reader reads one: it must be there and read as a number.
  void Number(const Entry& entry, const Field& field, const char* name, bool thirtyTwoBits) {
    // A missing number is an error and not a warning, since it makes the library refuse the whole
    // file. Callers must therefore ask only for elements that the type really reads.
    if (!field.present) {
      Add(Severity::Error, entry.at, "missing-number",
          Named(entry) + " has no <" + name +
              ">, which its type reads as a number: the library refuses the file");
      return;
    }
    std::int64_t number = 0;
    if (!ReadNumber(field.text, number)) {
      // When the parser has already reported a message within this element, a second error for the
      // same text would only repeat it.
      if (SchemaSaidSo(field)) return;
      Add(Severity::Error, field.at, "not-a-number",
          "<" + std::string(name) + "> of " + Quoted(entry.id) + " holds " + Quoted(field.text) +
              ", which does not read as a number: the library refuses the file");
      return;
    }
    // The number is valid but too wide. For 2147483648 the warning names -2147483648 as the value
    // in use.
    if (thirtyTwoBits && !FitsThirtyTwoBits(field.text)) {
      Add(Severity::Warning, field.at, "number-truncated",
          "<" + std::string(name) + "> of " + Quoted(entry.id) + " holds " + field.text +
              ", which does not fit 32 bits: the library uses its low 32 bits, " +
              std::to_string(Low32(number)));
    }
  }

  // Whether the parser already reported a message inside the element.
  bool SchemaSaidSo(const Field& field) const {
    // Places are compared as pairs, line before column, with both ends included: a field from 12:5
    // to 12:40 covers a message at 12:38. The file must match as well, because a message about
    // another file can have the same line and column.
    const auto inside = [&](const ScanMessage& m) {
      const auto place = std::make_pair(m.at.line, m.at.column);
      return m.file == facts_.path && place >= std::make_pair(field.at.line, field.at.column) &&
             place <= std::make_pair(field.end.line, field.end.column);
    };
    return std::any_of(scan_.messages.begin(), scan_.messages.end(), inside);
  }

  // Whether the written number (sign and digits) lies in the signed 32-bit range.
  static bool FitsThirtyTwoBits(const std::string& text) {
    // The digits are compared as text, since a number past 64-bit signed range has already wrapped
    // by the time it is read: 18446744073709551615 became -1, which would seem to fit. Leading
    // zeros are dropped down to the last digit, and between texts of equal length the alphabetical
    // order is the numeric one. So -0002147483648 fits, and 2147483648 does not. The text must
    // already have passed ReadNumber.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    while (i + 1 < text.size() && text[i] == '0') ++i;
    const std::string digits = text.substr(i);
    const std::string limit = negative ? "2147483648" : "2147483647";
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
  }

  void Targets(const Entry& entry) {
    if (entry.targets.empty()) {
      Add(Severity::Warning, entry.at, "no-target",
          Named(entry) + " names no <target>: only a set for the target ALL takes it");
    }
    for (const ListItem& target : entry.targets) {
      if (target.text.empty()) {
        Add(Severity::Warning, target.at, "no-target", "an empty <target> names no target");
        continue;
      }
      const std::string word = boost::algorithm::to_upper_copy(target.text);
      // Words are remembered across all entries, so each one is judged once per file, at the first
      // place that names it. Upper-casing beforehand makes Arm and ARM the same word.
      if (!targetWords_.insert(word).second) continue;
      if (word == Orvane::TargetAll || word == Orvane::TargetGeneric) continue;
      // The word is treated as if the host had passed it as its instruction-set name. If it comes
      // out as another family, asking for it by that name would not give this target.
      const std::string family = Orvane::NormaliseIsaName(word);
      const bool unmapped = boost::algorithm::to_upper_copy(family) != word;
      // Under --all-targets this stricter test comes first: a word that does not map to itself is
      // reported even if many entries use it. Otherwise a word is reported only if no rule gives
      // it, --isa does not ask for it and a single entry names it.
      if (settings_.allTargets && unmapped) {
        Add(Severity::Warning, target.at, "unmapped-target",
            "no instruction-set name gives the target " + Quoted(target.text) +
                ": the host's name " + word + " itself becomes " + Quoted(family));
      } else if (!IsMappedFamily(word) && word != askedFamily_ && targetUses_[word] < 2) {
        // A word that no rule of the mapping gives and no other entry names: a misspelling
        // more likely than a family of its own.
        const bool others = std::any_of(
            entry.targets.begin(), entry.targets.end(), [&](const ListItem& other) {
              // Another spelling of the same word in different letter case is not another target,
              // and neither is an empty one.
              return !boost::algorithm::iequals(other.text, target.text) && !other.text.empty();
            });
        Add(Severity::Warning, target.at, "unknown-target",
            "no instruction-set name gives the target " + Quoted(target.text) +
                ", and no other entry names it: " +
                (others ? "only the sets of its other targets take " + Named(entry)
                        : "the sets the host asks for leave " + Named(entry) + " out") +
                DidYouMean(TargetHints().Nearest(word)));
      }
    }
  }

  void Conditions(const Entry& entry) {
    if (entry.enableIf.present && entry.enableIf.items.empty()) {
      Add(Severity::Warning, entry.enableIf.at, "empty-condition",
          "an empty <enableIf> still makes " + Quoted(entry.id) +
              " start disabled, and nothing enables it");
    }
    if (entry.disableIf.present && entry.disableIf.items.empty()) {
      Add(Severity::Warning, entry.disableIf.at, "empty-condition",
          "this <disableIf> holds no condition: it never disables " + Quoted(entry.id));
    }
    for (const UniqueDefault& unique : entry.uniqueDefaults) {
      if (unique.conditions.empty()) {
        Add(Severity::Warning, unique.at, "empty-condition",
            "this <uniqueDefault> holds no condition: it never applies");
      }
      if (!unique.hasValue || unique.value.empty()) {
        Add(Severity::Warning, unique.at, "missing-value",
            std::string("this <uniqueDefault> has ") +
                (unique.hasValue ? "an empty value" : "no value attribute") +
                ": the default it applies is the empty text, 0 for a number");
      } else if (unique.value != "FROM_DEVICE" &&
                 boost::algorithm::iequals(unique.value, "FROM_DEVICE")) {
        Add(Severity::Warning, unique.at, "unknown-keyword",
            Quoted(unique.value) +
                " is not the keyword FROM_DEVICE (letter case counts): it is taken as the default text");
      }
      for (const ListItem& condition : unique.conditions) {
        // Under <uniqueDefault> a tag is read as an option's name whatever it is, unlike in the
        // two lists below, where "property" tests a property's value.
        if (condition.tag == "property") {
          Add(Severity::Warning, condition.at, "misplaced-condition",
              "inside <uniqueDefault> every condition tests an option: this one tests an option "
              "named 'property', not a property's value");
        } else {
          Option(condition);
        }
      }
    }
    // Both lists go through the same loop; one that is absent simply has no items.
    for (const List* list : {&entry.enableIf, &entry.disableIf}) {
      for (const ListItem& condition : list->items) {
        if (condition.tag == "property") {
          RuleSource(condition);
        } else {
          Option(condition);
        }
      }
    }
  }

  void RuleSource(const ListItem& condition) {
    // The cases exclude one another, from the most basic fault to the subtlest: no id to test, an
    // id that nothing defines, and an id that is defined but never becomes a property. A condition
    // gets at most one of these findings.
    if (!condition.hasId || condition.id.empty()) {
      Add(Severity::Warning, condition.at, "dangling-rule-source",
          std::string("this condition ") +
              (condition.hasId ? "has an empty id" : "has no id attribute") +
              ": it names no property, and its rule never applies");
    } else if (!IsDefined(condition.id)) {
      Add(Severity::Warning, condition.at, "dangling-rule-source",
          "the rule tests " + Quoted(condition.id) + ", which no entry defines" +
              Suggestion(condition.id));
      MissedBySpace(condition.id, condition.at);
    } else if (const Entry* void_ = BuildsNothing(condition.id)) {
      // Its source is written, but no entry of that id builds a property: the rule never acts.
      const bool typed = void_->valueType.present && !void_->valueType.text.empty();
      Diagnostic& d = Add(Severity::Warning, condition.at, "dangling-rule-source",
                          "the rule tests " + Quoted(condition.id) +
                              ", which builds nothing: the rule never acts");
      // The note leads to the cause: the <valueType> element when there is one, otherwise the
      // entry that lacks it.
      d.notes.push_back({facts_.path, void_->valueType.present ? void_->valueType.at : void_->at,
                         typed ? Quoted(void_->valueType.text) + " is not a value type, so " +
                                     Quoted(condition.id) + " is never built"
                               : Quoted(condition.id) + " has no value type, so it is never built"});
    }
  }

  // The first entry of an id defined in this file alone when none of its entries builds
  // anything (a property without a value type the library knows), else null.
  const Entry* BuildsNothing(const std::string& id) {
    auto found = facts_.db.byId.find(id);
    // An id that this file does not define is not judged here, which covers the ids of the library
    // and of the siblings.
    if (found == facts_.db.byId.end()) return nullptr;
    // An id can be defined by several entries, and a single one that builds something is enough to
    // keep the rule alive.
    for (const std::size_t index : found->second) {
      if (Builds(EntryAt(index))) return nullptr;
    }
    // The files read into the same set may build it.
    if (libraryIds_.count(id) != 0 || SiblingFacts().ids.count(id) != 0) return nullptr;
    return &EntryAt(found->second.front());
  }

  // The entries that name each target word (upper-cased), each entry once.
  void CountTargets() {
    // Without --isa this stays empty. Targets skips empty words before comparing, so an empty
    // family excludes nothing.
    if (settings_.isa) askedFamily_ = boost::algorithm::to_upper_copy(Orvane::NormaliseIsaName(*settings_.isa));
    for (const Entry& entry : facts_.db.entries) {
      // The words are gathered into a set for each entry, so an entry that writes both Arm and ARM
      // adds one use. Targets takes a count below 2 to mean that no other entry names the word.
      std::unordered_set<std::string> words;
      for (const ListItem& target : entry.targets) {
        words.insert(boost::algorithm::to_upper_copy(target.text));
      }
      for (const std::string& word : words) ++targetUses_[word];
    }
  }

  NameHints& TargetHints() {
    // Must not be called before CountTargets has filled targetUses_, since the list of words is
    // taken once and not renewed.
    if (!targetHints_) {
      targetHints_.emplace();
      for (const auto& [word, uses] : targetUses_) {
        if (!word.empty()) targetHints_->Add(word);
      }
    }
    return *targetHints_;
  }

  NameHints& ElementHints() {
    if (!elementHints_) {
      elementHints_.emplace();
      elementHints_->AddAll(EntryElementNames());
    }
    return *elementHints_;
  }

  // Attributes the reader does not read, with the attribute or element that was meant.
  void Attributes() {
    for (const UnknownAttribute& attribute : facts_.db.unknownAttributes) {
      const Entry* entry = attribute.entry == kNoEntry ? nullptr : &EntryAt(attribute.entry);
      // An attribute at the very place where its entry starts sits on the entry's own element; at
      // any other place it belongs to an element inside that entry.
      const bool onEntry = entry != nullptr && entry->at.line == attribute.at.line &&
                           entry->at.column == attribute.at.column;
      std::string where = "<" + attribute.element + ">";
      if (onEntry) {
        where = Named(*entry);
      } else if (entry != nullptr) {
        where += " in " + Named(*entry);
      }
      // Holds only the attributes that mean something on this element, so that id is not suggested
      // for an element that reads none.
      NameHints known;
      if (onEntry || attribute.element == "property") known.Add("id");
      if (attribute.element == "uniqueDefault") known.Add("value");
      std::string hint = DidYouMean(known.Nearest(attribute.name));
      if (hint.empty() && onEntry) {
        // An element's name written as an attribute of the entry.
        std::string element = ElementHints().Nearest(attribute.name);
        // Covers an attribute that bears an element's exact name when the hints offer nothing for
        // it. A property written with hidden="true" can so be pointed to the element <hidden>.
        if (element.empty() && ReadsElement(EntryKind::Property, attribute.name)) {
          element = attribute.name;
        }
        if (!element.empty()) {
          // The element meant may belong to another kind of entry. Advising a group to use an
          // element that only a property reads would lead to the next warning, so the text says
          // that it is not read there either.
          hint = ReadsElement(entry->kind, element)
                     ? " (did you mean the element <" + element + ">?)"
                     : " (<" + element + "> is an element, and a " + KindOfEntry(*entry) +
                           " does not read it either)";
        }
      }
      Add(Severity::Warning, attribute.at, "unknown-attribute",
          "the attribute " + attribute.name + "=" + Quoted(attribute.value) + " on " + where +
              " is not read: the reader skips it" + hint);
    }
  }

  void Option(const ListItem& condition) {
    if (IsLibraryOption(condition.tag) || declaredOptions_.count(condition.tag) != 0) return;
    // An option is noted once per file, at the first condition that tests it, however many rules
    // use it.
    if (!notedOptions_.insert(condition.tag).second) return;
    if (!optionHints_) {
      optionHints_.emplace();
      optionHints_->AddAll(std::vector<std::string>{"target", "partnum", "interface",
                                                    "ConnectionClass", "realtimeEnabled",
                                                    "disableInternalFlashManager"});
      optionHints_->AddAll(declaredOptions_);
    }
    const std::string hint = optionHints_->Nearest(condition.tag);
    Add(Severity::Note, condition.at, "unknown-option",
        "the library itself sets no option " + Quoted(condition.tag) +
            ": the host must pass it (--option " + condition.tag + "=... declares it)" +
            (hint.empty() ? std::string() : DidYouMean(Quoted(hint))));
  }

  void Containers() {
    for (const Entry& entry : facts_.db.entries) {
      if (!entry.IsContainer()) continue;
      // The flash-programmer node may stand without children in the file, because its properties
      // can be built by the manager.
      if (entry.children.items.empty() && entry.id != Orvane::kFlashProgrammerNodeId) {
        Add(Severity::Warning, entry.children.present ? entry.children.at : entry.at,
            "empty-container", Named(entry) + " lists no children");
      }
      // Starts afresh for each container, so only repeats within one list are found here; a child
      // shared by two containers is left to Parents. The tests form a chain, so a second listing
      // of an undefined id is reported as a duplicate alone.
      std::unordered_set<std::string> seen;
      for (const ListItem& child : entry.children.items) {
        if (!seen.insert(child.text).second) {
          Add(Severity::Warning, child.at, "duplicate-child",
              Quoted(child.text) + " is listed twice by " + Quoted(entry.id) +
                  ": the host sees it twice");
        } else if (child.text.empty()) {
          Add(Severity::Warning, child.at, "undefined-child",
              "an empty child id: no entry has it");
        } else if (!IsDefined(child.text)) {
          Add(Severity::Warning, child.at, "undefined-child",
              Quoted(child.text) + " is listed by " + Quoted(entry.id) +
                  ", but no entry defines it" + Suggestion(child.text));
          MissedBySpace(child.text, child.at);
        }
      }
    }
  }

  // Groups and visible properties that no node or group lists: the host never reaches them
  // in the tree. A node listed by none is a top-level node, as meant; a hidden property is
  // not shown anyway.
  void Unlisted() {
    for (const Entry& entry : facts_.db.entries) {
      if (entry.kind == EntryKind::Node || entry.id.empty() || entry.hidden.present) continue;
      // This file's own listings are asked first, and the siblings are read only for an entry that
      // it does not list. A per-part file's group may well be listed by the database beside it.
      if (facts_.listings.count(entry.id) != 0 || SiblingFacts().listed.count(entry.id) != 0) {
        continue;
      }
      Add(Severity::Warning, entry.at, "unlisted-entry",
          "no node or group lists " + Named(entry) +
              (entry.kind == EntryKind::Group ? ": a group at the top level is never shown"
                                              : ": the host never sees it in the tree"));
    }
  }

  // A node or group that lists itself or one that encloses it.
  void ChildrenCycles() {
    std::unordered_map<std::string, std::size_t> nodes;
    for (const Entry& entry : facts_.db.entries) {
      // Each container id gets one vertex number. An id that occurs again is not inserted and
      // leaves the size as it was, so the numbers have no gaps: A, B, A gives A the number 0 and B
      // the number 1.
      if (entry.IsContainer()) nodes.emplace(entry.id, nodes.size());
    }
    Graph graph(nodes.size());
    struct Link {
      std::size_t parent;
      const ListItem* item;
    };
    // One record for each edge of the graph, with the entry that lists and the item that is
    // listed. The item pointers lead into the scanned database, which must not change while they
    // are in use.
    std::vector<Link> links;
    for (std::size_t i = 0; i < facts_.db.entries.size(); ++i) {
      const Entry& entry = facts_.db.entries[i];
      if (!entry.IsContainer()) continue;
      for (const ListItem& child : entry.children.items) {
        auto to = nodes.find(child.text);
        // A child that is a property, or that is not defined here, has no children list of its own
        // and cannot be part of a cycle.
        if (to == nodes.end()) continue;
        // The edge's label is the index that the next line's link is about to take, so the two
        // lines have to stay in this order.
        graph[nodes.at(entry.id)].push_back({to->second, links.size()});
        links.push_back({i, &child});
      }
    }
    // A cycle arrives as edge labels in walking order, with the closing edge last. If A lists B
    // and B lists A, starting from A, the path reads 'A' -> 'B' -> 'A'. The error stands where B
    // lists A, and a note marks where A lists B.
    for (const std::vector<std::size_t>& cycle : FindCycles(graph)) {
      const Link& closing = links[cycle.back()];
      std::string path = Quoted(EntryAt(links[cycle.front()].parent).id);
      for (std::size_t label : cycle) path += " -> " + Quoted(links[label].item->text);
      Diagnostic& d =
          Add(Severity::Error, closing.item->at, "children-cycle",
              Quoted(EntryAt(closing.parent).id) + " lists " + Quoted(closing.item->text) +
                  (cycle.size() == 1 ? ", itself" : ", which encloses it") +
                  ": the children lists form a cycle " + path);
      for (std::size_t label : cycle) {
        // The closing edge already carries the error itself; only the other edges get a note.
        if (label == cycle.back()) continue;
        d.notes.push_back({facts_.path, links[label].item->at,
                           Quoted(EntryAt(links[label].parent).id) + " lists " +
                               Quoted(links[label].item->text) + " here"});
      }
    }
  }

  // These four are references, so the facts, settings, scan and report must outlive this object.
  const DatabaseFacts& facts_;
  const CheckSettings& settings_;
  const ScanResult& scan_;
  FileReport& report_;
  std::unordered_set<std::string> libraryIds_;
  std::unordered_set<std::string> declaredOptions_;
  std::unordered_set<std::string> notedOptions_;
  // Holds the words already judged, while targetUses_ counts the entries that name each word; the
  // two fill at different times and cannot stand in for each other.
  std::unordered_set<std::string> targetWords_;
  std::unordered_map<std::string, std::size_t> targetUses_;
  std::string askedFamily_;
  // Ids with white space, by the id without it; and each one's finding.
  std::unordered_map<std::string, std::vector<std::size_t>> spacedIds_;
  // Maps an entry's index to the index of its finding in the report.
  std::unordered_map<std::size_t, std::size_t> spaceFindings_;
  // Each list of hints is empty until the first misspelling that needs it, so a file without any
  // costs no setting up.
  std::optional<NameHints> idHints_, targetHints_, elementHints_, optionHints_;
  std::optional<Siblings> siblings_;
};

// The sets to build: the one the host gets for --isa, or one for every target word the file
// names (the generic set for GENERIC), or the set for ALL when it names none.
std::vector<TargetRequest> SetsToBuild(const DatabaseFacts& facts, const CheckSettings& settings,
                                    FileReport& report) {
  hyOptionsMap options;
  // An option given twice keeps its last value: a=1 followed by a=2 builds with a=2.
  for (const auto& option : settings.options) options[option.first] = option.second;
  // The manager builds the flash-programmer properties for the database of that name.
  const bool withFlash = facts.kind == FileKind::Database &&
                         fs::path(facts.path).filename() == "PropertiesDB.xml";
  const auto family = [&](const std::string& target) {
    // The target's word also serves as the label under which the report names the set. Each
    // request holds its own options, since the generic set needs different ones.
    return TargetRequest{target, target, options, true, withFlash};
  };
  std::vector<TargetRequest> requests;
  if (settings.isa) {
    // With --isa the targets named in the file do not matter: exactly one set is requested, for
    // the family that the name maps to.
    requests.push_back(family(Orvane::NormaliseIsaName(*settings.isa)));
    return requests;
  }
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  for (const Entry& entry : facts.db.entries) {
    for (const ListItem& target : entry.targets) {
      const std::string word = boost::algorithm::to_upper_copy(target.text);
      if (!word.empty() && seen.insert(word).second) words.push_back(word);
    }
  }
  // Guarantees at least one request. CheckDatabase takes the front of the list without asking
  // whether it is empty.
  if (words.empty()) words.push_back(Orvane::TargetAll);
  for (const std::string& word : words) {
    // Tested before a request is added, so a file with 65 words gets 64 sets and one note that
    // gives the number 65.
    if (requests.size() == kMostTargets) {
      report.Add(Severity::Note, facts.rootAt, "summary",
                 "the file names " + std::to_string(words.size()) + " targets; only the first " +
                     std::to_string(kMostTargets) + " are built");
      break;
    }
    if (word == Orvane::TargetGeneric) {
      // The generic set, as the manager makes it.
      requests.push_back({word, "generic", {{"realtimeEnabled", "true"}}, false, false});
    } else {
      requests.push_back(family(word));
    }
  }
  return requests;
}

}  // namespace

namespace {

// A set built as the host would get it, or the library's reason for refusing it.
struct Built {
  // A null set means that building failed, and refusal then holds the reason.
  Orvane::RefPtr<Orvane::Varelle> set;
  std::string refusal;
};

// Turns an exception from the library's constructor into a text, so that one refused target does
// not keep the others from being checked. Running out of memory is caught here too and does not
// reach the handler in RunCheck. It has to be caught first, because bad_alloc is itself a
// std::exception.
Built Build(const std::string& path, const TargetRequest& request,
            const Orvane::Installation& installation) {
  Built built;
  try {
    built.set = Orvane::RefPtr<Orvane::Varelle>::Adopt(
        new Orvane::Varelle("", request.target, request.options, request.includeGeneric, path,
                            request.withFlashProgrammer, installation));
  } catch (const std::bad_alloc&) {
    built.refusal = "out of memory while building the set";
  } catch (const std::exception& e) {
    built.refusal = e.what();
  }
  // One line, whatever the library's message holds.
  std::replace(built.refusal.begin(), built.refusal.end(), '\n', ' ');
  return built;
}

void ReportRefusal(const std::string& path, const TargetRequest& request, const std::string& refusal,
                   Position at, FileReport& report) {
  // The checker's own errors say why when it found them; else the library's message.
  if (report.HasErrors()) {
    // With an error already in the report the refusal is most likely its consequence, so it is
    // added as a summary and not as a further error.
    report.AddSummary(at, "target " + request.label + ": the library refuses the file: " + refusal);
    return;
  }
  Diagnostic* d = report.AddForTarget(request.label, Severity::Error, at, "build-refused",
                                      "the library refuses to build the set: " + refusal);
  // AddForTarget may return no diagnostic to extend, hence the null test before the note is
  // attached.
  if (d != nullptr && request.withFlashProgrammer) {
    d->notes.push_back({path, at, "with these options the set also reads flash files beside it"});
  }
}

}  // namespace

// The order of the steps matters. The scan must fill the database before the facts are drawn from
// it, the targets must be set before findings are added for one of them, and the first set must be
// built before it is known whether the schema scan is needed. A scan that breaks off ends the
// checks early.
void CheckDatabase(const std::string& path, FileKind kind, const CheckSettings& settings,
                   FileReport& report) {
  const Orvane::Installation installation = InstallationOf(path, settings);
  ScanSettings scanSettings{path, "", installation.schemasDirectory,
                            installation.databaseDirectory};
  scanSettings.namespaces = true;  // as the library reads a database
  // One pass for places and structure, without the schema: the library's own parse, when it
  // builds the first set, validates the file.
  Database db;
  DatabaseBuilder builder(db);
  const ScanResult scan = ScanFile(scanSettings, &builder);
  DatabaseFacts facts(path, kind, db, installation);
  if (scan.rootAt.line != 0) facts.rootAt = scan.rootAt;
  if (scan.Broken()) {
    ReportScanMessages(scan, false, report);
    // What was read is partial: findings about it would mislead.
    report.AddSummary(facts.rootAt, "nothing else checked: the file cannot be read to its end");
    return;
  }

  const std::vector<TargetRequest> requests = SetsToBuild(facts, settings, report);
  std::vector<std::string> labels;
  for (const TargetRequest& request : requests) labels.push_back(request.label);
  report.SetTargets(labels);
  Built first = Build(path, requests.front(), installation);
  // Only a file the library does not read needs the schema's messages with their places.
  ScanResult validated;
  // A file can be well formed and still break the schema. The first scan then finds nothing, the
  // library refuses the set, and only this second scan gives the messages with their places. A
  // file that builds without trouble is spared it.
  if (!first.set || scan.Refused()) {
    scanSettings.schemaName = "PropertiesDB";
    validated = ScanFile(scanSettings, nullptr);
  }
  const bool parserRefuses = validated.Refused() || scan.Refused();
  // The schema scan's messages are taken when it refused the file, otherwise those of the first
  // scan. The flag passed on the next line has to match that choice, because it decides whether an
  // error is called a schema error.
  const ScanResult& messages = validated.Refused() ? validated : scan;
  ReportScanMessages(messages, validated.Refused(), report);

  WrittenChecks written(facts, settings, messages, report);
  written.Run();
  if (parserRefuses) {
    // No set can be trusted to answer here, so the first parent to list a child is named as the
    // one that keeps it.
    written.Parents(nullptr);
    report.AddSummary(facts.rootAt,
                      "nothing built: the library refuses a file on any message of its parser");
    return;
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // The first set is already built and is used again; the others are built one at a time. A
    // refusal here, with a parser that had no complaint, comes from the library's own building
    // code.
    const Built built = i == 0 ? first : Build(path, requests[i], installation);
    if (!built.set) {
      ReportRefusal(path, requests[i], built.refusal, facts.rootAt, report);
      continue;
    }
    CheckBuiltSet(facts, requests[i], *built.set, report);
  }
  // The first set answers who keeps a child that two parents list.
  written.Parents(first.set ? &first.set->Tree() : nullptr);
}

}  // namespace VarelleCheck::Checker
