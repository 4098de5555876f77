// Change propagation: the host's events with their trace lines, and the property-rule engine.
#include "propertyset/Varelle.h"

#include "model/Model.h"
#include "shell/HostString.h"
#include "shell/Trace.h"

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

// Marks a source as being evaluated for the length of its evaluation.
class EvaluationScope {
public:
  EvaluationScope(std::unordered_set<std::string>& running, const std::string& id)
      : running_(running), entered_(running.insert(id).second), id_(id) {}
  ~EvaluationScope() {
    if (entered_) running_.erase(id_);
  }
  bool Entered() const { return entered_; }

private:
  std::unordered_set<std::string>& running_;
  bool entered_;
  const std::string& id_;
};

}  // namespace

// A listener may let go of the host's last reference to the set while an event is raised or
// rules are evaluated: each of these steps holds the set (and so its events and rule lists)
// until it is over. A set released that way dies at the end of the outermost step.

void Varelle::OnPropertyChanged(Property* property) {
  RefPtr<Varelle> self(this);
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
  RefPtr<Varelle> self(this);
  EventTrace trace(typeid(*this), word);
  // The event takes the block over; a failed copy raises it with null.
  event->Raise(CopyToHost(id));
}

void Varelle::EvaluateRules(const std::string& sourceId, const std::string& valueText,
                            bool notify) {
  auto indexed = rulesBySource.find(sourceId);
  if (indexed == rulesBySource.end()) return;
  RefPtr<Varelle> self(this);
  // A source whose evaluation is still running is not evaluated again: a cycle through
  // value resets ends here instead of recursing without end.
  EvaluationScope scope(evaluating, sourceId);
  if (!scope.Entered()) return;
  // Copy the positions: nested changes may evaluate other sources meanwhile.
  const std::vector<std::size_t> positions = indexed->second;
  for (std::size_t position : positions) {
    const PropertyRule& rule = propertyRules[position];
    if (!rule.active) continue;
    RefPtr<Property> target = GetProperty(rule.targetId);
    if (!target) continue;
    const bool disabled = target->IsDisabled();
    const bool match = rule.value == valueText;
    // enableIf keeps the target enabled exactly while the source has the value, disableIf
    // keeps it disabled exactly then; call only when the effective state differs.
    const bool wantDisabled = rule.disables ? match : !match;
    if (wantDisabled != disabled) target->SetDisabledState(wantDisabled, notify);
  }
}

void Varelle::ApplyPropertyRules() {
  for (std::size_t i = 0; i < propertyRules.size(); ++i) {
    if (!propertyRules[i].active) continue;
    RefPtr<Property> source = GetProperty(propertyRules[i].sourceId);
    if (!source) continue;
    // Boolean sources evaluate with notify on, Numeric and String sources with it off; the
    // value classes know their own switch. Other kinds are passed over.
    VisitValue(source.get(), [](auto& property) { property.MarkRuleSource(); });
  }
}

}  // namespace Orvane
