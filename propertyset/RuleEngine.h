// The rule engine: the property rules, indexed by the property they test and by the one they
// switch, with the cycle guard, the evaluation work list and the runs again of a source that
// listeners change while its rules run; and the option rules, applied from the set's options.
// It finds properties through the tree's lookup and changes them through their own steps,
// which report back to the set.
#pragma once

#include "base/RefPtr.h"
#include "base/ViewIndex.h"
#include "hyOptionsMap.h"
#include "xpcom/nscore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane {

class Property;
class PropertyOwner;

// An enable/disable condition on another property's value.
struct PropertyRule {
  std::string sourceId;  // property whose value is tested
  std::string value;     // value text that satisfies the condition
  std::string targetId;  // property enabled or disabled by the rule
  bool disables;         // false: enableIf, true: disableIf
  bool active;           // cleared for good when an option rule of the same direction applies
  // Set by the engine when the rule is added: the place of its source among the engine's
  // sources (it sits in what would be padding).
  std::uint32_t source = 0;
};

enum OptionRuleKind : PRInt32 { kUniqueDefault = 0, kEnableIf = 1, kDisableIf = 2 };

// A condition on an option value: a unique default, or an enable/disable condition.
struct OptionRule {
  std::string option;    // option name (the condition element's tag name)
  std::string expected;  // option value that satisfies the condition
  std::string targetId;  // property carrying the rule
  PRInt32 kind;          // OptionRuleKind
  std::string value;     // unique default only: the default, or "FROM_DEVICE"
};

class RuleEngine {
public:
  // How many times one change may run a source's rules again because listeners changed the
  // source while they ran. Past it the targets stay as the last completed run left them, and a
  // message on standard error names the source.
  static constexpr std::size_t kMaxRunsAgain = 100;

  // Properties are looked up through tree, which outlives the engine. What changes rules or
  // evaluates them runs under the component lock, or while tree is not yet published.
  explicit RuleEngine(PropertyOwner& tree);
  ~RuleEngine();
  RuleEngine(const RuleEngine&) = delete;
  RuleEngine& operator=(const RuleEngine&) = delete;

  void AddPropertyRule(PropertyRule rule);
  void AddOptionRule(OptionRule rule);
  // Makes room for that many more rules of each kind, so that a file's rules are not moved
  // again and again while they are added.
  void Reserve(std::size_t morePropertyRules, std::size_t moreOptionRules);
  const std::vector<PropertyRule>& PropertyRules() const { return propertyRules; }
  const std::vector<OptionRule>& OptionRules() const { return optionRules; }

  // Re-evaluates the rules that test sourceId, now holding valueText. A source that listeners
  // change while its rules run is evaluated again afterwards, with the value it then holds
  // (at most kMaxRunsAgain times in one outermost call). The caller keeps the set alive for the
  // length of the call.
  void Evaluate(std::string_view sourceId, const std::string& valueText, bool notify);
  // Marks every rule's source and so evaluates its rules once.
  void ApplyPropertyRules();
  // Applies every option rule whose option holds in options, which may grow meanwhile.
  void ApplyOptionRules(const hyOptionsMap& options);
  // Clears for good the property rules of one direction (kEnableIf, kDisableIf) of a target.
  void DeactivatePropertyRules(const std::string& id, PRInt32 direction);

private:
  struct EvaluationStep;
  class WorkList;
  bool BeginEvaluation(std::vector<EvaluationStep>& work, std::string_view sourceId,
                       const std::string& valueText, bool notify);
  void FinishEvaluation(std::vector<EvaluationStep>& work, const EvaluationStep& step);

  PropertyOwner& tree;
  std::vector<PropertyRule> propertyRules;
  std::vector<OptionRule> optionRules;
  // Rule positions and depths are kept in 32 bits, which is room for more rules than memory
  // holds.
  static constexpr std::uint32_t kNoRule = 0xFFFFFFFFu;
  // The rules of one id (the source they test, or the target they switch): a chain through
  // propertyRules in list order (first, then the next-rule list of the chain's kind), with
  // their count. The id is kept in keyTexts.
  struct RuleChain {
    std::string_view id;
    std::uint32_t first = kNoRule;
    std::uint32_t last = kNoRule;
    std::uint32_t count = 0;
  };
  // The chains of one kind, in the order their first rule came, found by id through an index
  // whose keys view the kept ids, and per rule the next rule of its chain, or kNoRule: a few
  // large blocks and lists, so that indexing a rule allocates nothing of its own and
  // releasing frees a few blocks.
  template <class Entry>
  struct Chains {
    std::vector<Entry> entries;
    ViewIndex<std::size_t> index;
    std::vector<std::uint32_t> next;

    Entry* Find(std::string_view id) {
      const std::size_t* at = index.Find(id);
      return at != nullptr ? &entries[*at] : nullptr;
    }
  };
  // Appends the rule at position to the chain of id in chains (a new chain when there is none
  // yet) and returns that chain's entry; all or nothing when memory runs out.
  template <class Entry>
  Entry& Chain(Chains<Entry>& chains, std::string_view id, std::uint32_t position);

  // A source's chain, with the last evaluation of the source that changed nothing: the value
  // it tested and the change count at its end. While the count and the value are the same,
  // evaluating again would change nothing either and is skipped. While the source's
  // evaluation runs, evaluatingAt holds the depth of the Evaluate whose work list holds it (0:
  // not running), and a change of it that came from a listener (through a deeper Evaluate) is
  // held here, to be evaluated once the running one is over; the runs again are counted per
  // outermost Evaluate. The flags sit side by side, so that an entry takes no padding between
  // them.
  struct SourceRules : RuleChain {
    // The source as the tree first gave it, or null until then (see targetOf).
    Property* object = nullptr;
    std::uint32_t evaluatingAt = 0;
    bool quiet = false;
    bool again = false;
    bool againNotify = false;
    std::uint64_t quietAt = 0;
    std::string quietValue;
    std::string againValue;
    std::uint64_t runsAgainIn = 0;
    std::size_t runsAgain = 0;
  };
  std::string_view KeepKey(std::string_view id);
  // The rules by the source they test, so that a value change evaluates only those.
  Chains<SourceRules> sources;
  // Per rule: its target as the tree first gave it, or null until then. The tree never
  // replaces the object under an id and holds it while the engine lives, so the object found
  // once is the one every later lookup would find.
  std::vector<Property*> targetOf;
  // The room of a work list kept for the next Evaluate, so that a change allocates none.
  std::vector<EvaluationStep> spareSteps;
  std::vector<std::unique_ptr<char[]>> keyTexts;
  std::size_t keyBlockUsed = 0;
  std::size_t keyBlockSize = 0;
  // The rules by the target they switch, for the option rules that deactivate them: built
  // when first needed, for the rules [0, targetsIndexed), so that building a set that
  // deactivates nothing pays nothing for it.
  Chains<RuleChain> targets;
  std::size_t targetsIndexed = 0;
  std::size_t depth = 0;            // Evaluate calls running, on the thread holding the lock
  std::uint64_t outermostRuns = 0;  // outermost Evaluate calls so far
};

}  // namespace Orvane
