// varelle reset: returns properties of a set to their defaults through their own change step,
// as restoring the defaults does, and prints the events the set raises meanwhile; optionally
// with saved values restored first and the values saved afterwards.
#include "Commands.h"
#include "ResetStep.h"
#include "RuleFacts.h"
#include "Options.h"
#include "SafeFile.h"
#include "SetEvents.h"
#include "SetLoader.h"
#include "VarelleClient.h"
#include "base/Frames.h"
#include "model/Model.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace VarelleCheck {
namespace {

using VarelleClient::HostString;

const char* const kCommand = "reset";

// The usage text before the shared options.
const char* const kUsage =
    "usage: varelle reset (--isa NAME | --generic) [--option NAME=VALUE]... [--db FILE]\n"
    "                     [--values FILE] [--load FILE] [--save FILE] [--force] [--json] ID...\n"
    "Sets each property ID back to its default, as restoring the defaults does, and\n"
    "prints the events the set raises: value changes, and the properties that the\n"
    "rules enable or disable as a result. A reset property no longer counts as set\n"
    "explicitly, so saving leaves it out. An ID that names no property with a value\n"
    "is an error, and then nothing is reset.\n"
    "  --save FILE          write the set's saved values to FILE at the end\n"
    "  --force              let --save and --values replace a file that is read-only for you\n"
    "  --json               print what was done as one JSON object: \"reset\" (id, from, to),\n"
    "                       \"events\" (event, id) and \"saved\" (the files written)\n"
    "Without --values or --save nothing is kept, and standard error says so.\n";

// Where reset's report goes: lines of text as they happen, or with --json one object at the
// end (docs/check.md).
struct Report {
  std::ostream& out;
  bool json = false;
  // Each list starts as an empty array rather than null, so the JSON object shows [] for a list to
  // which nothing was added.
  nlohmann::ordered_json resets = nlohmann::ordered_json::array();
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  nlohmann::ordered_json saved = nlohmann::ordered_json::array();

  // "property changed", "value changed", "disable status changed"; state "enabled" or "disabled"
  // for the last.
  void Event(const std::string& kind, const std::string& id, const std::string& state = "") {
    // Text mode writes at once, so the events appear in the order they are raised. JSON mode only
    // collects them, and Finish prints them later.
    if (!json) {
      out << "event: " << kind << " " << id << (state.empty() ? "" : " -> " + state) << "\n";
      return;
    }
    nlohmann::ordered_json e = {{"event", kind}, {"id", id}};
    // The "state" key is left out when there is no state, which keeps it to disable-status events
    // whose property was found.
    if (!state.empty()) e["state"] = state;
    events.push_back(e);
  }
  void Reset(const std::string& id, const std::string& from, const std::string& to, const std::string& line) {
    if (!json) {
      out << line << "\n";
      return;
    }
    resets.push_back({{"id", id}, {"from", from}, {"to", to}});
  }
  void Saved(const std::string& file) {
    if (!json) {
      out << "saved the values to " << file << "\n";
      return;
    }
    saved.push_back(file);
  }
  void Finish() {
    if (!json) return;
    nlohmann::ordered_json all = {{"format", 1}, {"reset", resets}, {"events", events}, {"saved", saved}};
    // An indent of -1 puts the whole object on one line. The replace handler matters because ids
    // and values may hold bytes that are not valid UTF-8, for which dump would otherwise throw and
    // lose the report.
    out << all.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  }
};

// Prints the set's three events while it lives, one line each, in the reference host's words:
// "event: property changed ID", "event: value changed ID",
// "event: disable status changed ID -> enabled" (the state read back from the set).
class EventPrinter {
public:
  // The listeners capture out and set by reference, so both must outlive the printer.
  EventPrinter(Varelle& set, Report& out)
      : changed_(EventOf(&Varelle::GetPropertyChangedEvent, set),
                 VarelleClient::ObjectListener::Make([&out](nsISupports* subject) {
                   HostString id;
                   if (auto property = VarelleClient::QueryTo<hyIProperty>(subject)) {
                     property->GetId(id.Out());
                   }
                   out.Event("property changed", id.str());
                 })),
        value_(EventOf(&Varelle::GetPropertyValueChangedEvent, set),
               VarelleClient::StringListener::Make([&out](const char* id) {
                 // A std::string must not be built from a null pointer, so a null id becomes the
                 // empty text.
                 out.Event("value changed", id != nullptr ? id : "");
               })),
        disable_(EventOf(&Varelle::GetDisableStatusChangedEvent, set),
                 VarelleClient::StringListener::Make([&out, &set](const char* given) {
                   const std::string id = given != nullptr ? given : "";
                   // The event carries only an id, so the state is looked up in the set at that
                   // moment. If the id finds no property, the state stays empty and Event prints
                   // the line without an arrow.
                   RefPtr<Property> property = set.Tree().Get(id);
                   out.Event("disable status changed", id,
                             property ? property->IsDisabled() ? "disabled" : "enabled" : "");
                 })) {}

private:
  VarelleClient::Subscription<hyIObjectEvent, VarelleClient::ObjectListener> changed_;
  VarelleClient::Subscription<hyIStringEvent, VarelleClient::StringListener> value_;
  VarelleClient::Subscription<hyIStringEvent, VarelleClient::StringListener> disable_;
};

// Why an id cannot be reset before anything is; "" when it can.
std::string Unresettable(const Varelle& set, const std::string& id) {
  RefPtr<Property> property = set.Tree().Get(id);
  if (!property) {
    // The ids are gathered only on this failing path, to find a near match for the hint.
    std::vector<std::string> ids;
    for (const RefPtr<Property>& p : set.Tree().InIdOrder()) ids.emplace_back(p->Id());
    return "no property " + id + " in this set" + VarelleTools::DidYouMean(id, ids);
  }
  // The empty visitor is only a probe: the result of VisitValue tells whether the property has a
  // value to visit, and nothing is changed.
  if (!Orvane::VisitValue(property.get(), [](auto&) {})) {
    return id + " is a " + KindName(*property) + ", which holds no value";
  }
  return {};
}

// Resets one value property, printing what happens; false when it keeps another value.
template <class ValueProperty>
bool ResetOne(ValueProperty& property, Report& out, std::ostream& err) {
  // Both texts are taken before the step, because ResetToDefault changes the value and the old one
  // could not be shown afterwards.
  const std::string before = Shown(property.Value());
  const std::string wanted = Shown(property.DefaultValue());
  // This branch does not return: ResetToDefault still runs below, because a value equal to its
  // default may carry the explicit mark, and that mark has to go for saving to leave the property
  // out.
  if (property.Value() == property.DefaultValue()) {
    out.Reset(std::string(property.Id()), before, wanted,
              std::string(property.Id()) + ": already at its default " + wanted +
                  (property.IsExplicitlySet() ? ", no longer set explicitly" : ""));
  } else if (property.OwnDisabled()) {
    // Returning here skips ResetToDefault, so a disabled property keeps its explicit mark as well
    // as its value.
    Failure(err, kCommand,
            std::string(property.Id()) +
                " is not reset: it is disabled, and a disabled property keeps its "
                "value (" +
                before + "; its default is " + wanted + ")");
    return false;
  } else {
    // Reported before the step runs, so that in text mode this line stands above the events that
    // the step raises.
    out.Reset(std::string(property.Id()), before, wanted,
              std::string(property.Id()) + ": " + before + " -> " + wanted);
  }
  const bool atDefault = ResetToDefault(property);
  if (!atDefault) {
    Failure(err, kCommand,
            std::string(property.Id()) + " is not reset: the property refused its default " +
                wanted + " and keeps " + Shown(property.Value()));
  }
  return atDefault;
}

// Writes the set's saved values to one file and returns 0, or 1 after a message. A null text
// counts as a failure even when the call succeeded, and the file is reported as saved only once it
// has been replaced.
int Save(Varelle& set, const std::string& file, bool force, Report& out, std::ostream& err) {
  HostString text;
  const nsresult rv = set.SaveValues(text.Out());
  if (NS_FAILED(rv) || text.IsNull()) return Failure(err, kCommand, "saving the values failed");
  std::string error;
  if (!VarelleTools::ReplaceFileSafely(file, text.str(), force, error)) {
    return Failure(err, kCommand, "cannot write " + file + ": " + error);
  }
  out.Saved(file);
  return 0;
}

int Reset(const Arguments& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  // A status of 0 or more means the command line has already been answered, with the help text or
  // a usage error. Only -1 lets the command go on.
  if (int status = ReadCommandLine({kCommand, kUsage, {"--force", "--json"}, {"--save"}}, args, line, out, err);
      status >= 0) {
    return status;
  }
  if (line.words.empty()) return UsageError(err, kCommand, kUsage, "give at least one ID");

  const LoadedSet loaded = LoadSet(line.request, kCommand, err);
  // LoadSet has already written the reason, so only the status is left to give.
  if (!loaded.set) return 1;
  Varelle& set = *loaded.set;

  // Every id is checked before any is reset.
  bool refused = false;
  // The loop goes on after a bad id, so one run names each of them. With "reset A B" where only B
  // is unknown, B is reported, A stays untouched and the status is 1.
  for (const std::string& id : line.words) {
    const std::string why = Unresettable(set, id);
    if (why.empty()) continue;
    Failure(err, kCommand, why + "; nothing was reset");
    refused = true;
  }
  if (refused) return 1;

  int status = 0;
  Report report{out, line.json};
  {
    // The inner block ends the subscriptions before anything is saved, so the report holds only
    // events raised while resetting.
    EventPrinter printer(set, report);
    // Properties are reset in the order given, so the rules react to each change before the next
    // ID is handled. An ID given twice is handled twice, and normally the second pass finds it
    // already at its default.
    for (const std::string& id : line.words) {
      RefPtr<Property> property = set.Tree().Get(id);
      Orvane::VisitValue(property.get(), [&](auto& value) {
        // A refusal is remembered in the status but does not stop the loop, so the remaining IDs
        // are still reset.
        if (!ResetOne(value, report, err)) status = 1;
      });
    }
  }
  const bool force = line.switches.count("--force") != 0;
  const auto save = line.values.find("--save");
  // Saving goes ahead even when a reset failed, and the two files are independent: if writing the
  // --values file fails, the --save file is still tried and the status ends as 1.
  if (!line.request.values.empty() && Save(set, line.request.values, force, report, err) != 0) status = 1;
  if (save != line.values.end() && Save(set, save->second, force, report, err) != 0) status = 1;
  if (line.request.values.empty() && save == line.values.end()) {
    // The notice goes to standard error, so with --json standard output holds nothing but the
    // object.
    err << "varelle " << kCommand << ": nothing saved: use --values FILE or --save FILE\n";
  }
  // This has to follow the saves, since the "saved" list is filled by them.
  report.Finish();
  return FinishOutput(out, err, kCommand, status);
}

}  // namespace

int RunReset(const Arguments& args, std::ostream& out, std::ostream& err) {
  return Guarded(kCommand, err, [&] { return Reset(args, out, err); });
}

}  // namespace VarelleCheck
