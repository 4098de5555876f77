// One of a component's host events: made with its owner, and torn down before the owner lets
// go of it, on every way out (a failed construction included).
#pragma once

#include "Kernova/Events.h"
#include "base/RefPtr.h"

#include <new>

namespace Orvane {

template <class Event>
class OwnedEvent {
public:
  OwnedEvent() {
    Event* raw = nullptr;
    if (NS_FAILED(Kernfold::CreateIEvent(nullptr, &raw)) || raw == nullptr) throw std::bad_alloc();
    event_ = RefPtr<Event>::Adopt(raw);
  }
  ~OwnedEvent() { event_->Teardown(); }
  OwnedEvent(const OwnedEvent&) = delete;
  OwnedEvent& operator=(const OwnedEvent&) = delete;

  Event* operator->() const { return event_.get(); }
  Event* get() const { return event_.get(); }
  // One more reference, for an out-parameter.
  nsresult HandOut(Event** out) const {
    RefPtr<Event> copy = event_;
    *out = copy.Forget();
    return NS_OK;
  }

private:
  RefPtr<Event> event_;
};

}  // namespace Orvane
