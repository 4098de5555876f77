// varelle why: explains the state of one property of a set (disabled or enabled, hidden or
// shown, read-only or writable) from the rules and option rules that decide it, their
// sources' current values, and the enclosing nodes and groups.
#include "Commands.h"
#include "Options.h"
#include "DatabaseCheck.h"
#include "RuleFacts.h"
#include "SetLoader.h"
#include "VarelleClient.h"
#include "model/Model.h"
#include "propertyset/PartTranslator.h"
#include "shell/Layout.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace VarelleCheck {
namespace {

using Chain = std::vector<RefPtr<Property>>;

const char* const kCommand = "why";

// The usage text before the shared options.
const char* const kUsage =
    "usage: varelle why --isa NAME [--option NAME=VALUE]... [--db FILE] [--load FILE] ID\n"
    "Explains why the property ID is disabled, hidden or read-only, or says that it is\n"
    "enabled, shown and writable: the rules and option rules that decide it, with their\n"
    "sources' current values, and the enclosing node or group that disables or hides it.\n";

// The property and its enclosing nodes and groups, innermost first, each found by the parent
// id of the one before; a chain that comes back on itself ends there.
Chain ChainOf(const Varelle& set, RefPtr<Property> property) {
  Chain chain;
  std::unordered_set<const Property*> seen;
  while (property && seen.insert(property.get()).second) {
    const std::string parentId(property->ParentId());
    chain.push_back(std::move(property));
    if (parentId.empty()) break;
    property = set.Tree().Get(parentId);
  }
  return chain;
}

std::string Named(const Property& property) {
  return KindName(property) + " " + std::string(property.Id());
}

// "A > B" for the enclosing nodes and groups, outermost first.
std::string Place(const Chain& chain) {
  std::string place;
  for (auto it = chain.rbegin(); it + 1 < chain.rend(); ++it) {
    place.append(place.empty() ? "" : " > ").append((*it)->Id());
  }
  return place;
}

// ---- Where the rules are written ----

// The file and line of each rule of the set: the files the set read, in the order it read
// them (the database, the per-part file its part number names, the serial file), each
// scanned once for the places of its conditions.
class RulePlaces {
public:
  explicit RulePlaces(const LoadedSet& loaded) {
    std::vector<std::pair<std::string, std::string>> files{{loaded.readPath, loaded.databasePath}};
    const hyOptionsMap& options = loaded.set->Options();
    const auto option = [&](const char* name) {
      auto found = options.find(name);
      return found == options.end() ? std::optional<std::string>() : found->second;
    };
    const std::string& folder = loaded.installation.databaseDirectory;
    if (const auto part = option("partnum");
        part && loaded.ownDatabase && option("disableInternalFlashManager") != "true") {
      const auto path = Orvane::PerPartFilePath(
          Orvane::TranslatePartNumber(*part, loaded.installation), folder);
      if (path) files.emplace_back(*path, *path);
    }
    if (option("ConnectionClass") == "serial") {
      files.emplace_back(folder + "Serial_FlashProperties.xml",
                         folder + "Serial_FlashProperties.xml");
    }
    std::vector<Checker::Database> databases(files.size());
    std::vector<std::optional<Checker::RuleLocator>> locators;
    std::vector<std::optional<Checker::RuleLocator::Cursor>> cursors(files.size());
    locators.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      Checker::DatabaseBuilder builder(databases[i]);
      Checker::ScanSettings settings{files[i].first, "", loaded.installation.schemasDirectory,
                                     loaded.installation.databaseDirectory};
      settings.namespaces = true;
      Checker::ScanFile(settings, &builder);
      locators.emplace_back(std::in_place, databases[i]);
      cursors[i].emplace(*locators[i]);
    }
    const auto place = [&](const auto& rule) {
      for (std::size_t i = 0; i < files.size(); ++i) {
        const Checker::Position at = cursors[i]->Of(rule);
        if (at.line != 0) return files[i].second + ":" + std::to_string(at.line);
      }
      return std::string();
    };
    for (const PropertyRule& rule : loaded.set->Rules().PropertyRules()) places_[&rule] = place(rule);
    for (const OptionRule& rule : loaded.set->Rules().OptionRules()) places_[&rule] = place(rule);
  }

  // "\n      at FILE:LINE" for the line that quotes the rule; "" when it was not found.
  std::string After(const void* rule) const {
    auto found = places_.find(rule);
    if (found == places_.end() || found->second.empty()) return {};
    return "\n      at " + found->second;
  }

private:
  std::unordered_map<const void*, std::string> places_;
};

// ---- Disabled or enabled ----

// The rules on one property and what they ask of it, in the order the set applies them:
// option rules first, then property rules.
struct FlagFacts {
  std::vector<std::string> lines;
  bool wantsEnabled = false;
  bool wantsDisabled = false;
  bool hasEnableConditions = false;  // an entry with enableIf starts disabled
};

FlagFacts RulesOn(const RuleView& rules, const RulePlaces& places, const std::string& id) {
  FlagFacts facts;
  for (const OptionRule* option : rules.OptionRulesOn(id)) {
    const OptionRule& rule = *option;
    if (rule.kind == Orvane::kUniqueDefault) continue;
    const OptionRuleFacts f = rules.Examine(rule);
    facts.hasEnableConditions = facts.hasEnableConditions || rule.kind == Orvane::kEnableIf;
    std::string effect = "no effect";
    if (f.did == Effect::Enable) effect = "enabled it and switched off its enableIf property rules";
    if (f.did == Effect::Disable) {
      effect = "disabled it and switched off its disableIf property rules";
    }
    facts.wantsEnabled = facts.wantsEnabled || f.did == Effect::Enable;
    facts.wantsDisabled = facts.wantsDisabled || f.did == Effect::Disable;
    facts.lines.push_back(Describe(rule) + ": " + f.status + "; " + effect + places.After(option));
  }
  for (const PropertyRule* property : rules.PropertyRulesOn(id)) {
    const PropertyRule& rule = *property;
    const PropertyRuleFacts f = rules.Examine(rule);
    facts.hasEnableConditions = facts.hasEnableConditions || !rule.disables;
    std::string line = Describe(rule) + ": " + f.status;
    if (f.wants == Effect::Enable) line += "; wants it enabled";
    if (f.wants == Effect::Disable) line += "; wants it disabled";
    facts.wantsEnabled = facts.wantsEnabled || f.wants == Effect::Enable;
    facts.wantsDisabled = facts.wantsDisabled || f.wants == Effect::Disable;
    facts.lines.push_back(line + places.After(property));
  }
  return facts;
}

// Why the own flag is as it is, where the rules alone do not make it plain; "" where they do.
std::string FlagReason(bool flag, const FlagFacts& f) {
  if (f.wantsEnabled && f.wantsDisabled) {
    return "its rules disagree, and the one that acted last decides: a rule acts when the value "
           "of its source changes, and each rule once, in database order, when the set is built";
  }
  if (flag && !f.wantsDisabled) {
    if (f.wantsEnabled) return "the rules that want it enabled have not acted since it was disabled";
    if (f.hasEnableConditions) {
      return "it starts disabled, as it has enableIf conditions, and none of them has enabled it";
    }
    return "no rule of this set disables it; it starts disabled when its entry has an enableIf "
           "element";
  }
  if (!flag && f.wantsDisabled && !f.wantsEnabled) {
    return "the rules that want it disabled made no change: a rule changes the own flag only "
           "when the property's state, its ancestors' included, differs from the one it wants, "
           "and it was disabled through an enclosing node or group when they acted";
  }
  if (f.lines.empty()) return "it has no enable or disable rules";
  return {};
}

void PrintFlag(std::ostream& out, const RuleView& rules, const RulePlaces& places,
               const std::string& label, const Property& property) {
  const FlagFacts facts = RulesOn(rules, places, std::string(property.Id()));
  const std::string reason = FlagReason(property.OwnDisabled(), facts);
  out << "  " << label << (property.OwnDisabled() ? "set" : "clear")
      << (reason.empty() ? "" : "; " + reason) << "\n";
  for (const std::string& line : facts.lines) out << "    " << line << "\n";
}

void ExplainDisabled(std::ostream& out, const RuleView& rules, const RulePlaces& places,
                     const Chain& chain) {
  Property& property = *chain.front();
  std::vector<const Property*> disabledAncestors;
  for (auto it = chain.begin() + 1; it != chain.end(); ++it) {
    if ((*it)->OwnDisabled()) disabledAncestors.push_back(it->get());
  }
  std::vector<std::string> causes;
  if (property.OwnDisabled()) causes.push_back("by its own flag");
  for (const Property* ancestor : disabledAncestors) causes.push_back("through " + Named(*ancestor));
  if (property.IsDisabled()) {
    std::string joined;
    for (const std::string& cause : causes) joined += (joined.empty() ? "" : " and ") + cause;
    out << "disabled: yes, " << joined << "\n";
  } else {
    out << "disabled: no, it is enabled\n";
  }
  PrintFlag(out, rules, places, "own flag: ", property);
  for (const Property* ancestor : disabledAncestors) {
    PrintFlag(out, rules, places, Named(*ancestor) + ": own flag ", *ancestor);
  }
  if (disabledAncestors.empty() && chain.size() > 1) {
    out << "  no enclosing node or group is disabled\n";
  }
}

// ---- Hidden or shown ----

// Why the host's listings of visible children do not reach the property; none when they do.
// The set lists its visible top-level nodes that hold a value property; a node lists its
// visible children but no node or group without a value property beneath; a group lists its
// visible children.
std::vector<std::string> HiddenReasons(const Varelle& set, const Chain& chain) {
  std::vector<std::string> reasons;
  auto subject = [&](std::size_t i) { return i == 0 ? std::string("it") : Named(*chain[i]); };
  for (std::size_t i = 0; i < chain.size(); ++i) {
    Property& p = *chain[i];
    if (!p.IsVisible()) reasons.push_back(subject(i) + " is marked hidden in its entry");
    const bool top = i + 1 == chain.size();
    const bool listedByNode = top || chain[i + 1]->TypeCode() == Orvane::kNodeType;
    Orvane::ContainerProperty* container = p.AsContainer();
    if (container != nullptr && listedByNode && container->ValueDescendants() <= 0) {
      reasons.push_back(subject(i) + " holds no value property in this set, and " +
                        (top ? std::string("the set leaves out empty top-level nodes")
                             : Named(*chain[i + 1]) + " leaves out empty nodes and groups"));
    }
  }
  const Property& top = *chain.back();
  const std::string topName = subject(chain.size() - 1);
  if (!top.ParentId().empty()) {
    reasons.push_back(topName + " is under " + std::string(top.ParentId()) +
                      ", which is not in this set");
  } else {
    const auto& roots = set.Tree().RootNodes();
    const bool root = std::any_of(roots.begin(), roots.end(),
                                  [&](const RefPtr<Orvane::Node>& n) { return n.get() == &top; });
    if (!root) reasons.push_back(topName + " is under no node, and the set lists only nodes at the top");
  }
  return reasons;
}

// The containers through which the host's listings of visible properties first reach the
// property, outermost first ("" at the top), or none when they never do. A node or group
// read before the one that lists it has no parent, yet it is listed there: the listings are
// walked as a host walks them, each container once.
std::optional<std::string> ListedPlace(Varelle& set, const Property& property) {
  struct Reached {
    std::string id;
    std::size_t from;  // index of the container that listed it; npos at the top
  };
  std::vector<Reached> reached;
  std::unordered_set<std::string> entered;
  auto take = [&](hyIProperties* adopted, std::size_t from) {
    const RefPtr<hyIProperties> list = RefPtr<hyIProperties>::Adopt(adopted);
    PRInt32 count = 0;
    if (!list || NS_FAILED(list->GetCount(&count))) return;
    for (PRInt32 i = 0; i < count; ++i) {
      hyIProperty* item = nullptr;
      if (NS_FAILED(list->GetItem(i, &item)) || item == nullptr) continue;
      const RefPtr<hyIProperty> held = RefPtr<hyIProperty>::Adopt(item);
      VarelleClient::HostString id;
      held->GetId(id.Out());
      reached.push_back({id.str(), from});
    }
  };
  hyIProperties* nodes = nullptr;
  if (NS_SUCCEEDED(set.GetNodes(&nodes))) take(nodes, std::string::npos);
  for (std::size_t at = 0; at < reached.size(); ++at) {
    const RefPtr<Property> found = set.Tree().Get(reached[at].id);
    if (found.get() == &property) {
      std::string place;
      for (std::size_t up = reached[at].from; up != std::string::npos; up = reached[up].from) {
        place = reached[up].id + (place.empty() ? "" : " > " + place);
      }
      return place;
    }
    if (!found || found->AsContainer() == nullptr || !entered.insert(reached[at].id).second) continue;
    hyIProperties* children = nullptr;
    auto* view = static_cast<hyIProperty*>(found.get());
    if (const RefPtr<hyINode> node = VarelleClient::QueryTo<hyINode>(view)) {
      if (NS_SUCCEEDED(node->GetVisibleChildren(&children))) take(children, at);
    } else if (const RefPtr<hyIGroup> group = VarelleClient::QueryTo<hyIGroup>(view)) {
      if (NS_SUCCEEDED(group->GetVisibleChildren(&children))) take(children, at);
    }
  }
  return std::nullopt;
}

void ExplainHidden(std::ostream& out, Varelle& set, const Chain& chain) {
  const std::vector<std::string> reasons = HiddenReasons(set, chain);
  if (reasons.empty()) {
    const std::string place = Place(chain);
    out << "hidden: no, it is listed " << (place.empty() ? "at the top" : "under " + place) << "\n";
    return;
  }
  // Listed under a container that comes later in the file, which is not its parent.
  if (const std::optional<std::string> place = ListedPlace(set, *chain.front())) {
    out << "hidden: no, it is listed " << (place->empty() ? "at the top" : "under " + *place)
        << "\n";
    return;
  }
  out << "hidden: yes, the host's listings of visible properties leave it out\n";
  for (const std::string& reason : reasons) out << "  " << reason << "\n";
}

// ---- Read-only or writable ----

void ExplainReadOnly(std::ostream& out, Property& property) {
  if (!property.IsReadOnly()) {
    const bool hasValue = Orvane::VisitValue(&property, [](auto&) {});
    out << "read-only: no" << (hasValue ? ", the user may edit it" : " (it holds no value)")
        << "\n";
    return;
  }
  out << "read-only: yes\n"
      << "  its entry is marked readOnly: the host shows the value but does not let the user edit "
         "it, and saving the set's values leaves it out\n";
}

// ---- The property itself ----

void PrintHeader(std::ostream& out, const LoadedSet& loaded, const SetRequest& request,
                 const RuleView& rules, const RulePlaces& places, const Chain& chain) {
  Property& property = *chain.front();
  out << property.Id() << ": " << KindName(property) << " " << Quoted(std::string(property.Name()))
      << "\n"
      << "  set: " << DescribeSet(loaded, request) << "\n";
  const std::string place = Place(chain);
  out << "  under: " << (place.empty() ? "nothing, it is at the top" : place) << "\n";
  Orvane::VisitValue(&property, [&](auto& value) {
    std::string about = value.Value() == value.DefaultValue()
                            ? "the default"
                            : "default " + Shown(value.DefaultValue());
    if (property.IsNoDefault()) about += ", its entry has noDefault";
    if (property.IsExplicitlySet()) about += ", set explicitly";
    out << "  value: " << Shown(value.Value()) << " (" << about << ")\n";
  });
  for (const OptionRule* option : rules.OptionRulesOn(std::string(property.Id()))) {
    const OptionRule& rule = *option;
    if (rule.kind != Orvane::kUniqueDefault) continue;
    const OptionRuleFacts f = rules.Examine(rule);
    out << "    " << Describe(rule) << ": " << f.status << "; "
        << (f.holds ? "gave the default" : "no effect") << places.After(option) << "\n";
  }
}

// The message for an id the set does not have, with what the database says about it: the set
// for every target is built to look.
std::string NotFound(const LoadedSet& loaded, const std::string& id) {
  std::string message = "no property " + id + " in the set for " + loaded.target;
  try {
    RefPtr<Varelle> all = Orvane::MakeRef<Varelle>("", Orvane::TargetAll, loaded.set->Options(),
                                                   true, loaded.readPath, false,
                                                   loaded.installation);
    RefPtr<Property> found = all->Tree().Get(id);
    if (found && found->AsContainer() != nullptr) {
      message += "; the database has the " + Named(*found) +
                 ", but this set leaves it out with these options";
    } else if (found) {
      message += "; the database has it as a " + KindName(*found) + " for other targets";
    } else {
      message += ", nor in " + loaded.databasePath + " for any target";
      if (loaded.ownDatabase && loaded.set->Options().count("partnum") == 0) {
        message += " (the flash-programmer properties come with --option partnum=PART)";
      }
      std::vector<std::string> ids;
      for (const RefPtr<Property>& p : all->Tree().InIdOrder()) ids.emplace_back(p->Id());
      message += VarelleTools::DidYouMean(id, ids);
    }
  } catch (...) {
    // Only the hint is lost: the set itself was built from the same file.
  }
  return message;
}

int Why(const Arguments& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  if (int status = ReadCommandLine({kCommand, kUsage, {}, {}}, args, line, out, err);
      status >= 0) {
    return status;
  }
  if (line.words.size() != 1) return UsageError(err, kCommand, kUsage, "give exactly one ID");
  const std::string& id = line.words.front();

  const LoadedSet loaded = LoadSet(line.request, kCommand, err);
  if (!loaded.set) return 1;
  RefPtr<Property> property = loaded.set->Tree().Get(id);
  if (!property) return Failure(err, kCommand, NotFound(loaded, id));

  const Chain chain = ChainOf(*loaded.set, property);
  const RuleView rules(*loaded.set);
  const RulePlaces places(loaded);
  PrintHeader(out, loaded, line.request, rules, places, chain);
  out << "\n";
  ExplainDisabled(out, rules, places, chain);
  ExplainHidden(out, *loaded.set, chain);
  ExplainReadOnly(out, *property);
  return FinishOutput(out, err, kCommand, 0);
}

}  // namespace

int RunWhy(const Arguments& args, std::ostream& out, std::ostream& err) {
  return Guarded(kCommand, err, [&] { return Why(args, out, err); });
}

}  // namespace VarelleCheck
