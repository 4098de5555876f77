/*
 * Turns the three events of a property set into log entries. Subscriptions attaches one listener
 * to each event; a listener works out the property's id, and for a disable change its new state,
 * and passes them to EventLog::Add. Add prints the entry at once or stores it as JSON text, so
 * json has to be set before the first event arrives.
 */
#include "Events.h"

#include "Console.h"
#include "TreePrinter.h"
#include "hyIVarelleEvents.h"

namespace VarelleHost {

using VarelleClient::HostString;
using VarelleClient::ObjectListener;
using VarelleClient::QueryTo;
using VarelleClient::Ref;
using VarelleClient::StringListener;

// An empty extra leaves out the state: id "a" with extra "disabled" prints "a -> disabled", with
// none just "a".
void EventLog::Add(const std::string& kind, const std::string& id, const std::string& extra) {
  if (json) {
    Json event = {{"event", kind}, {"id", id}};
    if (!extra.empty()) event["state"] = extra;
    lines.push_back(Dump(event));
  } else {
    Print("event: %s %s%s\n", kind.c_str(), id.c_str(), extra.empty() ? "" : (" -> " + extra).c_str());
  }
}

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A subject that does not offer hyIProperty is still logged, with an empty id.
void OnPropertyChanged(EventLog& log, nsISupports* subject) {
  std::string id;
  if (auto property = QueryTo<hyIProperty>(subject)) {
    HostString text;
    property->GetId(text.Out());
    id = text.str();
  }
  log.Add("property changed", id, "");
}

// Reads the new state back through the set, as a host would.
void OnDisableStatusChanged(EventLog& log, hyIVarelle* set, const std::string& id) {
  // Stays empty when the set has no property of that id, and the event is then logged without a
  // state.
  std::string state;
  Ref<hyIProperty> property;
  if (NS_SUCCEEDED(set->GetProperty(id.c_str(), property.Receive())) && property) {
    PRBool disabled = 0;
    property->GetDisabled(&disabled);
    state = disabled ? "disabled" : "enabled";
  }
  log.Add("disable status changed", id, state);
}

Ref<hyIObjectEvent> ChangedEvent(hyIVarelle* set) {
  Ref<hyIObjectEvent> event;
  set->GetPropertyChangedEvent(event.Receive());
  return event;
}

// The value and disable events come through the set's second interface; a set without it
// gives none, and nothing is subscribed.
Ref<hyIStringEvent> StringEvent(hyIVarelle* set,
                                nsresult (NS_STDCALL hyIVarelleEvents::*get)(hyIStringEvent**)) {
  Ref<hyIStringEvent> event;
  // The getter is passed as a member pointer, so one function serves both string events.
  if (auto events = QueryTo<hyIVarelleEvents>(set)) ((*events).*get)(event.Receive());
  return event;
}

}  // namespace

// The listeners hold log by reference and set as a plain pointer, so both must outlive this
// object. An event can arrive as soon as its member is built.
Subscriptions::Subscriptions(hyIVarelle* set, EventLog& log)
    : object_(ChangedEvent(set),
              ObjectListener::Make([&log](nsISupports* subject) { OnPropertyChanged(log, subject); })),
      value_(StringEvent(set, &hyIVarelleEvents::GetPropertyValueChangedEvent),
             StringListener::Make([&log](const char* id) { log.Add("value changed", Text(id), ""); })),
      disable_(StringEvent(set, &hyIVarelleEvents::GetDisableStatusChangedEvent),
               StringListener::Make([&log, set](const char* id) { OnDisableStatusChanged(log, set, Text(id)); })) {}

}  // namespace VarelleHost
