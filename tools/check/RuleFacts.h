// How each rule of a set stands with the set's current values and options, worked out the way
// the rule engine decides it: the facts that why explains and rules lists and draws.
#pragma once

#include "propertyset/RuleEngine.h"
#include "propertyset/Varelle.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Orvane {
class Property;
}

namespace VarelleCheck {

// The library's names that the three commands use throughout.
using Orvane::OptionRule;
using Orvane::Property;
using Orvane::PropertyRule;
using Orvane::RefPtr;
using Orvane::Varelle;

// What a rule asks of its target.
enum class Effect { None, Enable, Disable };

struct PropertyRuleFacts {
  // Active, and its source is a value property of the set: the rule engine evaluates it
  // whenever the source changes. Otherwise the rule does nothing.
  bool evaluated = false;
  bool holds = false;       // the source's value text equals the rule's value
  Effect wants = Effect::None;  // enableIf: enable while it holds; disableIf: disable then
  // How it stands, e.g. `holds, MultiDeviceChain is "1"` or `not evaluated: ...`.
  std::string status;
};

struct OptionRuleFacts {
  bool holds = false;           // the option is given and matches (letter case ignored)
  Effect did = Effect::None;    // what it did when the set was built (enable-if, disable-if)
  std::string status;           // e.g. `holds, interface is "jtag"`, `does not hold, no option x`
};

// The rules of a set, indexed by the property they switch, and how each stands now. Built
// once per command, so that explaining a property costs its own rules, not all of them.
class RuleView {
public:
  explicit RuleView(const Varelle& set);

  const Varelle& Set() const { return set_; }
  // The rules that switch id, in list order.
  const std::vector<const OptionRule*>& OptionRulesOn(const std::string& id) const;
  const std::vector<const PropertyRule*>& PropertyRulesOn(const std::string& id) const;

  PropertyRuleFacts Examine(const PropertyRule& rule) const;
  OptionRuleFacts Examine(const OptionRule& rule) const;

private:
  const Varelle& set_;
  std::unordered_map<std::string, std::vector<const OptionRule*>> optionRules_;
  std::unordered_map<std::string, std::vector<const PropertyRule*>> propertyRules_;
};

// The rule as a reader of the database writes it: `enableIf MultiDeviceChain = "1"`,
// `option disableIf ConnectionClass = "serial"`, `option uniqueDefault "2" if target = "ARVENC"`.
std::string Describe(const Orvane::PropertyRule& rule);
std::string Describe(const Orvane::OptionRule& rule);

// A unique default that takes the option's own value ("FROM_DEVICE") rather than its text.
bool TakesOptionValue(const Orvane::OptionRule& rule);

// "Boolean", "Numeric", ..., "node", "group": the kind of a property as the database names it.
std::string KindName(const Orvane::Property& property);

}  // namespace VarelleCheck
