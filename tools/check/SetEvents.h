// One of a linked set's events, as the reference a host holds: for the commands that follow
// the set's events (reset, serve) through VarelleClient::Subscription.
#pragma once

#include "VarelleClient.h"
#include "propertyset/Varelle.h"

namespace VarelleCheck {

template <class Event>
VarelleClient::Ref<Event> EventOf(nsresult (NS_STDCALL Orvane::Varelle::*get)(Event**),
                                  Orvane::Varelle& set) {
  VarelleClient::Ref<Event> event;
  (set.*get)(event.Receive());
  return event;
}

}  // namespace VarelleCheck
