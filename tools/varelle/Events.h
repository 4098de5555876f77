// Listens to a property set's three events and records each one for printing.
#pragma once

#include "VarelleClient.h"
#include "hyIObjectEvent.h"
#include "hyIStringEvent.h"
#include "hyIVarelle.h"

#include <string>
#include <vector>

namespace VarelleHost {

// The events seen: printed at once as text, or kept as JSON objects for the listing.
struct EventLog {
  bool json = false;
  std::vector<std::string> lines;  // JSON objects, when printing JSON

  void Add(const std::string& kind, const std::string& id, const std::string& extra);
};

// Subscribes to the property-changed, value-changed and disable-status-changed events of set
// for the life of the object, and adds each event to log.
class Subscriptions {
public:
  Subscriptions(hyIVarelle* set, EventLog& log);

private:
  VarelleClient::Subscription<hyIObjectEvent, VarelleClient::ObjectListener> object_;
  VarelleClient::Subscription<hyIStringEvent, VarelleClient::StringListener> value_;
  VarelleClient::Subscription<hyIStringEvent, VarelleClient::StringListener> disable_;
};

}  // namespace VarelleHost
