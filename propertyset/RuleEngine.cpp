#include "propertyset/RuleEngine.h"

#include "model/Model.h"
#include "base/LockCheck.h"
#include "base/Report.h"
#include "persist/IntegerText.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <optional>
#include <utility>

namespace Orvane {
namespace {

const char* const kFromDevice = "FROM_DEVICE";

void ApplyUniqueDefault(Property* target, const std::string& text) {
  VisitValue(target, [&](auto& property) {
    property.SetDefaultValue(ValueOfText(text, property.Value()));
  });
}

}  // namespace

void RuleEngine::AddPropertyRule(PropertyRule rule) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  rulesBySource[rule.sourceId].positions.push_back(propertyRules.size());
  tree.Counts().NoteChange();
  propertyRules.push_back(std::move(rule));
}

void RuleEngine::Reserve(std::size_t morePropertyRules, std::size_t moreOptionRules) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  propertyRules.reserve(propertyRules.size() + morePropertyRules);
  optionRules.reserve(optionRules.size() + moreOptionRules);
}

void RuleEngine::AddOptionRule(OptionRule rule) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  optionRules.push_back(std::move(rule));
}

void RuleEngine::ApplyOptionRules(const hyOptionsMap& options) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  // By position, on a copy of each record: the notifications below reach the host's listeners,
  // which may come back through the manager with new options, and its flash step then adds
  // records (moving the list) and options while this pass is still walking them.
  for (std::size_t i = 0; i < optionRules.size(); ++i) {
    const OptionRule rule = optionRules[i];
    auto option = options.find(rule.option);
    if (option == options.end()) continue;
    const std::string optionValue = option->second;
    const bool holds = boost::algorithm::to_upper_copy(optionValue) ==
                           boost::algorithm::to_upper_copy(rule.expected) ||
                       rule.value == kFromDevice;
    if (!holds) continue;
    // A record whose target was never built is passed over; the records after it still apply.
    RefPtr<Property> target = tree.GetProperty(rule.targetId);
    if (!target) continue;
    switch (rule.kind) {
      case kUniqueDefault:
        ApplyUniqueDefault(target.get(), rule.value == kFromDevice ? optionValue : rule.value);
        break;
      case kEnableIf:
        if (target->IsDisabled()) target->SetDisabledState(false, true);
        DeactivatePropertyRules(rule.targetId, kEnableIf);
        break;
      case kDisableIf:
        if (!target->IsDisabled()) target->SetDisabledState(true, true);
        DeactivatePropertyRules(rule.targetId, kDisableIf);
        break;
      default:
        break;
    }
  }
}

void RuleEngine::DeactivatePropertyRules(const std::string& id, PRInt32 direction) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  if (direction != kEnableIf && direction != kDisableIf) return;
  const bool disables = direction == kDisableIf;
  // The index by target catches up with the rules added since it was last used.
  for (; targetsIndexed < propertyRules.size(); ++targetsIndexed) {
    rulesByTarget[propertyRules[targetsIndexed].targetId].push_back(targetsIndexed);
  }
  auto indexed = rulesByTarget.find(id);
  if (indexed == rulesByTarget.end()) return;
  for (std::size_t position : indexed->second) {
    PropertyRule& rule = propertyRules[position];
    if (rule.disables == disables) rule.active = false;
  }
  tree.Counts().NoteChange();
}

// One entry of the evaluation work list: the evaluation of one source's rules, at its next
// rule; or, below the evaluation that a reset made due, the rest of the disable that reset
// belongs to.
struct RuleEngine::EvaluationStep {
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

// The work list of one Evaluate, at the depth it runs at. Left early by an exception (no
// memory), it forgets the evaluations still on it, so that their sources evaluate again later.
class RuleEngine::WorkList {
public:
  explicit WorkList(RuleEngine& engine) : engine(engine) {
    if (engine.depth++ == 0) ++engine.outermostRuns;
  }
  ~WorkList() {
    for (const EvaluationStep& step : steps) {
      if (step.target) continue;
      engine.evaluating.erase(step.sourceId);
      auto indexed = engine.rulesBySource.find(step.sourceId);
      if (indexed != engine.rulesBySource.end()) indexed->second.again = false;
    }
    --engine.depth;
  }
  WorkList(const WorkList&) = delete;
  WorkList& operator=(const WorkList&) = delete;

  std::vector<EvaluationStep> steps;

private:
  RuleEngine& engine;
};

bool RuleEngine::BeginEvaluation(std::vector<EvaluationStep>& work, const std::string& sourceId,
                              const std::string& valueText, bool notify) {
  auto indexed = rulesBySource.find(sourceId);
  if (indexed == rulesBySource.end()) return false;
  SourceRules& rules = indexed->second;
  // A source whose evaluation is still running is not evaluated inside it. Met on the same
  // work list, its own rules led back to it through value resets: the cycle ends here. Met
  // from a deeper one, a listener changed it: the running evaluation is followed by one with
  // the value it then holds (FinishEvaluation). Asked before the quiet test, which knows
  // nothing of a change made while the evaluation runs.
  auto running = evaluating.find(sourceId);
  if (running != evaluating.end()) {
    if (running->second != depth) rules.again = true;
    if (rules.again) {
      rules.againValue = valueText;
      rules.againNotify = rules.againNotify || notify;
    }
    return false;
  }
  if (rules.quiet && rules.quietAt == tree.Counts().Changes() && rules.quietValue == valueText) {
    return false;
  }
  EvaluationStep step;
  step.sourceId = sourceId;
  step.valueText = valueText;
  step.notify = notify;
  step.positions = rules.positions;
  step.startedAt = tree.Counts().Changes();
  work.push_back(std::move(step));
  evaluating.emplace(sourceId, depth);
  return true;
}

void RuleEngine::FinishEvaluation(std::vector<EvaluationStep>& work, const EvaluationStep& step) {
  evaluating.erase(step.sourceId);
  auto indexed = rulesBySource.find(step.sourceId);
  if (indexed == rulesBySource.end()) return;
  SourceRules& rules = indexed->second;
  rules.quiet = tree.Counts().Changes() == step.startedAt;
  rules.quietAt = step.startedAt;
  rules.quietValue = step.valueText;
  if (!rules.again) return;
  rules.again = false;
  const std::string value = std::move(rules.againValue);
  const bool notify = step.notify || rules.againNotify;
  rules.againNotify = false;
  if (rules.runsAgainIn != outermostRuns) {
    rules.runsAgainIn = outermostRuns;
    rules.runsAgain = 0;
  }
  // Two listeners that keep changing the source back and forth would run its rules for ever.
  if (rules.runsAgain == kMaxRunsAgain) {
    ReportToUser("Varelle: listeners kept changing \"" + step.sourceId +
                 "\" while its rules ran; after " + std::to_string(kMaxRunsAgain) +
                 " runs again in one change, its targets stay as the last run left them, not "
                 "as its current value wants");
    return;
  }
  ++rules.runsAgain;
  BeginEvaluation(work, step.sourceId, value, notify);
}

// The rule engine. Effects and events come in the order of a depth-first evaluation: a rule
// whose target is a resetting Boolean changes the target's value (with its events), then
// evaluates the target's own rules completely, then sets the target's flag (with its event),
// before the next rule of the source. The work list keeps that order without using the stack
// for it, so a chain of rules of any length runs in constant stack depth. A source that a
// listener changed while its rules ran is evaluated again, with its latest value, in the place
// where its evaluation ended, so that its targets follow the value it ends with.
void RuleEngine::Evaluate(const std::string& sourceId, const std::string& valueText,
                          bool notify) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  WorkList list(*this);
  std::vector<EvaluationStep>& work = list.steps;
  if (!BeginEvaluation(work, sourceId, valueText, notify)) return;
  while (!work.empty()) {
    if (work.back().target) {
      const EvaluationStep rest = std::move(work.back());
      work.pop_back();
      rest.target->SetDisabledFlag(rest.disabled, rest.notify);
      continue;
    }
    if (work.back().next == work.back().positions.size()) {
      const EvaluationStep done = std::move(work.back());
      work.pop_back();
      FinishEvaluation(work, done);
      continue;
    }
    EvaluationStep& current = work.back();
    const bool stepNotify = current.notify;
    // Read before anything below reaches a listener, which may add rules (moving the list).
    const PropertyRule& rule = propertyRules[current.positions[current.next++]];
    if (!rule.active) continue;
    RefPtr<Property> target = tree.GetProperty(rule.targetId);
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

void RuleEngine::ApplyPropertyRules() {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  for (std::size_t i = 0; i < propertyRules.size(); ++i) {
    if (!propertyRules[i].active) continue;
    RefPtr<Property> source = tree.GetProperty(propertyRules[i].sourceId);
    if (!source) continue;
    // Boolean sources evaluate with notify on, Numeric and String sources with it off; the
    // value classes know their own switch. Other kinds are passed over.
    VisitValue(source.get(), [](auto& property) { property.MarkRuleSource(); });
  }
}

}  // namespace Orvane
