// The properties database reader.
#include "propertyset/DatabaseReader.h"

#include "propertyset/PropertyTree.h"
#include "propertyset/RuleEngine.h"
#include "propertyset/Varelle.h"

#include "base/BuildError.h"
#include "model/Model.h"
#include "persist/FlashProgrammer.h"
#include "xml/XMLLoader.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <xercesc/dom/DOM.hpp>

#include <exception>
#include <new>
#include <set>

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace Orvane {

const char* const TargetAll = "ALL";
const char* const TargetGeneric = "GENERIC";

namespace {

const char* const kVlx77NodeId = "VLX77PropertiesNode";

// Reading conventions of the grammar, with the entry's context for error messages.
class EntryReader {
public:
  EntryReader(const DOMElement* entry, const std::string& path)
      : entry_(entry), path_(path), id_(XMLLoader::GetAttribute(entry, "id")) {}

  const std::string& Id() const { return id_; }

  const DOMElement* Child(const char* name) const {
    return XMLLoader::FindChildElement(entry_, name, 0);
  }
  bool Has(const char* name) const { return Child(name) != nullptr; }

  // The text of the first child of that name; "" when it is missing.
  std::string Text(const char* name) const {
    const DOMElement* child = Child(name);
    return child != nullptr ? XMLLoader::GetNodeText(child) : std::string();
  }

  // The first child of that name read as a signed 64-bit number. A missing element or one
  // that does not hold a number fails the construction with a message naming the place.
  std::int64_t Number(const char* name) const {
    const DOMElement* child = Child(name);
    if (child != nullptr) {
      try {
        return static_cast<std::int64_t>(XMLLoader::GetNodeNumber(child));
      } catch (const std::exception&) {
        // reported below
      }
    }
    throw BuildError(std::string("Varelle::ParsePropertiesDB() error in ") + path_ +
                     ": entry \"" + id_ + "\": element <" + name + "> " +
                     (child != nullptr
                          ? "does not hold a number: \"" + XMLLoader::GetNodeText(child) + "\""
                          : std::string("is missing")));
  }

  // The texts of the list elements of the first child of that name.
  std::vector<std::string> List(const char* name) const {
    std::vector<std::string> texts;
    for (const DOMElement* item = FirstItem(Child(name)); item != nullptr;
         item = XMLLoader::GetNextSiblingElement(item)) {
      texts.push_back(XMLLoader::GetNodeText(item));
    }
    return texts;
  }

  // List elements: the element children, in document order (none for a missing list).
  static const DOMElement* FirstItem(const DOMNode* list) {
    return list != nullptr ? XMLLoader::GetFirstChildElement(list) : nullptr;
  }
private:
  const DOMElement* entry_;
  const std::string& path_;
  std::string id_;
};

// What every property entry hands its object, read once.
struct EntryFields {
  const EntryReader& reader;
  std::string name;
  std::string parentId;
  PRUint32 flags;
  bool noDefault;
  PropertyOwner* owner;

  const std::string& Id() const { return reader.Id(); }
  // The default: not read with noDefault, which gives "" or 0.
  std::string DefaultText() const { return noDefault ? std::string() : reader.Text("defaultValue"); }
  std::int64_t DefaultNumber() const { return noDefault ? 0 : reader.Number("defaultValue"); }
};

// Numeric properties use the low 32 bits of a number.
PRInt32 Low32(std::int64_t number) { return static_cast<PRInt32>(static_cast<std::uint32_t>(number)); }

// The object each value type builds, and whether it is a value property.
struct ValueTypeEntry {
  const char* word;
  RefPtr<Property> (*build)(const EntryFields&);
  bool valueProperty;
};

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
       // Bounded when lower is present; then both bounds are read.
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
       const bool resetOnDisable = e.reader.Text("valueOnDisabled") != "currentValue";
       return MakeRef<BooleanProperty>(e.Id(), e.name, e.parentId, e.DefaultNumber() != 0 ? 1 : 0,
                                       resetOnDisable, e.flags, e.owner);
     },
     true},
    {"Text",
     [](const EntryFields& e) -> RefPtr<Property> {
       return MakeRef<TextProperty>(e.Id(), e.name, e.parentId, e.flags, e.owner);
     },
     false},
    {"Button",
     [](const EntryFields& e) -> RefPtr<Property> {
       return MakeRef<Button>(e.Id(), e.name, e.parentId, e.reader.Text("action"), e.flags, e.owner);
     },
     false},
};

}  // namespace

void DatabaseReader::Read(const std::string& path) {
  XMLLoader loader(context.installation.schemasDirectory, context.installation.databaseDirectory);
  std::string errorText;
  bool parsed = false;
  try {
    parsed = loader.Parse(path, true, "PropertiesDB", errorText);
  } catch (const std::bad_alloc&) {
    throw;  // not the file's fault: reported as what it is
  } catch (const std::exception&) {
    errorText = "Varelle::ParsePropertiesDB() error parsing: " + path;
  } catch (...) {
    errorText = "Varelle::ParsePropertiesDB() unknown error parsing: " + path;
  }
  // Warnings alone refuse the file too: the decision rests on the text.
  if (!errorText.empty()) throw BuildError(errorText);
  const xercesc::DOMDocument* document = loader.GetDocument();
  const DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
  if (!parsed || root == nullptr) {
    throw BuildError("Varelle::ParsePropertiesDB() error parsing: " + path + " (no document)");
  }

  for (const DOMElement* entry = EntryReader::FirstItem(root); entry != nullptr;
       entry = XMLLoader::GetNextSiblingElement(entry)) {
    const std::string kind = XMLLoader::GetNodeName(entry);
    if (kind == "node" || kind == "group") {
      ReadStructureEntry(entry, kind == "node", path);
    } else if (kind == "property") {
      ReadPropertyEntry(entry, path);
    }
  }
}

void DatabaseReader::ReadStructureEntry(const DOMElement* entry, bool isNode,
                                        const std::string& path) {
  EntryReader reader(entry, path);
  const std::string& id = reader.Id();
  if (context.target == "ARVENQ" && id == kVlx77NodeId) {
    auto it = context.options.find("interface");
    if (it == context.options.end() || it->second != "VLX77") return;
  }
  const std::string displayName = reader.Text("name");
  const std::string parentId = tree.ParentOf(id);

  std::vector<std::string> childIds = reader.List("children");
  if (id == kFlashProgrammerNodeId) {
    childIds.insert(childIds.end(), std::begin(kFlashSettingIds), std::end(kFlashSettingIds));
  }
  tree.NameChildren(id, childIds);  // first parent wins

  const PRUint32 flags = kFlagVisible | (reader.Has("enableIf") ? PRUint32{kFlagDisabled} : 0u);
  RecordConditions(entry, id);

  RefPtr<Property> object;
  if (isNode) {
    RefPtr<Node> node = MakeRef<Node>(id, displayName, parentId, childIds, flags, context.owner);
    if (parentId.empty()) tree.AddRootNode(node);
    object = std::move(node);
  } else {
    object = MakeRef<Group>(id, displayName, parentId, childIds, flags, context.owner);
  }
  tree.Add(object, false);
}

void DatabaseReader::ReadPropertyEntry(const DOMElement* entry, const std::string& path) {
  // Target filter: the set's target among the entry's targets, letter case ignored.
  std::set<std::string> targets;
  for (int i = 0;; ++i) {
    const DOMElement* t = XMLLoader::FindChildElement(entry, "target", i);
    if (t == nullptr) break;
    targets.insert(boost::algorithm::to_upper_copy(XMLLoader::GetNodeText(t)));
  }
  const std::string wanted = boost::algorithm::to_upper_copy(context.target);
  const bool taken = targets.count(wanted) != 0 || wanted == TargetAll ||
                     (context.includeGeneric && targets.count(TargetGeneric) != 0);
  if (!taken) return;

  EntryReader reader(entry, path);
  const std::string& id = reader.Id();
  const std::string displayName = reader.Text("name");
  const std::string parentId = tree.ParentOf(id);
  const std::string type = reader.Text("valueType");

  PRUint32 flags = reader.Has("enableIf") ? PRUint32{kFlagDisabled} : 0u;
  RecordConditions(entry, id);
  if (reader.Has("readOnly")) flags |= kFlagReadOnly;
  if (!reader.Has("hidden")) flags |= kFlagVisible;
  const bool noDefault = reader.Has("noDefault");
  if (noDefault) flags |= kFlagNoDefault;

  const EntryFields fields{reader, displayName, parentId, flags, noDefault, context.owner};
  for (const ValueTypeEntry& kind : kValueTypes) {
    if (type == kind.word) {
      tree.Add(kind.build(fields), kind.valueProperty);
      break;
    }
  }
  // Any other type builds nothing; its conditions stay recorded.
}

void DatabaseReader::RecordConditions(const DOMElement* entry, const std::string& id) {
  // Every uniqueDefault first, then the first enableIf, then the first disableIf.
  for (int i = 0;; ++i) {
    const DOMElement* unique = XMLLoader::FindChildElement(entry, "uniqueDefault", i);
    if (unique == nullptr) break;
    const std::string value = XMLLoader::GetAttribute(unique, "value");
    for (const DOMElement* c = EntryReader::FirstItem(unique); c != nullptr;
         c = XMLLoader::GetNextSiblingElement(c)) {
      rules.AddOptionRule(OptionRule{XMLLoader::GetNodeName(c), XMLLoader::GetNodeText(c), id,
                                       kUniqueDefault, value});
    }
  }
  for (const bool disables : {false, true}) {
    const DOMElement* list =
        XMLLoader::FindChildElement(entry, disables ? "disableIf" : "enableIf", 0);
    for (const DOMElement* c = EntryReader::FirstItem(list); c != nullptr;
         c = XMLLoader::GetNextSiblingElement(c)) {
      const std::string tag = XMLLoader::GetNodeName(c);
      if (tag == "property") {
        rules.AddPropertyRule(PropertyRule{XMLLoader::GetAttribute(c, "id"), XMLLoader::GetNodeText(c),
                                     id, disables, true});
      } else {
        rules.AddOptionRule(OptionRule{tag, XMLLoader::GetNodeText(c), id,
                                         disables ? kDisableIf : kEnableIf, std::string()});
      }
    }
  }
}


void Varelle::ParsePropertiesDB(const std::string& path) {
  // The reader is a temporary that works directly on this object's tree and rules, so nothing has
  // to be copied back. The braces fill the context by position, so their order must follow its
  // declaration; the last one, this, becomes the owner of the objects built.
  DatabaseReader(tree, rules, {target, options, includeGeneric, installation, this}).Read(path);
}

}  // namespace Orvane
