// The checks that ask the library: a set is built for a target exactly as the host would get
// it, and its tree and rules are compared with the file as written.
#include "DatabaseCheck.h"
#include "Graph.h"

#include "model/Model.h"
#include "persist/IntegerText.h"
#include "propertyset/Varelle.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>

namespace VarelleCheck::Checker {

using Orvane::PropertyTree;
using Orvane::RefPtr;

// Predicts whether the library would take an entry for this target. Containers are taken whatever
// their target list says, apart from the one node handled first; for a property the list decides.
// Winners and Summary both rely on this prediction, so it has to agree with the library's reader,
// or ids show up as "checker-mismatch".
bool TakenFor(const Entry& entry, const TargetRequest& request) {
  if (entry.IsContainer()) {
    // The reader leaves this one node out of an ARVENQ set unless the probe is a VLX77.
    if (request.target == "ARVENQ" && entry.id == "VLX77PropertiesNode") {
      // A request with no "interface" option counts like one with another interface: the node is
      // left out.
      auto probe = request.options.find("interface");
      return probe != request.options.end() && probe->second == "VLX77";
    }
    return true;
  }
  const std::string wanted = boost::algorithm::to_upper_copy(request.target);
  if (wanted == Orvane::TargetAll) return true;
  bool generic = false;
  // An exact match ends the search at once, but a generic word is only remembered, because the
  // wanted target may still follow it in the list. A list of the generic word and then the wanted
  // one is therefore taken even when the request leaves generic entries out.
  for (const ListItem& target : entry.targets) {
    const std::string word = boost::algorithm::to_upper_copy(target.text);
    if (word == wanted) return true;
    generic = generic || word == Orvane::TargetGeneric;
  }
  return request.includeGeneric && generic;
}

// A property entry builds an object only if its value type is a known word. This says nothing
// about the target: callers pair it with TakenFor to learn whether the entry yields an object in
// this set.
bool Builds(const Entry& entry) {
  return entry.IsContainer() || IsValueTypeWord(entry.valueType.text);
}

namespace {

// The library's type code is the index, so the order of the words must follow those codes: code 3
// gives "ChoiceList". Codes outside 0 to 8, such as the -1 of TypeCodeOf, give "?".
const char* TypeWord(PRInt32 code) {
  static const char* const kWords[] = {"Boolean", "Numeric", "StringList", "ChoiceList", "String",
                                       "node",    "group",   "Text",       "Button"};
  return code >= 0 && code < 9 ? kWords[code] : "?";
}

// The reverse of TypeWord for an entry as written: the kind settles nodes and groups, and the
// value type word is looked up for the rest. An unknown word gives -1, which matches no code in
// the table.
PRInt32 TypeCodeOf(const Entry& entry) {
  if (entry.kind == EntryKind::Node) return Orvane::kNodeType;
  if (entry.kind == EntryKind::Group) return Orvane::kGroupType;
  for (PRInt32 code = 0; code < 9; ++code) {
    if (entry.valueType.text == TypeWord(code)) return code;
  }
  return -1;
}

// Among the known codes this leaves Boolean, Numeric, StringList, ChoiceList and String. Only
// these can be the source of a rule that ever applies, which PropertyRules reports on and
// ResetCycles uses to drop edges.
bool HoldsValue(PRInt32 code) {
  return code != Orvane::kNodeType && code != Orvane::kGroupType && code != Orvane::kTextType &&
         code != Orvane::kButtonType;
}

// The text a Numeric value gives a rule: its plain signed decimal form.
bool IsNumericValueText(const std::string& text) {
  // The text is read as a number and written out again; only the same spelling passes. "12" can
  // pass, while "007", "+5" and the empty text fail whatever number is read from them, since
  // std::to_string writes none of these.
  const PRInt32 value = Orvane::IntegerValueOfText(text);
  return std::to_string(value) == text;
}

bool Contains(const std::vector<Orvane::KeptText>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Both ends belong to the range, as in the comparisons of CheckBounds: bounds 0 and 100 give
// "0..100", and 100 itself is inside.
std::string RangeText(const Orvane::NumericProperty& numeric) {
  return std::to_string(numeric.Lower()) + ".." + std::to_string(numeric.Upper());
}

// Compares one built set with the facts of its file, for one target. It keeps references to
// everything it is given, so those objects must outlive it; CheckBuiltSet makes one, runs it once
// and drops it.
class SetCheck {
public:
  SetCheck(const DatabaseFacts& facts, const TargetRequest& request, const Orvane::Varelle& set,
           FileReport& report)
      : facts_(facts), request_(request), set_(set), tree_(set.Tree()), report_(report) {}

  // The first steps depend on their order. Winners fills winners_, which the next three walk, and
  // LeftOutListings fills leftOut_, which Placement reads to choose its wording. Run earlier,
  // Placement would take a left-out listing for a kept one. The rule passes and Summary use
  // neither.
  void Run() {
    Winners();
    LeftOutListings();
    Placement();
    Values();
    PropertyRules();
    OptionRules();
    ResetCycles();
    Summary();
  }

private:
  // Files a finding under the label of this target. The result may be null, which Attach accepts,
  // and callers attach their notes before they add the next finding.
  Diagnostic* Add(Severity severity, Position at, const char* code, const std::string& message) {
    return report_.AddForTarget(request_.label, severity, at, code, message);
  }
  // A null diagnostic drops the note, so callers need not test what Add returned. Notes point into
  // the same file as the facts.
  void Attach(Diagnostic* diagnostic, Position at, const std::string& message) {
    if (diagnostic != nullptr) diagnostic->notes.push_back({facts_.path, at, message});
  }
  const Entry& EntryAt(std::size_t index) const { return facts_.db.entries[index]; }

  // Which entry the library keeps under each id, and the duplicates it builds as well.
  void Winners() {
    // Each id is settled by itself: first the entries that should build for this target are
    // gathered in the order of byId, then the object in the set tells which of them was kept. An
    // id with no such entry is passed over, as it does not belong to this target.
    for (const auto& [id, indices] : facts_.db.byId) {
      std::vector<std::size_t> taken;
      for (std::size_t index : indices) {
        if (Builds(EntryAt(index)) && TakenFor(EntryAt(index), request_)) taken.push_back(index);
      }
      if (taken.empty()) continue;
      const RefPtr<Orvane::Property> object = tree_.Get(id);
      if (!object) {
        Add(Severity::Note, EntryAt(taken.front()).at, "checker-mismatch",
            "the checker expected the library to build " + Quoted(id) +
                " here, but the set holds no such id; findings about it may be off");
        // The id stays out of winners_, so the passes that walk that map do not judge an entry
        // with no object behind it.
        continue;
      }
      // The entry kept is recognised by its type: the first one whose type code equals that of the
      // object built. With a Numeric entry followed by a Boolean one and a Boolean object, the
      // second is kept and the first gets the warning. If the types are equal the first entry
      // wins, and it is also the fallback when none matches.
      std::size_t kept = taken.front();
      for (std::size_t index : taken) {
        if (TypeCodeOf(EntryAt(index)) == object->TypeCode()) {
          kept = index;
          break;
        }
      }
      winners_.emplace(id, kept);
      for (std::size_t index : taken) {
        if (index == kept) continue;
        const Entry& again = EntryAt(index);
        Diagnostic* d = Add(Severity::Warning, again.at, "duplicate-id",
                            "the id " + Quoted(id) + " is defined again; the library keeps the " +
                                TypeWord(object->TypeCode()) + " at " + At(EntryAt(kept).at));
        Attach(d, EntryAt(kept).at, "the entry the library keeps");
        if (again.enableIf.present || again.disableIf.present || !again.uniqueDefaults.empty()) {
          Attach(d, again.at, "the conditions of this entry are still recorded, for the entry kept");
        }
      }
    }
  }

  // The listings of nodes and groups that the library leaves out, as it asks the containers
  // it built: those that would close a loop of children lists. Placement speaks of the one
  // by an entry's first parent; each other one is noted where it is written.
  void LeftOutListings() {
    for (const auto& [id, index] : winners_) {
      const Entry& entry = EntryAt(index);
      const RefPtr<Orvane::Property> object = tree_.Get(id);
      Orvane::ContainerProperty* container = object ? object->AsContainer() : nullptr;
      if (!entry.IsContainer() || container == nullptr) continue;
      const std::vector<Orvane::KeptText>& childIds = container->ChildIds();
      for (std::size_t position = 0; position < entry.children.items.size(); ++position) {
        const ListItem& item = entry.children.items[position];
        // ListsContainerAt is asked by position, so the written list and the built one must agree
        // up to here. At the first difference the rest is given up: with a, b, c written and a, x,
        // c built, only a is examined.
        if (position >= childIds.size() || childIds[position] != item.text) break;
        const RefPtr<Orvane::Property> child = tree_.Get(item.text);
        Orvane::ContainerProperty* inner = child ? child->AsContainer() : nullptr;
        // A child that is not a container cannot close a loop, so only nodes and groups are asked
        // about.
        if (inner == nullptr || container->ListsContainerAt(position, *inner)) continue;
        // Recorded before the test below, because Placement needs the key most of all for the
        // listing that gets no note here.
        leftOut_.insert(ListingKey(id, item.text));
        if (child->ParentId().empty() && tree_.ParentOf(item.text) == id) continue;
        Add(Severity::Note, item.at, "children-cycle",
            Quoted(id) + " lists " + (item.text == id ? std::string("itself") : Quoted(item.text)) +
                ", but the library leaves this listing out: it would close a loop of children "
                "lists");
      }
    }
  }

  // The line feed keeps the pairs apart: without it, "a" with "bc" and "ab" with "c" would both
  // give "abc". This holds as long as ids contain no line feed themselves.
  static std::string ListingKey(const std::string& parent, const std::string& child) {
    return parent + '\n' + child;
  }

  // An entry read before the node or group that lists it has no parent. A property is listed
  // there all the same; a node or group too, unless that listing would close a loop, and
  // then a node stays at the top level only and a group is reached by nothing.
  void Placement() {
    for (const auto& [id, index] : winners_) {
      const RefPtr<Orvane::Property> object = tree_.Get(id);
      const std::string parent(tree_.ParentOf(id));
      // An empty ParentId together with a parent known to the tree marks an entry that was read
      // before its lister. Entries with a recorded parent, and those that nothing lists, have
      // nothing to report.
      if (!object || !object->ParentId().empty() || parent.empty()) continue;
      const bool node = object->TypeCode() == Orvane::kNodeType;
      const bool container = object->AsContainer() != nullptr;
      const bool leftOut = leftOut_.count(ListingKey(parent, id)) != 0;
      const std::string message =
          Quoted(id) + " comes before " + Quoted(parent) + ", which lists it, so " +
          (container && !leftOut
               ? std::string("it has no parent: it is listed there, but neither counts beneath ") +
                     Quoted(parent) + " nor follows its disabled state" +
                     (node ? std::string(", and it is a top-level node as well") : std::string())
               : std::string("the library leaves it at the top level") +
                     (node ? std::string() : std::string(": the host never sees it in the tree")));
      // A node gets the milder Note because it still stands at the top level of the tree.
      Diagnostic* d = Add(node ? Severity::Note : Severity::Warning, EntryAt(index).at,
                          "parent-after-child", message);
      auto listed = facts_.listings.find(id);
      if (listed == facts_.listings.end()) continue;
      for (const Listing& listing : listed->second) {
        // Listings refer to their parent by entry index, so the id is compared through that entry.
        // The first listing under the parent's id gets the note and the search ends, even if the
        // parent lists the child twice.
        if (EntryAt(listing.parent).id == parent) {
          Attach(d, listing.at,
                 Quoted(parent) + " lists it here" +
                     (leftOut ? std::string(", and leaves it out: the listing would close a loop "
                                            "of children lists")
                              : std::string()));
          break;
        }
      }
    }
  }

  // Bounds and choices of the objects built, against the file's defaults.
  void Values() {
    // The object supplies the bounds and choices, the entry kept supplies the default and its
    // position. Types other than Numeric and ChoiceList fall through both casts and are not
    // examined.
    for (const auto& [id, index] : winners_) {
      const Entry& entry = EntryAt(index);
      const RefPtr<Orvane::Property> object = tree_.Get(id);
      if (auto* numeric = dynamic_cast<const Orvane::NumericProperty*>(object.get())) {
        CheckBounds(entry, *numeric);
      } else if (auto* choices = dynamic_cast<const Orvane::ChoiceListProperty*>(object.get())) {
        if (!object->IsNoDefault() && !Contains(choices->Values(), entry.defaultValue.text)) {
          // When no default is written there is no place for it in the file, so the warning points
          // at the entry itself.
          Add(Severity::Warning, entry.defaultValue.present ? entry.defaultValue.at : entry.at,
              "default-not-a-choice",
              "the default " + Quoted(entry.defaultValue.text) + " of " + Quoted(id) +
                  " is not one of its values");
        }
      }
    }
  }

  void CheckBounds(const Entry& entry, const Orvane::NumericProperty& numeric) {
    if (!numeric.HasBounds()) return;
    // Reversed bounds are reported alone. With 10 as lower and 5 as upper bound no number lies
    // inside, so going on would also blame the default for a mistake in the bounds.
    if (numeric.Lower() > numeric.Upper()) {
      Add(Severity::Warning, entry.lower.at, "bounds-reversed",
          "the lower bound " + std::to_string(numeric.Lower()) + " of " + Quoted(entry.id) +
              " is above its upper bound " + std::to_string(numeric.Upper()) +
              ": the host can set no value");
      return;
    }
    if (numeric.IsNoDefault() || !entry.defaultValue.present) return;
    std::int64_t written = 0;
    if (!ReadNumber(entry.defaultValue.text, written)) return;  // an error of its own
    // The number is read into 64 bits and narrowed to 32 before it is compared. The message quotes
    // the narrowed number, which can differ from the digits in the file.
    const PRInt32 used = Low32(written);
    if (used >= numeric.Lower() && used <= numeric.Upper()) return;
    // The library's own clamp, on a property of the same value and bounds outside any set.
    const RefPtr<Orvane::NumericProperty> clamped = Orvane::MakeRef<Orvane::NumericProperty>(
        entry.id, "", "", used, numeric.Lower(), numeric.Upper(), 0u, nullptr);
    Add(Severity::Warning, entry.defaultValue.at, "default-out-of-bounds",
        "the default " + std::to_string(used) + " of " + Quoted(entry.id) + " lies outside " +
            RangeText(numeric) + "; the library clamps it to " +
            std::to_string(clamped->DefaultValue()));
  }

  void PropertyRules() {
    RuleLocator::Cursor cursor(facts_.rules);
    for (const Orvane::PropertyRule& rule : set_.Rules().PropertyRules()) {
      // Every rule passes through the cursor in list order, ahead of any continue; OptionRules
      // does the same. Keep this line first when adding a test to the loop.
      const Position at = cursor.Of(rule);
      // A missing target settles the matter: the rule is reported once, and its source and value
      // are not looked at.
      if (!tree_.Has(rule.targetId)) {
        Add(Severity::Warning, at, "dangling-rule-target",
            "the rule's target " + Quoted(rule.targetId) +
                " builds nothing, so the rule switches nothing");
        continue;
      }
      const RefPtr<Orvane::Property> source = tree_.Get(rule.sourceId);
      if (!source) continue;  // not for this target; an unknown id is the file's own finding
      const PRInt32 type = source->TypeCode();
      if (!HoldsValue(type)) {
        Add(Severity::Warning, at, "dangling-rule-source",
            Quoted(rule.sourceId) + " is a " + TypeWord(type) +
                ", which holds no value: the rule never applies");
        continue;
      }
      const std::string why = ImpossibleValue(*source, rule.value);
      if (!why.empty()) Add(Severity::Warning, at, "impossible-rule-value", why);
    }
  }

  // Why a property can never give a rule that value text, or "" when it can.
  static std::string ImpossibleValue(const Orvane::Property& source, const std::string& value) {
    const std::string name(Quoted(std::string(source.Id())));
    // Compares the rule's text with the texts this type of source can produce. String and
    // StringList sources reach the default case, where no text is ruled out.
    switch (source.TypeCode()) {
      case Orvane::kBooleanType:
        if (value == "0" || value == "1") return {};
        // Only the exact texts "0" and "1" pass. Words for true and false in any letter case are
        // singled out so that the message can offer the replacement: "True" leads to "write 1",
        // while "yes" gets no suggestion.
        if (boost::algorithm::iequals(value, "true") || boost::algorithm::iequals(value, "false")) {
          return "the Boolean " + name + " gives rules the text 1 or 0, never " + Quoted(value) +
                 ": write " + (boost::algorithm::iequals(value, "true") ? "1" : "0");
        }
        return "the Boolean " + name + " gives rules the text 1 or 0, never " + Quoted(value);
      case Orvane::kNumericType:
        if (IsNumericValueText(value)) return {};
        return "the Numeric " + name + " gives rules plain decimal numbers (such as " +
               std::to_string(Orvane::IntegerValueOfText(value)) + "), never " + Quoted(value);
      case Orvane::kChoiceListType:
        // The static_cast rests on the type code having named the class already; a new case here
        // must keep code and class in step.
        if (Contains(static_cast<const Orvane::ChoiceListProperty&>(source).Values(), value)) {
          return {};
        }
        return Quoted(value) + " is not one of the values of the ChoiceList " + name;
      default:
        return {};
    }
  }

  void OptionRules() {
    RuleLocator::Cursor cursor(facts_.rules);
    for (const Orvane::OptionRule& rule : set_.Rules().OptionRules()) {
      const Position at = cursor.Of(rule);
      const RefPtr<Orvane::Property> target = tree_.Get(rule.targetId);
      if (!target) {
        Add(Severity::Warning, at, "dangling-option-target",
            "the option condition on " + Quoted(rule.option) + " belongs to " +
                Quoted(rule.targetId) + ", which builds nothing: the library passes it over");
        continue;
      }
      // The text FROM_DEVICE is passed over before the value checks, which would otherwise report
      // it as no plain number or as no choice of the property.
      if (rule.kind == Orvane::kUniqueDefault && rule.value != "FROM_DEVICE") {
        UniqueDefaultValue(*target, rule.value, at);
      }
    }
  }

  // A unique default is applied without any check: say what the property then holds.
  void UniqueDefaultValue(const Orvane::Property& target, const std::string& value, Position at) {
    if (value.empty()) return;  // a finding of the file as written
    const std::string name(Quoted(std::string(target.Id())));
    const PRInt32 type = target.TypeCode();
    // Both types take their value through the same integer reading. The two tests below are
    // independent, so one text can give two findings: if "0500" is read as 500 and the bounds are
    // 0..100, it is neither plainly written nor inside.
    if (type == Orvane::kNumericType || type == Orvane::kBooleanType) {
      const PRInt32 number = Orvane::IntegerValueOfText(value);
      if (std::to_string(number) != value) {
        Add(Severity::Warning, at, "impossible-rule-value",
            "the unique default " + Quoted(value) + " of the " + TypeWord(type) + " " + name +
                " is not a plain number: the library reads it as " + std::to_string(number));
      }
      // Null for a Boolean, which therefore skips the test of bounds.
      const auto* numeric = dynamic_cast<const Orvane::NumericProperty*>(&target);
      if (numeric != nullptr && numeric->HasBounds() &&
          (number < numeric->Lower() || number > numeric->Upper())) {
        Add(Severity::Warning, at, "default-out-of-bounds",
            "the unique default " + std::to_string(number) + " of " + name + " lies outside " +
                RangeText(*numeric) + "; the library sets it unchecked");
      }
    } else if (type == Orvane::kChoiceListType &&
               !Contains(static_cast<const Orvane::ChoiceListProperty&>(target).Values(), value)) {
      Add(Severity::Warning, at, "default-not-a-choice",
          "the unique default " + Quoted(value) + " of " + name + " is not one of its values");
    }
  }

  // A rule that disables a Boolean which resets on disable changes that Boolean's value, which
  // evaluates its own rules: a chain of such rules back to its start is a cycle the engine
  // only stops by refusing to evaluate a source again while it is being evaluated.
  void ResetCycles() {
    // Builds a graph whose vertices are property ids and whose edges are rules, each edge labelled
    // with the rule's index. FindCycles then hands back cycles as lists of those labels, from
    // which ids and places are recovered.
    const std::vector<Orvane::PropertyRule>& rules = set_.Rules().PropertyRules();
    std::unordered_map<std::string, std::size_t> nodes;
    Graph graph;
    // Gives an id its vertex number, making the vertex on first sight. The number is the graph's
    // size before it grows, so nodes and graph stay equally long: the first id gets 0, a second
    // gets 1, and the first one asked again still gets 0.
    const auto node = [&](const std::string& id) {
      auto [it, added] = nodes.emplace(id, graph.size());
      if (added) graph.emplace_back();
      return it->second;
    };
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Orvane::PropertyRule& rule = rules[i];
      if (!rule.active) continue;
      const RefPtr<Orvane::Property> target = tree_.Get(rule.targetId);
      const RefPtr<Orvane::Property> source = tree_.Get(rule.sourceId);
      auto* resetting = dynamic_cast<const Orvane::BooleanProperty*>(target.get());
      // A rule becomes an edge only if its source holds a value and its target is a Boolean that
      // resets on disable; any other target ends the chain, since this pass follows no change of
      // value through it.
      if (!source || !HoldsValue(source->TypeCode()) || resetting == nullptr ||
          !resetting->ResetOnDisable()) {
        continue;
      }
      // Both vertices are made before graph[from] is used, because making one can grow the graph
      // and move the lists already in it.
      const std::size_t from = node(rule.sourceId);
      const std::size_t to = node(rule.targetId);
      graph[from].push_back({to, i});
    }
    if (graph.empty()) return;
    // The places of every rule, for the notes.
    std::vector<Position> places;
    RuleLocator::Cursor cursor(facts_.rules);
    // Filled for all rules, including those that gave no edge, so that an edge label indexes
    // places and rules alike.
    for (const Orvane::PropertyRule& rule : rules) places.push_back(cursor.Of(rule));
    for (const std::vector<std::size_t>& cycle : FindCycles(graph)) {
      // The path starts at the source of the first rule and adds the target of each: if rule 0
      // leads from A to B and rule 1 from B to A, it reads A -> B -> A. The warning stands at the
      // first rule, and each rule of the cycle gets its own note.
      std::string path = Quoted(rules[cycle.front()].sourceId);
      for (std::size_t label : cycle) path += " -> " + Quoted(rules[label].targetId);
      Diagnostic* d = Add(Severity::Warning, places[cycle.front()], "rule-reset-cycle",
                          "rules form a cycle through Boolean resets: " + path +
                              "; the library stops the chain where it comes back to a source "
                              "it is still evaluating, so the outcome depends on where it began");
      for (std::size_t label : cycle) {
        Attach(d, places[label],
               Quoted(rules[label].sourceId) + " can disable " + Quoted(rules[label].targetId) +
                   ", which then resets to its default");
      }
    }
  }

  void Summary() {
    std::array<long, 9> counts{};
    for (const RefPtr<Orvane::Property>& property : tree_.InIdOrder()) {
      const PRInt32 code = property->TypeCode();
      // The range test guards the array: a code without a slot is left uncounted.
      if (code >= 0 && code < 9) ++counts[code];
    }
    long shown = 0;
    for (const RefPtr<Orvane::Node>& node : tree_.RootNodes()) {
      // Only top-level nodes are weighed here, and those that are hidden or have no values beneath
      // them are left out. The number printed before it counts node objects at whatever depth, so
      // the two may differ widely.
      if (node->IsVisible() && node->ValueDescendants() > 0) ++shown;
    }
    long elsewhere = 0;
    long nothing = 0;
    for (const Entry& entry : facts_.db.entries) {
      if (entry.IsContainer()) continue;
      // The target is asked first, so an entry for another target with an unknown value type
      // counts once, as belonging elsewhere. What counts as building nothing is thus always an
      // entry meant for this target.
      if (!TakenFor(entry, request_)) {
        ++elsewhere;
      } else if (!Builds(entry)) {
        ++nothing;
      }
    }
    long properties = 0;
    std::string kinds;
    for (PRInt32 code : {Orvane::kBooleanType, Orvane::kNumericType, Orvane::kStringType,
                         Orvane::kStringListType, Orvane::kChoiceListType, Orvane::kTextType,
                         Orvane::kButtonType}) {
      // Types with no objects are skipped, and the first one printed opens the bracket. Three
      // Booleans, no Numerics and two Strings give " (3 Boolean, 2 String)" and a total of 5.
      // Nodes and groups have their own figures and stay out of both.
      if (counts[code] == 0) continue;
      kinds += (kinds.empty() ? " (" : ", ") + std::to_string(counts[code]) + " " + TypeWord(code);
      properties += counts[code];
    }
    // The bracket is closed only if some type opened it; a set without properties prints a bare 0.
    if (!kinds.empty()) kinds += ")";
    std::string text = "target " + request_.label + " builds nodes: " +
                       std::to_string(counts[Orvane::kNodeType]) + " (" + std::to_string(shown) +
                       " shown), groups: " + std::to_string(counts[Orvane::kGroupType]) +
                       ", properties: " + std::to_string(properties) + kinds +
                       ", property rules: " + std::to_string(set_.Rules().PropertyRules().size()) +
                       ", option rules: " + std::to_string(set_.Rules().OptionRules().size());
    if (elsewhere > 0) text += "; property entries for other targets: " + std::to_string(elsewhere);
    if (nothing > 0) text += "; property entries that build nothing: " + std::to_string(nothing);
    report_.AddSummary(facts_.rootAt, text);
  }

  const DatabaseFacts& facts_;
  const TargetRequest& request_;
  const Orvane::Varelle& set_;
  const PropertyTree& tree_;
  FileReport& report_;
  // From each id built for this target to the index, in facts_.db.entries, of the entry kept.
  // Winners alone writes it.
  std::unordered_map<std::string, std::size_t> winners_;
  // Parent and child id (ListingKey) of each listing the library leaves out.
  std::unordered_set<std::string> leftOut_;
};

}  // namespace

// The set must have been built for this same request: the entries expected are worked out from the
// request and compared with what the set holds, so a set made for another target would bring up
// mismatches that say nothing about the file.
void CheckBuiltSet(const DatabaseFacts& facts, const TargetRequest& request, const Orvane::Varelle& set,
                   FileReport& report) {
  SetCheck(facts, request, set, report).Run();
}

}  // namespace VarelleCheck::Checker
