#include "propertyset/RuleEngine.h"

#include "model/Model.h"
#include "base/LockCheck.h"
#include "base/Report.h"
#include "persist/IntegerText.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <algorithm>
#include <cstring>
#include <new>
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

// Makes room for one more element, growing geometrically, so that the push_back after it
// cannot fail.
template <class T>
void RoomForOne(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(16, list.size() * 2));
}

constexpr std::size_t kKeyBlockBytes = 64 * 1024;

}  // namespace

RuleEngine::RuleEngine(PropertyOwner& tree) : tree(tree) {}

// Here, where an evaluation step is a complete type.
RuleEngine::~RuleEngine() = default;

// A copy of id in the key blocks, which never move: a long id gets a block of its own.
std::string_view RuleEngine::KeepKey(std::string_view id) {
  if (id.empty()) return std::string_view();
  if (id.size() > kKeyBlockBytes / 4) {
    RoomForOne(keyTexts);
    keyTexts.push_back(std::make_unique<char[]>(id.size()));
    std::memcpy(keyTexts.back().get(), id.data(), id.size());
    // The last block is now full: the next short id starts a new one.
    keyBlockUsed = 0;
    keyBlockSize = 0;
    return std::string_view(keyTexts.back().get(), id.size());
  }
  if (keyTexts.empty() || keyBlockSize - keyBlockUsed < id.size()) {
    RoomForOne(keyTexts);
    keyTexts.push_back(std::make_unique<char[]>(kKeyBlockBytes));
    keyBlockUsed = 0;
    keyBlockSize = kKeyBlockBytes;
  }
  char* at = keyTexts.back().get() + keyBlockUsed;
  std::memcpy(at, id.data(), id.size());
  keyBlockUsed += id.size();
  return std::string_view(at, id.size());
}

template <class Entry>
Entry& RuleEngine::Chain(Chains<Entry>& chains, std::string_view id, std::uint32_t position) {
  RoomForOne(chains.next);
  Entry* entry = chains.Find(id);
  if (entry == nullptr) {
    RoomForOne(chains.entries);
    Entry added;
    added.id = KeepKey(id);
    chains.entries.push_back(std::move(added));
    try {
      chains.index.TryAdd(chains.entries.back().id, chains.entries.size() - 1);
    } catch (...) {
      chains.entries.pop_back();
      throw;
    }
    entry = &chains.entries.back();
  }
  // Nothing below allocates.
  chains.next.push_back(kNoRule);
  if (entry->count == 0) {
    entry->first = position;
  } else {
    chains.next[entry->last] = position;
  }
  entry->last = position;
  ++entry->count;
  return *entry;
}

void RuleEngine::AddPropertyRule(PropertyRule rule) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  if (propertyRules.size() >= kNoRule) throw std::bad_alloc();
  // Room first, so that a failed allocation leaves the engine as it was.
  RoomForOne(propertyRules);
  RoomForOne(targetOf);
  const SourceRules& source =
      Chain(sources, rule.sourceId, static_cast<std::uint32_t>(propertyRules.size()));
  rule.source = static_cast<std::uint32_t>(&source - sources.entries.data());
  targetOf.push_back(nullptr);
  tree.Counts().NoteChange();
  propertyRules.push_back(std::move(rule));
}

void RuleEngine::Reserve(std::size_t morePropertyRules, std::size_t moreOptionRules) {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  propertyRules.reserve(propertyRules.size() + morePropertyRules);
  sources.next.reserve(sources.next.size() + morePropertyRules);
  targetOf.reserve(targetOf.size() + morePropertyRules);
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
    Chain(targets, propertyRules[targetsIndexed].targetId,
          static_cast<std::uint32_t>(targetsIndexed));
  }
  const RuleChain* indexed = targets.Find(id);
  if (indexed == nullptr) return;
  std::uint32_t position = indexed->first;
  for (std::uint32_t left = indexed->count; left > 0; --left, position = targets.next[position]) {
    PropertyRule& rule = propertyRules[position];
    if (rule.disables == disables) rule.active = false;
  }
  tree.Counts().NoteChange();
}

// One entry of the evaluation work list: the evaluation of one source's rules, at its next
// rule; or, below the evaluation that a reset made due, the rest of the disable that reset
// belongs to.
struct RuleEngine::EvaluationStep {
  // Evaluation of a source: its rules as they were when it began (nested changes may add
  // rules meanwhile), as the next one and how many are left.
  std::size_t source = 0;
  std::string valueText;
  bool notify = false;
  std::uint32_t next = kNoRule;
  std::uint32_t left = 0;
  std::uint64_t startedAt = 0;
  // The rest of a disable: set when this entry is one.
  RefPtr<Property> target;
  bool disabled = false;
};

// The work list of one Evaluate, at the depth it runs at. Left early by an exception (no
// memory), it forgets the evaluations still on it, so that their sources evaluate again later.
class RuleEngine::WorkList {
public:
  static constexpr std::size_t kKeptSteps = 64;

  explicit WorkList(RuleEngine& engine) : engine(engine) {
    if (engine.depth++ == 0) ++engine.outermostRuns;
    steps.swap(engine.spareSteps);  // empty, with the room a list before it left
  }
  ~WorkList() {
    for (const EvaluationStep& step : steps) {
      if (step.target) continue;
      SourceRules& rules = engine.sources.entries[step.source];
      rules.evaluatingAt = 0;
      rules.again = false;
    }
    steps.clear();
    // A small list's room is kept for the next one; a long chain's is let go.
    if (steps.capacity() <= kKeptSteps && steps.capacity() > engine.spareSteps.capacity()) {
      steps.swap(engine.spareSteps);
    }
    --engine.depth;
  }
  WorkList(const WorkList&) = delete;
  WorkList& operator=(const WorkList&) = delete;

  std::vector<EvaluationStep> steps;

private:
  RuleEngine& engine;
};

bool RuleEngine::BeginEvaluation(std::vector<EvaluationStep>& work, std::string_view sourceId,
                              const std::string& valueText, bool notify) {
  const std::size_t* indexed = sources.index.Find(sourceId);
  if (indexed == nullptr) return false;
  SourceRules& rules = sources.entries[*indexed];
  // A source whose evaluation is still running is not evaluated inside it. Met on the same
  // work list, its own rules led back to it through value resets: the cycle ends here. Met
  // from a deeper one, a listener changed it: the running evaluation is followed by one with
  // the value it then holds (FinishEvaluation). Asked before the quiet test, which knows
  // nothing of a change made while the evaluation runs.
  if (rules.evaluatingAt != 0) {
    if (rules.evaluatingAt != depth) rules.again = true;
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
  step.source = *indexed;
  step.valueText = valueText;
  step.notify = notify;
  step.next = rules.first;
  step.left = rules.count;
  step.startedAt = tree.Counts().Changes();
  work.push_back(std::move(step));
  rules.evaluatingAt = static_cast<std::uint32_t>(depth);
  return true;
}

void RuleEngine::FinishEvaluation(std::vector<EvaluationStep>& work, const EvaluationStep& step) {
  SourceRules& rules = sources.entries[step.source];
  rules.evaluatingAt = 0;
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
    ReportToUser("Varelle: listeners kept changing \"" + std::string(rules.id) +
                 "\" while its rules ran; after " + std::to_string(kMaxRunsAgain) +
                 " runs again in one change, its targets stay as the last run left them, not "
                 "as its current value wants");
    return;
  }
  ++rules.runsAgain;
  BeginEvaluation(work, rules.id, value, notify);
}

// The rule engine. Effects and events come in the order of a depth-first evaluation: a rule
// whose target is a resetting Boolean changes the target's value (with its events), then
// evaluates the target's own rules completely, then sets the target's flag (with its event),
// before the next rule of the source. The work list keeps that order without using the stack
// for it, so a chain of rules of any length runs in constant stack depth. A source that a
// listener changed while its rules ran is evaluated again, with its latest value, in the place
// where its evaluation ended, so that its targets follow the value it ends with.
void RuleEngine::Evaluate(std::string_view sourceId, const std::string& valueText, bool notify) {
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
    if (work.back().left == 0) {
      const EvaluationStep done = std::move(work.back());
      work.pop_back();
      FinishEvaluation(work, done);
      continue;
    }
    EvaluationStep& current = work.back();
    const bool stepNotify = current.notify;
    // Read before anything below reaches a listener, which may add rules (moving the list).
    const std::uint32_t position = current.next;
    current.next = sources.next[position];
    --current.left;
    const PropertyRule& rule = propertyRules[position];
    if (!rule.active) continue;
    Property*& known = targetOf[position];
    if (known == nullptr) known = tree.GetProperty(rule.targetId).get();
    if (known == nullptr) continue;
    Property* target = known;  // held by the tree, which no listener can take it from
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
    rest.target = RefPtr<Property>(target);
    rest.disabled = wantDisabled;
    work.push_back(std::move(rest));
    if (resetText) BeginEvaluation(work, target->Id(), *resetText, true);
  }
}

void RuleEngine::ApplyPropertyRules() {
  VARELLE_ASSERT_LOCKED_UNLESS(!tree.Published());
  for (std::size_t i = 0; i < propertyRules.size(); ++i) {
    const PropertyRule& rule = propertyRules[i];
    if (!rule.active) continue;
    Property*& known = sources.entries[rule.source].object;
    if (known == nullptr) known = tree.GetProperty(rule.sourceId).get();
    if (known == nullptr) continue;
    RefPtr<Property> source(known);
    // Boolean sources evaluate with notify on, Numeric and String sources with it off; the
    // value classes know their own switch. Other kinds are passed over.
    VisitValue(source.get(), [](auto& property) { property.MarkRuleSource(); });
  }
}

}  // namespace Orvane
