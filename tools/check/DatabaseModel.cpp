#include "DatabaseModel.h"

#include <algorithm>

namespace VarelleCheck::Checker {

const char* const kValueTypeWords[7] = {"String",  "StringList", "ChoiceList", "Numeric",
                                        "Boolean", "Text",       "Button"};

bool IsValueTypeWord(const std::string& text) {
  return std::any_of(std::begin(kValueTypeWords), std::end(kValueTypeWords),
                     [&](const char* word) { return text == word; });
}

bool IsValueKindWord(const std::string& text) {
  return IsValueTypeWord(text) && text != "Text" && text != "Button";
}

namespace {

// What an element directly inside an entry is to the reader.
enum class Role { Text, Marker, List, Target, UniqueDefault, Unknown };

// Text and Marker rows set field, List rows set list, and Start dereferences these member pointers
// unchecked. Target and UniqueDefault rows set neither, so Start has to handle those roles in
// cases of their own.
struct ChildElement {
  const char* name;
  Role role;
  bool property;   // read on a property
  bool container;  // read on a node or group
  Field Entry::*field;
  List Entry::*list;
};

const ChildElement kChildren[] = {
    {"name", Role::Text, true, true, &Entry::name, nullptr},
    {"enableIf", Role::List, true, true, nullptr, &Entry::enableIf},
    {"disableIf", Role::List, true, true, nullptr, &Entry::disableIf},
    {"uniqueDefault", Role::UniqueDefault, true, true, nullptr, nullptr},
    {"children", Role::List, false, true, nullptr, &Entry::children},
    {"target", Role::Target, true, false, nullptr, nullptr},
    {"valueType", Role::Text, true, false, &Entry::valueType, nullptr},
    {"defaultValue", Role::Text, true, false, &Entry::defaultValue, nullptr},
    {"lower", Role::Text, true, false, &Entry::lower, nullptr},
    {"upper", Role::Text, true, false, &Entry::upper, nullptr},
    {"valueOnDisabled", Role::Text, true, false, &Entry::valueOnDisabled, nullptr},
    {"action", Role::Text, true, false, &Entry::action, nullptr},
    {"values", Role::List, true, false, nullptr, &Entry::values},
    {"readOnly", Role::Marker, true, false, &Entry::readOnly, nullptr},
    {"hidden", Role::Marker, true, false, &Entry::hidden, nullptr},
    {"noDefault", Role::Marker, true, false, &Entry::noDefault, nullptr},
};

const ChildElement* FindChild(const std::string& name) {
  for (const ChildElement& child : kChildren) {
    if (name == child.name) return &child;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& EntryElementNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const ChildElement& child : kChildren) all.push_back(child.name);
    return all;
  }();
  return names;
}

bool ReadsElement(EntryKind kind, const std::string& name) {
  const ChildElement* child = FindChild(name);
  return child != nullptr && (kind == EntryKind::Property ? child->property : child->container);
}

void DatabaseBuilder::Unread(const std::string& element, const Attributes& attributes,
                             Position at, std::initializer_list<const char*> known) {
  for (std::size_t i = 0; i < attributes.Count(); ++i) {
    const std::string name = attributes.NameAt(i);
    if (name == "xmlns" || name.find(':') != std::string::npos) continue;
    if (std::any_of(known.begin(), known.end(), [&](const char* k) { return name == k; })) {
      continue;
    }
    db_.unknownAttributes.push_back(
        {name, attributes.Get(name.c_str()).value_or(""), element, at,
         entry_ != nullptr ? static_cast<std::size_t>(entry_ - db_.entries.data()) : kNoEntry});
  }
}

void DatabaseBuilder::Start(const std::string& name, const Attributes& attributes, Position at,
                            std::size_t depth) {
  if (depth == 1) {
    Unread(name, attributes, at, {});
    return;
  }
  if (depth == 2) {
    entry_ = nullptr;
    EntryKind kind;
    if (name == "node") {
      kind = EntryKind::Node;
    } else if (name == "group") {
      kind = EntryKind::Group;
    } else if (name == "property") {
      kind = EntryKind::Property;
    } else {
      db_.unknownTopLevel.push_back({name, at, ""});
      return;
    }
    db_.entries.emplace_back();
    entry_ = &db_.entries.back();
    entry_->kind = kind;
    entry_->at = at;
    if (auto id = attributes.Get("id")) {
      entry_->hasId = true;
      entry_->id = *id;
    }
    db_.byId[entry_->id].push_back(db_.entries.size() - 1);
    Unread(name, attributes, at, {"id"});
    return;
  }
  if (entry_ == nullptr) return;
  if (depth == 3) {
    field_ = nullptr;
    items_ = nullptr;
    target_ = nullptr;
    const ChildElement* child = FindChild(name);
    if (child == nullptr) {
      entry_->unknown.push_back({name, at, ""});
      return;
    }
    const bool isProperty = entry_->kind == EntryKind::Property;
    if (!(isProperty ? child->property : child->container)) {
      entry_->ignored.push_back(
          {name, at,
           isProperty ? "a property has no <children>: it is read on nodes and groups only"
                      : "a " + std::string(entry_->kind == EntryKind::Node ? "node" : "group") +
                            " reads no <" + name + ">: it is read on properties only"});
      return;
    }
    readsIds_ = false;
    switch (child->role) {
      case Role::Target:
        Unread(name, attributes, at, {});
        entry_->targets.push_back({name, "", at, false, ""});
        target_ = &entry_->targets.back();
        return;
      case Role::UniqueDefault: {
        entry_->uniqueDefaults.emplace_back();
        UniqueDefault& unique = entry_->uniqueDefaults.back();
        unique.at = at;
        Unread(name, attributes, at, {"value"});
        readsIds_ = true;  // a condition on a property here is a finding of its own
        if (auto value = attributes.Get("value")) {
          unique.hasValue = true;
          unique.value = *value;
        }
        items_ = &unique.conditions;
        return;
      }
      case Role::List: {
        List& list = entry_->*(child->list);
        if (list.present) break;
        list.present = true;
        list.at = at;
        items_ = &list.items;
        readsIds_ = child->list == &Entry::enableIf || child->list == &Entry::disableIf;
        Unread(name, attributes, at, {});
        return;
      }
      default: {
        Field& field = entry_->*(child->field);
        if (field.present) break;
        field.present = true;
        field.at = at;
        field_ = &field;
        Unread(name, attributes, at, {});
        return;
      }
    }
    entry_->ignored.push_back({name, at, "only the first <" + name + "> of an entry is read"});
    return;
  }
  if (depth == 4 && items_ != nullptr) {
    // Only a condition on a property's value reads an attribute: its id.
    if (readsIds_ && name == "property") {
      Unread(name, attributes, at, {"id"});
    } else {
      Unread(name, attributes, at, {});
    }
    items_->push_back({name, "", at, false, ""});
    if (auto id = attributes.Get("id")) {
      items_->back().hasId = true;
      items_->back().id = *id;
    }
  }
}

void DatabaseBuilder::End(std::size_t depth, const std::string& text, bool content,
                          Position end) {
  if (entry_ == nullptr) return;
  // Items are pushed at their start, so the last one is the item that ends here.
  if (depth == 4 && items_ != nullptr && !items_->empty()) {
    items_->back().text = text;
  } else if (depth == 3) {
    if (field_ != nullptr) {
      field_->text = text;
      field_->content = content;
      field_->end = end;
    }
    if (target_ != nullptr) target_->text = text;
    field_ = nullptr;
    items_ = nullptr;
    target_ = nullptr;
  } else if (depth == 2) {
    entry_ = nullptr;
  }
}

// Does not look at entry_, so references inside an unrecognised root child are recorded too.
void DatabaseBuilder::EntityReference(const std::string& name, Position at, std::size_t depth) {
  // Deeper than a list item nothing is read anyway.
  if (depth <= 4) db_.entityContent.push_back({name, at, ""});
}

}  // namespace VarelleCheck::Checker
