// Change propagation: the host's events with their trace lines, and the way into the rule
// engine (RuleEngine.cpp) while the set is held.
#include "propertyset/Varelle.h"

#include "model/Model.h"
#include "base/HostString.h"
#include "base/Trace.h"

#include <new>
#include <string>
#include <typeinfo>

namespace Orvane {
namespace {

// The two trace lines around one raise, each written only if tracing is on at that moment. The
// class name is worked out once per raise, and only when a line is written.
class EventTrace {
public:
  EventTrace(const std::type_info& type, const char* word) : type_(type), word_(word) {
    Line(kPhaseBefore);
  }
  ~EventTrace() {
    try {
      Line(kPhaseAfter);
    } catch (const std::bad_alloc&) {
      // No memory for the name: the closing line is dropped rather than the host ended.
    }
  }

  EventTrace(const EventTrace&) = delete;
  EventTrace& operator=(const EventTrace&) = delete;

private:
  void Line(TracePhase phase) {
    if (!TraceEnabled()) return;
    if (className_.empty()) className_ = RuntimeClassName(type_);
    Trace(kChannelEvents, phase, "%s::On%s()", className_.c_str(), word_);
  }

  const std::type_info& type_;
  const char* word_;
  std::string className_;
};

}  // namespace

// A listener may let go of the host's last reference to the set while an event is raised or
// rules are evaluated: each of these steps holds the set (and so its events and rule lists)
// until it is over. A set released that way dies at the end of the outermost step. A set whose
// count has already reached zero is being destroyed (perhaps on another thread) and is left
// alone.

RefPtr<Varelle> Varelle::HoldSelf() { return RefPtr<Varelle>::Adopt(TryAddRef() ? this : nullptr); }

void Varelle::OnPropertyChanged(Property* property) {
  RefPtr<Varelle> self = HoldSelf();
  if (!self) return;
  RefPtr<Property> hold(property);
  EventTrace trace(typeid(*this), "PropertyChanged");
  propertyChangedEvent->Raise(static_cast<hyIProperty*>(property));
}

void Varelle::OnPropertyValueChanged(std::string_view id) {
  RaiseStringEvent(propertyValueChangedEvent.get(), "PropertyValueChanged", id);
}

void Varelle::OnDisableStatusChanged(std::string_view id) {
  RaiseStringEvent(disableStatusChangedEvent.get(), "DisableStatusChanged", id);
}

void Varelle::RaiseStringEvent(hyIStringEvent* event, const char* word, std::string_view id) {
  RefPtr<Varelle> self = HoldSelf();
  if (!self) return;
  EventTrace trace(typeid(*this), word);
  // The event takes the block over; a failed copy raises it with null.
  event->Raise(CopyToHost(id));
}

void Varelle::EvaluateRules(std::string_view sourceId, const std::string& valueText, bool notify) {
  RefPtr<Varelle> self = HoldSelf();
  if (!self) return;
  rules.Evaluate(sourceId, valueText, notify);
}

}  // namespace Orvane
