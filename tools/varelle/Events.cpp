/*
 * Turns a property set's notifications into log entries. Subscriptions fetches the event objects,
 * makes a listener for each kind and subscribes them; when an event fires, the listener works out
 * the property's id, and for a disable change its new state, and passes them to EventLog::Add. The
 * listeners keep a plain reference to the log and a plain pointer to the set, so both must outlive
 * the Subscriptions object.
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

void EventLog::Add(const std::string& kind, const std::string& id, const std::string& extra) {
  if (json) {
    Json event = {{"event", kind}, {"id", id}};
    // The key is present only when there is a state to report.
    if (!extra.empty()) event["state"] = extra;
    lines.push_back(Dump(event));
  } else {
    // Gives, say, "event: disable status changed P1 -> disabled". The joined temporary lives until
    // Print returns, so its c_str() stays valid for the call.
    Print("event: %s %s%s\n", kind.c_str(), id.c_str(), extra.empty() ? "" : (" -> " + extra).c_str());
  }
}

namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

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
  // Stays empty when the property cannot be fetched; the event is then still logged, just without
  // a state.
  std::string state;
  Ref<hyIProperty> property;
  if (NS_SUCCEEDED(set->GetProperty(id.c_str(), property.Receive())) && property) {
    PRBool disabled = 0;
    property->GetDisabled(&disabled);
    state = disabled ? "disabled" : "enabled";
  }
  log.Add("disable status changed", id, state);
}

}  // namespace

Subscriptions::Subscriptions(hyIVarelle* set, EventLog& log) {
  set->GetPropertyChangedEvent(objectEvent_.Receive());
  // A set that does not answer this interface leaves both string events empty, and only the
  // property-changed event is followed.
  if (auto events = QueryTo<hyIVarelleEvents>(set)) {
    events->GetPropertyValueChangedEvent(valueEvent_.Receive());
    events->GetDisableStatusChangedEvent(disableEvent_.Receive());
  }
  objectListener_ = ObjectListener::Make([&log](nsISupports* subject) { OnPropertyChanged(log, subject); });
  valueListener_ = StringListener::Make([&log](const char* id) { log.Add("value changed", Text(id), ""); });
  disableListener_ =
      StringListener::Make([&log, set](const char* id) { OnDisableStatusChanged(log, set, Text(id)); });
  if (objectEvent_) objectEvent_->Subscribe(objectListener_.get());
  if (valueEvent_) valueEvent_->Subscribe(valueListener_.get());
  if (disableEvent_) disableEvent_->Subscribe(disableListener_.get());
}

// Runs before the members release their references, so the events and listeners still exist while
// they are being parted.
Subscriptions::~Subscriptions() {
  if (objectEvent_) objectEvent_->Unsubscribe(objectListener_.get());
  if (valueEvent_) valueEvent_->Unsubscribe(valueListener_.get());
  if (disableEvent_) disableEvent_->Unsubscribe(disableListener_.get());
}

}  // namespace VarelleHost
