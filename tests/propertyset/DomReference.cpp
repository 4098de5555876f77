/*
 * Loads a property database from XML and derives two separate results from the same DOM: flat
 * records and a live property tree with its rules. Parse comes first; it keeps the loader, the
 * path and any error text together in a ParsedDatabase, which the other two entry points only
 * read. ReadRecords copies node, group and property entries into shared arrays addressed by spans,
 * whatever their target. Build filters by target and options, and fills the caller's TreeOwner in
 * document order through Walk. Elements are handled as borrowed pointers into the loader's
 * document, so the ParsedDatabase must stay alive while either of them runs.
 */
#include "DomReference.h"

#include "base/BuildError.h"
#include "model/Model.h"
#include "persist/FlashSettings.h"
#include "propertyset/Varelle.h"
#include "support/XmlNodeName.h"
#include "xml/XMLNodes.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <xercesc/dom/DOM.hpp>

#include <exception>
#include <new>
#include <set>

namespace DomReference {

using namespace Orvane;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

const char* const kVlx77NodeId = "VLX77PropertiesNode";

// Dereferences the loader unchecked, so the database must have been through Parse, which sets it
// before anything can fail. A null result is acceptable to ElementChildren.
const DOMElement* RootOf(const ParsedDatabase& database) {
  const xercesc::DOMDocument* document = database.loader->GetDocument();
  return document != nullptr ? document->getDocumentElement() : nullptr;
}

// ---- The records, from the document ----

std::vector<const DOMElement*> ElementChildren(const DOMNode* parent) {
  std::vector<const DOMElement*> children;
  // Accepting null lets callers pass the result of a child lookup straight in, so an absent
  // optional element reads as an empty list.
  if (parent == nullptr) return children;
  for (const DOMElement* c = XMLNodes::GetFirstChildElement(parent); c != nullptr;
       c = XMLNodes::GetNextSiblingElement(c)) {
    children.push_back(c);
  }
  return children;
}

// Probes index 0, 1, 2 and so on until a lookup fails: two <target> children take three lookups
// and give two elements. Unlike Child, this keeps repeated elements.
std::vector<const DOMElement*> Named(const DOMElement* entry, const char* name) {
  std::vector<const DOMElement*> all;
  for (int i = 0;; ++i) {
    const DOMElement* e = XMLNodes::FindChildElement(entry, name, i);
    if (e == nullptr) return all;
    all.push_back(e);
  }
}

// The range is half-open: begin is an array's size before appending and end its size afterwards.
// Three items appended to an array of four give 4 to 7, and equal ends mean nothing was added.
Span SpanFrom(std::size_t begin, std::size_t end) {
  return Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

// Appends one list's conditions to the shared array and returns their range. The range is
// contiguous because nothing else adds conditions during the loop. A null list yields an empty
// range at the current end.
Span Conditions(const DOMElement* list, bool readIds, EntryRecords& records) {
  const std::size_t begin = records.conditions.size();
  for (const DOMElement* c : ElementChildren(list)) {
    ConditionRecord condition;
    condition.tag = records.Add(TestSupport::NodeName(c));
    condition.text = records.Add(XMLNodes::GetNodeText(c));
    // Only <property> conditions refer to another entry by id. Callers turn this off for
    // uniqueDefault lists, where the id then keeps its initial value.
    if (readIds && TestSupport::NodeName(c) == "property") {
      condition.id = records.Add(XMLNodes::GetAttribute(c, "id"));
    }
    records.conditions.push_back(condition);
  }
  return SpanFrom(begin, records.conditions.size());
}

// ---- The old reader's walk ----

// Reading conventions of the grammar, with the entry's context for error messages.
class EntryReader {
public:
  // The path is held by reference and the element by pointer, so both must outlive the reader; the
  // id is its own copy.
  EntryReader(const DOMElement* entry, const std::string& path)
      : entry_(entry), path_(path), id_(XMLNodes::GetAttribute(entry, "id")) {}

  const std::string& Id() const { return id_; }

  // Looks at the first match only, so later duplicates of a single-valued element are ignored.
  const DOMElement* Child(const char* name) const {
    return XMLNodes::FindChildElement(entry_, name, 0);
  }
  bool Has(const char* name) const { return Child(name) != nullptr; }

  // A missing element and an empty one both give an empty string; use Has where the difference
  // matters.
  std::string Text(const char* name) const {
    const DOMElement* child = Child(name);
    return child != nullptr ? XMLNodes::GetNodeText(child) : std::string();
  }

  // Unlike Text, this insists on a value: an absent element or unreadable number throws
  // BuildError, which ends the whole walk and becomes Build's return value.
  std::int64_t Number(const char* name) const {
    const DOMElement* child = Child(name);
    if (child != nullptr) {
      if (const auto number = XMLNodes::ReadNumber(XMLNodes::GetNodeText(child))) {
        return static_cast<std::int64_t>(*number);
      }
    }
    throw BuildError(std::string("Varelle::ParsePropertiesDB() error in ") + path_ +
                     ": entry \"" + id_ + "\": element <" + name + "> " +
                     (child != nullptr
                          ? "does not hold a number: \"" + XMLNodes::GetNodeText(child) + "\""
                          : std::string("is missing")));
  }

  // Collects the text of each child element whatever its tag, in document order. A missing list
  // gives an empty vector.
  std::vector<std::string> List(const char* name) const {
    std::vector<std::string> texts;
    for (const DOMElement* item : ElementChildren(Child(name))) {
      texts.push_back(XMLNodes::GetNodeText(item));
    }
    return texts;
  }

private:
  const DOMElement* entry_;
  const std::string& path_;
  std::string id_;
};

// Bundles what the builders need so that they can share one function signature. It refers to the
// reader rather than copying it, so it is valid only while PropertyEntry's local reader exists.
struct EntryFields {
  const EntryReader& reader;
  std::string name;
  std::string parentId;
  PRUint32 flags;
  bool noDefault;
  PropertyOwner* owner;

  const std::string& Id() const { return reader.Id(); }
  // With noDefault set, defaultValue is not read at all. Otherwise a missing one gives an empty
  // text here, but makes DefaultNumber throw.
  std::string DefaultText() const { return noDefault ? std::string() : reader.Text("defaultValue"); }
  std::int64_t DefaultNumber() const { return noDefault ? 0 : reader.Number("defaultValue"); }
};

// Keeps the low 32 bits and reinterprets them as signed, so larger numbers wrap instead of being
// rejected: 4294967295 becomes -1 and 4294967296 becomes 0.
PRInt32 Low32(std::int64_t number) { return static_cast<PRInt32>(static_cast<std::uint32_t>(number)); }

// Ties a valueType word to the function that builds its property. The valueProperty flag is handed
// on to the tree when the object is added.
struct ValueTypeEntry {
  const char* word;
  RefPtr<Property> (*build)(const EntryFields&);
  bool valueProperty;
};

// Words are matched exactly, including case. The lambdas capture nothing, which is what allows
// them to be stored as plain function pointers.
const ValueTypeEntry kValueTypes[] = {
    {"String",
     [](const EntryFields& e) -> RefPtr<Property> {
       return MakeRef<StringProperty>(e.Id(), e.name, e.parentId, e.DefaultText(), e.flags, e.owner);
     },
     true},
    {"StringList",
     [](const EntryFields& e) -> RefPtr<Property> {
       return MakeRef<StringListProperty>(e.Id(), e.name, e.parentId, e.DefaultText(),
                                          e.reader.List("values"), e.flags, e.owner);
     },
     true},
    {"ChoiceList",
     [](const EntryFields& e) -> RefPtr<Property> {
       return MakeRef<ChoiceListProperty>(e.Id(), e.name, e.parentId, e.DefaultText(),
                                          e.reader.List("values"), e.flags, e.owner);
     },
     true},
    {"Numeric",
     [](const EntryFields& e) -> RefPtr<Property> {
       const PRInt32 value = Low32(e.DefaultNumber());
       // The presence of <lower> alone selects the bounded form. Once it is there, <upper> is
       // required too, and its absence throws.
       if (!e.reader.Has("lower")) {
         return MakeRef<NumericProperty>(e.Id(), e.name, e.parentId, value, e.flags, e.owner);
       }
       const PRInt32 lower = Low32(e.reader.Number("lower"));
       const PRInt32 upper = Low32(e.reader.Number("upper"));
       return MakeRef<NumericProperty>(e.Id(), e.name, e.parentId, value, lower, upper, e.flags,
                                       e.owner);
     },
     true},
    {"Boolean",
     [](const EntryFields& e) -> RefPtr<Property> {
       // Any text other than "currentValue" counts as a reset, including a missing element.
       const bool resetOnDisable = e.reader.Text("valueOnDisabled") != "currentValue";
       // Every nonzero default collapses to 1, so 5 is stored as 1.
       return MakeRef<BooleanProperty>(e.Id(), e.name, e.parentId, e.DefaultNumber() != 0 ? 1 : 0,
                                       resetOnDisable, e.flags, e.owner);
     },
     true},
    {"Text",
     [](const EntryFields& e) -> RefPtr<Property> {
       // Does not ask for a default, so a Text entry without defaultValue cannot fail here.
       return MakeRef<TextProperty>(e.Id(), e.name, e.parentId, e.flags, e.owner);
     },
     false},
    {"Button",
     [](const EntryFields& e) -> RefPtr<Property> {
       return MakeRef<Button>(e.Id(), e.name, e.parentId, e.reader.Text("action"), e.flags, e.owner);
     },
     false},
};

// One pass over the entries that writes into the tree and rules of the given owner. It holds
// references to its inputs, so it must not outlive them; Build uses it as a temporary within a
// single statement.
class Walk {
public:
  // Inside the initialisers the names mean the parameters, so tree and rules can be bound from
  // owner even though the member owner is declared after them.
  Walk(TreeOwner& owner, const std::string& target, const hyOptionsMap& options,
       bool includeGeneric, const std::string& path)
      : tree(owner.tree), rules(owner.rules), owner(owner), target(target), options(options),
        includeGeneric(includeGeneric), path(path) {}

  // Entries are handled strictly in document order, and elements with other tags are skipped
  // silently.
  void Entries(const DOMElement* root) {
    for (const DOMElement* entry : ElementChildren(root)) {
      const std::string kind = TestSupport::NodeName(entry);
      if (kind == "node" || kind == "group") {
        StructureEntry(entry, kind == "node");
      } else if (kind == "property") {
        PropertyEntry(entry);
      }
    }
  }

private:
  void StructureEntry(const DOMElement* entry, bool isNode) {
    EntryReader reader(entry, path);
    const std::string& id = reader.Id();
    // For this target the node exists only when the "interface" option is present and equals
    // "VLX77". Returning here, before any call that changes the tree or rules, leaves no child
    // links or conditions behind.
    if (target == "ARVENQ" && id == kVlx77NodeId) {
      auto it = options.find("interface");
      if (it == options.end() || it->second != "VLX77") return;
    }
    const std::string displayName = reader.Text("name");
    // The entry does not state its parent; the tree is asked for it. Entries name only their
    // children, which are passed to NameChildren below.
    const std::string parentId(tree.ParentOf(id));
    std::vector<std::string> childIds = reader.List("children");
    // These ids are added after the document's own children and before NameChildren, so the tree
    // and the node object receive the same list.
    if (id == kFlashProgrammerNodeId) {
      childIds.insert(childIds.end(), std::begin(kFlashSettingIds), std::end(kFlashSettingIds));
    }
    tree.NameChildren(id, childIds);
    // An entry with enableIf starts disabled; disableIf alone does not change the starting state.
    // Structure entries are visible from the start, with no check for <hidden>.
    const PRUint32 flags = kFlagVisible | (reader.Has("enableIf") ? PRUint32{kFlagDisabled} : 0u);
    RecordConditions(entry, id);
    RefPtr<Property> object;
    if (isNode) {
      RefPtr<Orvane::Node> node =
          MakeRef<Orvane::Node>(id, displayName, parentId, childIds, flags, &owner);
      // Only a node without a parent becomes a root; a parentless group does not. This must
      // precede the move below, which gives up the local reference.
      if (parentId.empty()) tree.AddRootNode(node);
      object = std::move(node);
    } else {
      object = MakeRef<Orvane::Group>(id, displayName, parentId, childIds, flags, &owner);
    }
    tree.Add(object, false);
  }

  void PropertyEntry(const DOMElement* entry) {
    // Upper-casing both sides makes target matching ignore case, and the set folds repeated names
    // together.
    std::set<std::string> targets;
    for (const DOMElement* t : Named(entry, "target")) {
      targets.insert(boost::algorithm::to_upper_copy(XMLNodes::GetNodeText(t)));
    }
    const std::string wanted = boost::algorithm::to_upper_copy(target);
    // An entry is taken if it names the wanted target, if everything is wanted, or if generic
    // entries are included and it is marked generic. One without any <target> is therefore taken
    // only when everything is wanted.
    const bool taken = targets.count(wanted) != 0 || wanted == TargetAll ||
                       (includeGeneric && targets.count(TargetGeneric) != 0);
    if (!taken) return;

    EntryReader reader(entry, path);
    const std::string& id = reader.Id();
    const std::string displayName = reader.Text("name");
    const std::string parentId(tree.ParentOf(id));
    const std::string type = reader.Text("valueType");
    PRUint32 flags = reader.Has("enableIf") ? PRUint32{kFlagDisabled} : 0u;
    // Conditions are recorded before the value type is looked up, so they are registered even when
    // no table row matches and no property is added.
    RecordConditions(entry, id);
    if (reader.Has("readOnly")) flags |= kFlagReadOnly;
    if (!reader.Has("hidden")) flags |= kFlagVisible;
    // Sets the flag and also stops the builders from reading defaultValue, so a Numeric entry
    // marked this way may omit it and gets 0.
    const bool noDefault = reader.Has("noDefault");
    if (noDefault) flags |= kFlagNoDefault;
    const EntryFields fields{reader, displayName, parentId, flags, noDefault, &owner};
    for (const ValueTypeEntry& kind : kValueTypes) {
      if (type == kind.word) {
        tree.Add(kind.build(fields), kind.valueProperty);
        break;
      }
    }
  }

  // Turns an entry's conditions into rules aimed at its id: unique defaults first, then enableIf,
  // then disableIf. Inside uniqueDefault every child becomes an option rule carrying the default's
  // value, even one tagged <property>.
  void RecordConditions(const DOMElement* entry, const std::string& id) {
    for (const DOMElement* unique : Named(entry, "uniqueDefault")) {
      const std::string value = XMLNodes::GetAttribute(unique, "value");
      for (const DOMElement* c : ElementChildren(unique)) {
        rules.AddOptionRule(OptionRule{TestSupport::NodeName(c), XMLNodes::GetNodeText(c), id,
                                       kUniqueDefault, value});
      }
    }
    for (const bool disables : {false, true}) {
      const DOMElement* list =
          XMLNodes::FindChildElement(entry, disables ? "disableIf" : "enableIf", 0);
      for (const DOMElement* c : ElementChildren(list)) {
        const std::string tag = TestSupport::NodeName(c);
        // A <property> condition tests another entry by id. For any other tag, the tag itself
        // names the option: <interface>VLX77</interface> under enableIf gives an option rule on
        // "interface" with the text "VLX77", kind kEnableIf and an empty value.
        if (tag == "property") {
          rules.AddPropertyRule(PropertyRule{XMLNodes::GetAttribute(c, "id"),
                                             XMLNodes::GetNodeText(c), id, disables, true});
        } else {
          rules.AddOptionRule(OptionRule{tag, XMLNodes::GetNodeText(c), id,
                                         disables ? kDisableIf : kEnableIf, std::string()});
        }
      }
    }
  }

  PropertyTree& tree;
  RuleEngine& rules;
  TreeOwner& owner;
  const std::string& target;
  const hyOptionsMap& options;
  bool includeGeneric;
  const std::string& path;
};

}  // namespace

// Reports load failures through database.error instead of throwing, so callers must look there.
// Running out of memory is the exception and is passed on.
ParsedDatabase Parse(const std::string& path, const Installation& installation) {
  ParsedDatabase database;
  database.path = path;
  database.loader =
      std::make_unique<XMLLoader>(installation.schemasDirectory, installation.databaseDirectory);
  std::string errorText;
  bool parsed = false;
  try {
    parsed = database.loader->Parse(path, true, "PropertiesDB", errorText);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    errorText = "Varelle::ParsePropertiesDB() error parsing: " + path;
  } catch (...) {
    errorText = "Varelle::ParsePropertiesDB() unknown error parsing: " + path;
  }
  // Fills in a message only if none exists yet, covering a load that returned false silently or
  // left no root element. An empty error therefore guarantees that there is a root to walk.
  if (errorText.empty() && (!parsed || RootOf(database) == nullptr)) {
    errorText = "Varelle::ParsePropertiesDB() error parsing: " + path + " (no document)";
  }
  database.error = errorText;
  return database;
}

// Appends to whatever records already holds, so spans count from the arrays' current sizes. It
// does not consult database.error; without a root it adds nothing.
void ReadRecords(const ParsedDatabase& database, EntryRecords& records) {
  for (const DOMElement* entry : ElementChildren(RootOf(database))) {
    const std::string kind = TestSupport::NodeName(entry);
    EntryRecord record;
    if (kind == "node") {
      record.kind = EntryKind::kNode;
    } else if (kind == "group") {
      record.kind = EntryKind::kGroup;
    } else if (kind == "property") {
      record.kind = EntryKind::kProperty;
    } else {
      // Skips before anything is appended, so unknown elements leave no trace in the shared
      // arrays.
      continue;
    }
    record.id = records.Add(XMLNodes::GetAttribute(entry, "id"));
    // Relies on the enumeration listing the fields with text first: those below kEntryTextFields
    // store their text, while the rest record only that they are present.
    for (std::size_t f = 0; f < kEntryFields; ++f) {
      const EntryField field = static_cast<EntryField>(f);
      const DOMElement* child = XMLNodes::FindChildElement(entry, EntryFieldName(field), 0);
      if (child == nullptr) continue;
      // The mark keeps an empty element distinguishable from an absent one, which the text alone
      // could not do.
      record.Mark(field);
      if (f < kEntryTextFields) record.texts[f] = records.Add(XMLNodes::GetNodeText(child));
    }
    const std::size_t targets = records.targets.size();
    for (const DOMElement* t : Named(entry, "target")) {
      records.targets.push_back(records.Add(XMLNodes::GetNodeText(t)));
    }
    record.targets = SpanFrom(targets, records.targets.size());
    const std::size_t items = records.items.size();
    // Both kinds of list share one items array, so the record's kind tells whether its items are
    // values or child ids.
    const char* list = record.kind == EntryKind::kProperty ? "values" : "children";
    for (const DOMElement* item : ElementChildren(XMLNodes::FindChildElement(entry, list, 0))) {
      records.items.push_back(records.Add(XMLNodes::GetNodeText(item)));
    }
    record.items = SpanFrom(items, records.items.size());
    const std::size_t uniques = records.uniqueDefaults.size();
    for (const DOMElement* unique : Named(entry, "uniqueDefault")) {
      UniqueDefaultRecord u;
      u.value = records.Add(XMLNodes::GetAttribute(unique, "value"));
      // Each unique default gets its own condition range. These are appended before the enableIf
      // and disableIf ranges, so the ranges of one entry follow each other without overlapping.
      u.conditions = Conditions(unique, false, records);
      records.uniqueDefaults.push_back(u);
    }
    record.uniqueDefaults = SpanFrom(uniques, records.uniqueDefaults.size());
    record.enableIf = Conditions(XMLNodes::FindChildElement(entry, "enableIf", 0), true, records);
    record.disableIf = Conditions(XMLNodes::FindChildElement(entry, "disableIf", 0), true, records);
    records.entries.push_back(record);
  }
}

// Returns an empty string on success and the error text otherwise. A load error is returned before
// the owner is touched.
std::string Build(const ParsedDatabase& database, TreeOwner& owner, const std::string& target,
                  const hyOptionsMap& options, bool includeGeneric) {
  if (!database.error.empty()) return database.error;
  try {
    Walk(owner, target, options, includeGeneric, database.path).Entries(RootOf(database));
  } catch (const BuildError& refused) {
    // Nothing is rolled back: entries and rules added before the refused one remain in the owner.
    // Exceptions of other types pass through to the caller.
    return refused.what();
  }
  return std::string();
}

}  // namespace DomReference
