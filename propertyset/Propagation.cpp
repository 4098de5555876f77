// Change propagation: the host's events with their trace lines, and the way into the rule
// engine (RuleEngine.cpp) while the set is held.
#include "propertyset/Varelle.h"

#include "model/Model.h"
#include "base/HostString.h"
#include "base/Trace.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Orvane {
namespace {

// The set's class name as its run-time type information reports it, demangled for people.
const std::string& ClassName(const std::type_info& type) {
  static const std::string name = [&type] {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
  }();
  return name;
}

// The two trace lines around one raise.
class EventTrace {
public:
  EventTrace(const std::type_info& type, const char* word) : className_(ClassName(type)), word_(word) {
    Trace(kChannelEvents, kPhaseBefore, "%s::On%s()", className_.c_str(), word_);
  }
  ~EventTrace() { Trace(kChannelEvents, kPhaseAfter, "%s::On%s()", className_.c_str(), word_); }

private:
  const std::string& className_;
  const char* word_;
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

void Varelle::OnPropertyValueChanged(const std::string& id) {
  RaiseStringEvent(propertyValueChangedEvent.get(), "PropertyValueChanged", id);
}

void Varelle::OnDisableStatusChanged(const std::string& id) {
  RaiseStringEvent(disableStatusChangedEvent.get(), "DisableStatusChanged", id);
}

void Varelle::RaiseStringEvent(hyIStringEvent* event, const char* word, const std::string& id) {
  RefPtr<Varelle> self = HoldSelf();
  if (!self) return;
  EventTrace trace(typeid(*this), word);
  // The event takes the block over; a failed copy raises it with null.
  event->Raise(CopyToHost(id));
}

void Varelle::EvaluateRules(const std::string& sourceId, const std::string& valueText,
                            bool notify) {
  RefPtr<Varelle> self = HoldSelf();
  if (!self) return;
  rules.Evaluate(sourceId, valueText, notify);
}

}  // namespace Orvane
