// Change propagation: the host's events with their trace lines, and the property-rule engine.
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

// One entry of the evaluation work list: the evaluation of one source's rules, at its next
// rule; or, below the evaluation that a reset made due, the rest of the disable that reset
// belongs to.
struct Varelle::EvaluationStep {
  // Evaluation of a source.
  std::string sourceId;
  std::string valueText;
  bool notify = false;
  std::vector<std::size_t> positions;  // a copy: nested changes may add rules meanwhile
  std::size_t next = 0;
  std::uint64_t startedAt = 0;
  // The rest of a disable: set when this entry is one.
  RefPtr<Property> target;
  bool disabled = false;
};

bool Varelle::BeginEvaluation(std::vector<EvaluationStep>& work, const std::string& sourceId,
                              const std::string& valueText, bool notify) {
  auto indexed = rulesBySource.find(sourceId);
  if (indexed == rulesBySource.end()) return false;
  const SourceRules& rules = indexed->second;
  if (rules.quiet && rules.quietAt == Property::ChangeCount() && rules.quietValue == valueText) {
    return false;
  }
  // A source whose evaluation is still running is not evaluated again: a cycle through
  // value resets ends here instead of going on without end.
  if (!evaluating.insert(sourceId).second) return false;
  EvaluationStep step;
  step.sourceId = sourceId;
  step.valueText = valueText;
  step.notify = notify;
  step.positions = rules.positions;
  step.startedAt = Property::ChangeCount();
  work.push_back(std::move(step));
  return true;
}

void Varelle::FinishEvaluation(const EvaluationStep& step) {
  evaluating.erase(step.sourceId);
  auto indexed = rulesBySource.find(step.sourceId);
  if (indexed == rulesBySource.end()) return;
  SourceRules& rules = indexed->second;
  rules.quiet = Property::ChangeCount() == step.startedAt;
  rules.quietAt = step.startedAt;
  rules.quietValue = step.valueText;
}

// The rule engine. Effects and events come in the order of a depth-first evaluation: a rule
// whose target is a resetting Boolean changes the target's value (with its events), then
// evaluates the target's own rules completely, then sets the target's flag (with its event),
// before the next rule of the source. The work list keeps that order without using the stack
// for it, so a chain of rules of any length runs in constant stack depth.
void Varelle::EvaluateRules(const std::string& sourceId, const std::string& valueText,
                            bool notify) {
  RefPtr<Varelle> self = HoldSelf();
  if (!self) return;
  std::vector<EvaluationStep> work;
  if (!BeginEvaluation(work, sourceId, valueText, notify)) return;
  while (!work.empty()) {
    if (work.back().target) {
      const EvaluationStep rest = std::move(work.back());
      work.pop_back();
      rest.target->SetDisabledFlag(rest.disabled, rest.notify);
      continue;
    }
    if (work.back().next == work.back().positions.size()) {
      FinishEvaluation(work.back());
      work.pop_back();
      continue;
    }
    EvaluationStep& current = work.back();
    const bool stepNotify = current.notify;
    // Read before anything below reaches a listener, which may add rules (moving the list).
    const PropertyRule& rule = propertyRules[current.positions[current.next++]];
    if (!rule.active) continue;
    RefPtr<Property> target = GetProperty(rule.targetId);
    if (!target) continue;
    const bool disabled = target->IsDisabled();
    const bool match = rule.value == current.valueText;
    // enableIf keeps the target enabled exactly while the source has the value, disableIf
    // keeps it disabled exactly then; act only when the effective state differs.
    const bool wantDisabled = rule.disables ? match : !match;
    if (wantDisabled == disabled) continue;
    // Listeners of the reset's events may come back in; their own changes evaluate on a work
    // list of their own.
    std::optional<std::string> resetText = target->ResetBeforeDisable(wantDisabled);
    EvaluationStep rest;
    rest.notify = stepNotify;
    rest.target = target;
    rest.disabled = wantDisabled;
    work.push_back(std::move(rest));
    if (resetText) BeginEvaluation(work, target->Id(), *resetText, true);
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
