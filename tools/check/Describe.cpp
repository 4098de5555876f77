// varelle describe: everything about one property of a set in one place: its type, name,
// value and default, range or choices, flags and parent, the rules and option rules that act
// on it and the rules it is the source of, each with the file:line of its condition. It lives
// beside why, with the library's code linked in, because the rules and the places they are
// written are not part of what a host sees through the interfaces.
#include "Commands.h"
#include "DatabaseModel.h"
#include "Options.h"
#include "RuleFacts.h"
#include "SetLoader.h"
#include "ValueJson.h"
#include "model/Model.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace VarelleCheck {
namespace {

using Json = nlohmann::ordered_json;
using Checker::Database;
using Checker::Entry;
using Checker::ListItem;

const char* const kCommand = "describe";

const char* const kUsage =
    "usage: varelle describe (--isa NAME | --generic) [--option NAME=VALUE]... [--db FILE]\n"
    "                        [--values FILE] [--load FILE] [--json] ID\n"
    "Describes the property ID: its type, name, value and default, range or choices, flags,\n"
    "parent, the rules and option rules that act on it and the rules it is the source of,\n"
    "each with the FILE:LINE of its condition in the database. An unknown ID is an error\n"
    "(exit status 1), with the nearest id on standard error.\n"
    "  --json               print it as one JSON object\n";

// The line of the first condition item in items that matches; 0 when none does (a rule
// of a per-part file, say).
std::uint64_t LineOf(const std::vector<ListItem>& items, const std::string& tag, const std::string* id,
                     const std::string& text) {
  // A null id leaves the attribute out of the test, as for option conditions, whose tag is the
  // option's name; with an id, an item without the attribute never matches. The text must be
  // exactly equal, and the first of several matches wins.
  for (const ListItem& item : items) {
    if (item.tag == tag && (id == nullptr || (item.hasId && item.id == *id)) && item.text == text) {
      return item.at.line;
    }
  }
  return 0;
}

// Where a rule on target is written: its condition's line in the entries of target.
std::uint64_t RuleLine(const Database& db, const std::string& target, const PropertyRule* p,
                       const OptionRule* o) {
  // One of p and o must be non-null: when p is null, o is used without a test. Several entries may
  // share the target's id, so they are tried in document order until one yields a line; an id the
  // file does not hold gives 0.
  const auto entries = db.byId.find(target);
  if (entries == db.byId.end()) return 0;
  for (std::size_t index : entries->second) {
    const Entry& e = db.entries[index];
    std::uint64_t line = 0;
    if (p != nullptr) {
      line = LineOf(p->disables ? e.disableIf.items : e.enableIf.items, "property", &p->sourceId, p->value);
    } else if (o->kind == Orvane::kUniqueDefault) {
      for (const Checker::UniqueDefault& u : e.uniqueDefaults) {
        // LineOf is only a yes or no test here. The line kept is that of the unique default
        // itself, and it counts only when both its value and one of its conditions fit the rule.
        if (u.value == o->value && LineOf(u.conditions, o->option, nullptr, o->expected) != 0) line = u.at.line;
        if (line != 0) break;
      }
    } else {
      line = LineOf(o->kind == Orvane::kDisableIf ? e.disableIf.items : e.enableIf.items, o->option, nullptr,
                    o->expected);
    }
    if (line != 0) return line;
  }
  return 0;
}

std::string Place(const std::string& file, std::uint64_t line) {
  return line == 0 ? file : file + ":" + std::to_string(line);
}

// Gathers the facts into one JSON object first, then either prints that object or builds the text
// form from it, so that both forms show the same data.
int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  if (int status = ReadCommandLine({kCommand, kUsage, {"--json"}, {}}, args, line, out, err); status >= 0) {
    return status;
  }
  if (line.words.size() != 1) return UsageError(err, kCommand, kUsage, "give exactly one ID");
  const std::string& id = line.words.front();
  const LoadedSet loaded = LoadSet(line.request, kCommand, err);
  if (!loaded.set) return 1;
  Varelle& set = *loaded.set;
  RefPtr<Property> property = set.Tree().Get(id);
  if (!property) {
    std::vector<std::string> ids;
    for (const RefPtr<Property>& p : set.Tree().InIdOrder()) ids.emplace_back(p->Id());
    return Failure(err, kCommand, "no property " + id + " in this set" + VarelleTools::DidYouMean(id, ids));
  }

  Database db;
  Checker::DatabaseBuilder builder(db);
  Checker::ScanFile({loaded.readPath, "", "", ""}, &builder);
  const RuleView rules(set);

  // An ordered_json keeps its keys in the order they are added, so the order of these statements
  // is the order of the printed object.
  Json j = {{"id", id}, {"type", KindName(*property)}, {"name", property->Name()}};
  // The text form below looks for value, default, lower and upper; nothing else here sets them, so
  // they can come only from this call.
  AddValueFields(j, *property);
  if (auto* c = dynamic_cast<Orvane::ChoiceListProperty*>(property.get())) j["choices"] = c->Values();
  j["disabled"] = property->IsDisabled();
  j["readOnly"] = property->IsReadOnly();
  j["hidden"] = !property->IsVisible();
  j["explicitlySet"] = property->IsExplicitlySet();
  j["parent"] = set.Tree().ParentOf(id);
  const std::string file = loaded.readPath;
  Json on = Json::array(), optionRules = Json::array(), from = Json::array();
  for (const PropertyRule* rule : rules.PropertyRulesOn(id)) {
    on.push_back({{"rule", Describe(*rule)}, {"at", Place(file, RuleLine(db, id, rule, nullptr))},
                  {"status", rules.Examine(*rule).status}});
  }
  for (const OptionRule* rule : rules.OptionRulesOn(id)) {
    optionRules.push_back({{"rule", Describe(*rule)}, {"at", Place(file, RuleLine(db, id, nullptr, rule))},
                           {"status", rules.Examine(*rule).status}});
  }
  // The other direction: rules whose condition looks at this property. Such a condition is written
  // in the entry of the property it acts on, so the line is looked up under targetId, not under
  // id.
  for (const PropertyRule& rule : set.Rules().PropertyRules()) {
    if (rule.sourceId != id) continue;
    from.push_back({{"target", rule.targetId}, {"rule", Describe(rule)},
                    {"at", Place(file, RuleLine(db, rule.targetId, &rule, nullptr))}});
  }
  j["rules"] = on;
  j["optionRules"] = optionRules;
  j["sourceOf"] = from;

  if (line.json) {
    // The replace handler writes a replacement character for bytes that are not UTF-8, where the
    // default one would throw.
    out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    return FinishOutput(out, err, kCommand, 0);
  }
  auto text = [](const Json& v) { return v.is_string() ? Quoted(v.get<std::string>()) : v.dump(); };
  out << id << ": " << j["type"].get<std::string>() << " " << Quoted(std::string(property->Name()))
      << "\n";
  if (j.contains("value")) out << "  value: " << text(j["value"]) << ", default " << text(j["default"]) << "\n";
  if (j.contains("lower")) out << "  range: " << j["lower"].dump() << ".." << j["upper"].dump() << "\n";
  if (j.contains("choices")) {
    std::string choices;
    for (const auto& c : j["choices"]) choices += (choices.empty() ? "" : ", ") + c.get<std::string>();
    out << "  choices: " << choices << "\n";
  }
  std::string flags;
  for (const char* flag : {"disabled", "readOnly", "hidden", "explicitlySet"}) {
    // Each name must be a key set to a bool above: indexing a missing key would add a null, on
    // which get<bool> throws. With disabled and hidden true the text is "disabled, hidden".
    if (j[flag].get<bool>()) flags += (flags.empty() ? "" : ", ") + std::string(flag);
  }
  out << "  flags: " << (flags.empty() ? std::string("none") : flags) << "\n";
  out << "  parent: " << (j["parent"].get<std::string>().empty() ? "(top level)" : j["parent"].get<std::string>())
      << "\n";
  auto list = [&out](const char* title, const Json& items, const char* key) {
    out << "  " << title << ":" << (items.empty() ? " none" : "") << "\n";
    for (const auto& r : items) {
      out << "    " << r["at"].get<std::string>() << ": " << r[key].get<std::string>();
      // Rules on the property carry a status and rules it is the source of carry a target; these
      // tests let one function print all three lists.
      if (r.contains("status")) out << "; " << r["status"].get<std::string>();
      if (r.contains("target")) out << " (on " << r["target"].get<std::string>() << ")";
      out << "\n";
    }
  };
  list("rules on it", on, "rule");
  list("option rules on it", optionRules, "rule");
  list("rules it is the source of", from, "rule");
  return FinishOutput(out, err, kCommand, 0);
}

}  // namespace

int RunDescribe(const Arguments& args, std::ostream& out, std::ostream& err) {
  return Guarded(kCommand, err, [&] { return Run(args, out, err); });
}

}  // namespace VarelleCheck
