// varelle reset: returns properties of a set to their defaults through their own change step,
// as restoring the defaults does, and prints the events the set raises meanwhile; optionally
// with saved values restored first and the values saved afterwards.
#include "Commands.h"
#include "RuleFacts.h"
#include "SafeFile.h"
#include "SetLoader.h"
#include "VarelleClient.h"
#include "base/Frames.h"
#include "model/Model.h"

#include <vector>

namespace VarelleCheck {
namespace {

using VarelleClient::HostString;

const char* const kCommand = "reset";

// The usage text before the shared options.
const char* const kUsage =
    "usage: varelle reset --isa NAME [--option NAME=VALUE]... [--db FILE] [--load FILE]\n"
    "                     [--save FILE [--force]] ID...\n"
    "Sets each property ID back to its default, as restoring the defaults does, and\n"
    "prints the events the set raises: value changes, and the properties that the\n"
    "rules enable or disable as a result. A reset property no longer counts as set\n"
    "explicitly, so saving leaves it out. An ID that names no property with a value\n"
    "is an error, and then nothing is reset.\n"
    "  --save FILE          write the set's saved values to FILE at the end\n"
    "  --force              let --save replace a file that is read-only for you\n";

// One subscription to one of the set's events, undone when it goes.
template <class Event, class Listener>
class Subscription {
public:
  Subscription(RefPtr<Event> event, RefPtr<Listener> listener)
      : event_(std::move(event)), listener_(std::move(listener)) {
    if (event_) event_->Subscribe(listener_.get());
  }
  ~Subscription() {
    if (event_) event_->Unsubscribe(listener_.get());
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

private:
  RefPtr<Event> event_;
  RefPtr<Listener> listener_;
};

template <class Event>
RefPtr<Event> EventOf(nsresult (NS_STDCALL Varelle::*get)(Event**), Varelle& set) {
  RefPtr<Event> event;
  (set.*get)(event.Receive());
  return event;
}

// Prints the set's three events while it lives, one line each, in the reference host's words:
// "event: property changed ID", "event: value changed ID",
// "event: disable status changed ID -> enabled" (the state read back from the set).
class EventPrinter {
public:
  EventPrinter(Varelle& set, std::ostream& out)
      : changed_(EventOf(&Varelle::GetPropertyChangedEvent, set),
                 VarelleClient::ObjectListener::Make([&out](nsISupports* subject) {
                   HostString id;
                   if (auto property = VarelleClient::QueryTo<hyIProperty>(subject)) {
                     property->GetId(id.Out());
                   }
                   out << "event: property changed " << id.str() << "\n";
                 })),
        value_(EventOf(&Varelle::GetPropertyValueChangedEvent, set),
               VarelleClient::StringListener::Make([&out](const char* id) {
                 out << "event: value changed " << (id != nullptr ? id : "") << "\n";
               })),
        disable_(EventOf(&Varelle::GetDisableStatusChangedEvent, set),
                 VarelleClient::StringListener::Make([&out, &set](const char* given) {
                   const std::string id = given != nullptr ? given : "";
                   RefPtr<Property> property = set.Tree().Get(id);
                   out << "event: disable status changed " << id
                       << (property ? property->IsDisabled() ? " -> disabled" : " -> enabled" : "")
                       << "\n";
                 })) {}

private:
  Subscription<hyIObjectEvent, VarelleClient::ObjectListener> changed_;
  Subscription<hyIStringEvent, VarelleClient::StringListener> value_;
  Subscription<hyIStringEvent, VarelleClient::StringListener> disable_;
};

// Why an id cannot be reset before anything is; "" when it can.
std::string Unresettable(const Varelle& set, const std::string& id) {
  RefPtr<Property> property = set.Tree().Get(id);
  if (!property) return "no property " + id + " in this set";
  if (!Orvane::VisitValue(property.get(), [](auto&) {})) {
    return id + " is a " + KindName(*property) + ", which holds no value";
  }
  return {};
}

// Resets one value property, printing what happens; false when it keeps another value.
template <class ValueProperty>
bool ResetOne(ValueProperty& property, std::ostream& out, std::ostream& err) {
  const std::string before = Shown(property.Value());
  const std::string wanted = Shown(property.DefaultValue());
  if (property.Value() == property.DefaultValue()) {
    out << property.Id() << ": already at its default " << wanted
        << (property.IsExplicitlySet() ? ", no longer set explicitly" : "") << "\n";
  } else if (property.OwnDisabled()) {
    Failure(err, kCommand,
            property.Id() + " is not reset: it is disabled, and a disabled property keeps its "
            "value (" + before + "; its default is " + wanted + ")");
    return false;
  } else {
    out << property.Id() << ": " << before << " -> " << wanted << "\n";
  }
  // The step that restoring the defaults takes, inside a writer frame as the host's calls
  // are; then the mark goes, as the value is the default again.
  bool atDefault = false;
  Orvane::WriterFrame(property, [&] {
    property.RestoreDefault();
    atDefault = property.Value() == property.DefaultValue();
    if (atDefault) property.SetExplicitlySet(false);
    return NS_OK;
  });
  if (!atDefault) {
    Failure(err, kCommand,
            property.Id() + " is not reset: the property refused its default " + wanted +
                " and keeps " + Shown(property.Value()));
  }
  return atDefault;
}

int Save(Varelle& set, const std::string& file, bool force, std::ostream& out, std::ostream& err) {
  HostString text;
  const nsresult rv = set.SaveValues(text.Out());
  if (NS_FAILED(rv) || text.IsNull()) return Failure(err, kCommand, "saving the values failed");
  std::string error;
  if (!VarelleTools::ReplaceFileSafely(file, text.str(), force, error)) {
    return Failure(err, kCommand, "cannot write " + file + ": " + error);
  }
  out << "saved the values to " << file << "\n";
  return 0;
}

int Reset(const Arguments& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  if (int status = ReadCommandLine({kCommand, kUsage, {"--force"}, {"--save"}}, args, line, out, err);
      status >= 0) {
    return status;
  }
  if (line.words.empty()) return UsageError(err, kCommand, kUsage, "give at least one ID");

  const LoadedSet loaded = LoadSet(line.request, kCommand, err);
  if (!loaded.set) return 1;
  Varelle& set = *loaded.set;

  // Every id is checked before any is reset.
  bool refused = false;
  for (const std::string& id : line.words) {
    const std::string why = Unresettable(set, id);
    if (why.empty()) continue;
    Failure(err, kCommand, why + "; nothing was reset");
    refused = true;
  }
  if (refused) return 1;

  int status = 0;
  {
    EventPrinter printer(set, out);
    for (const std::string& id : line.words) {
      RefPtr<Property> property = set.Tree().Get(id);
      Orvane::VisitValue(property.get(), [&](auto& value) {
        if (!ResetOne(value, out, err)) status = 1;
      });
    }
  }
  const auto save = line.values.find("--save");
  if (save != line.values.end()) {
    if (Save(set, save->second, line.switches.count("--force") != 0, out, err) != 0) status = 1;
  }
  return FinishOutput(out, err, kCommand, status);
}

}  // namespace

int RunReset(const Arguments& args, std::ostream& out, std::ostream& err) {
  return Guarded(kCommand, err, [&] { return Reset(args, out, err); });
}

}  // namespace VarelleCheck
