/*
 * Judges a set's rules against its present options and property values, and words the verdict for
 * printing. A RuleView files the rules under their target once; Examine then works from the live
 * set on each call, so a verdict given after a value changes can differ from an earlier one.
 * Judging a property rule that is switched off leads on to the option rules on the same target, to
 * name the one responsible. Nothing here changes the set.
 */
#include "RuleFacts.h"

#include "SetLoader.h"
#include "model/Model.h"

#include <boost/algorithm/string/case_conv.hpp>

namespace VarelleCheck {
namespace {

// As the rule engine decides it: the texts equal when upper-cased, or a unique default that
// takes the option's value, whatever it is.
bool OptionHolds(const OptionRule& rule, const std::string& optionValue) {
  // Both sides are upper-cased, so "jtag" matches an expected "JTAG". The second test lets a
  // FROM_DEVICE rule hold for any value, even one unlike its expected text.
  return boost::algorithm::to_upper_copy(optionValue) ==
             boost::algorithm::to_upper_copy(rule.expected) ||
         TakesOptionValue(rule);
}

// The rules of an index on id, or none.
template <class Rule>
const std::vector<const Rule*>& RulesIn(
    const std::unordered_map<std::string, std::vector<const Rule*>>& index, const std::string& id) {
  // Callers get a reference, so a missing id needs a vector that outlives the call; this one stays
  // empty and is shared by all such ids.
  static const std::vector<const Rule*> none;
  auto found = index.find(id);
  return found == index.end() ? none : found->second;
}

}  // namespace

// The indexes keep the addresses of rules in the set's own lists, so a view is usable only while
// the set lives and those lists stay unchanged.
RuleView::RuleView(const Varelle& set) : set_(set) {
  for (const OptionRule& rule : set.Rules().OptionRules()) {
    optionRules_[rule.targetId].push_back(&rule);
  }
  for (const PropertyRule& rule : set.Rules().PropertyRules()) {
    propertyRules_[rule.targetId].push_back(&rule);
  }
}

const std::vector<const OptionRule*>& RuleView::OptionRulesOn(const std::string& id) const {
  return RulesIn(optionRules_, id);
}

const std::vector<const PropertyRule*>& RuleView::PropertyRulesOn(const std::string& id) const {
  return RulesIn(propertyRules_, id);
}

PropertyRuleFacts RuleView::Examine(const PropertyRule& rule) const {
  PropertyRuleFacts facts;
  if (!rule.active) {
    // Switched off by an option rule of the same direction on the same target that holds.
    const PRInt32 direction = rule.disables ? Orvane::kDisableIf : Orvane::kEnableIf;
    // Stands when the loop finds no option rule that holds; otherwise the first match in list
    // order is named.
    facts.status = "switched off by an option rule";
    for (const OptionRule* option : OptionRulesOn(rule.targetId)) {
      if (option->kind == direction && Examine(*option).holds) {
        facts.status = "switched off, as " + Describe(*option) + " holds";
        break;
      }
    }
    return facts;
  }
  RefPtr<Property> source = set_.Tree().Get(rule.sourceId);
  if (!source) {
    facts.status = "not evaluated: no property " + rule.sourceId + " in this set";
    return facts;
  }
  std::string valueText;
  // VisitValue returns false for a property without a value, such as a node or group, and then
  // valueText was never filled.
  if (!Orvane::VisitValue(source.get(), [&](auto& value) { valueText = value.ValueText(); })) {
    facts.status = "not evaluated: " + rule.sourceId + " is a " + KindName(*source) +
                   ", which holds no value";
    return facts;
  }
  facts.evaluated = true;
  // An exact comparison: unlike in option rules, letter case counts here.
  facts.holds = valueText == rule.value;
  // A rule that does not hold asks for the opposite effect. disableIf that holds (true == true)
  // and enableIf that does not (false == false) give Disable; the two mixed cases give Enable.
  facts.wants = facts.holds == rule.disables ? Effect::Disable : Effect::Enable;
  facts.status = std::string(facts.holds ? "holds" : "does not hold") + ", " + rule.sourceId +
                 " is " + Quoted(valueText);
  return facts;
}

OptionRuleFacts RuleView::Examine(const OptionRule& rule) const {
  OptionRuleFacts facts;
  auto option = set_.Options().find(rule.option);
  if (option == set_.Options().end()) {
    facts.status = "does not hold, no option " + rule.option;
    return facts;
  }
  facts.holds = OptionHolds(rule, option->second);
  // A unique default that holds leaves did at None, since it sets a value and switches nothing.
  if (facts.holds && rule.kind == Orvane::kEnableIf) facts.did = Effect::Enable;
  if (facts.holds && rule.kind == Orvane::kDisableIf) facts.did = Effect::Disable;
  facts.status = std::string(facts.holds ? "holds" : "does not hold") + ", " + rule.option +
                 " is " + Quoted(option->second);
  // Added only when the match came from ignoring case, so that a reader who sees "jtag" beside
  // "JTAG" is not puzzled.
  if (facts.holds && option->second != rule.expected && !TakesOptionValue(rule)) {
    facts.status += " (letter case is ignored)";
  }
  return facts;
}

std::string Describe(const PropertyRule& rule) {
  return std::string(rule.disables ? "disableIf " : "enableIf ") + rule.sourceId + " = " +
         Quoted(rule.value);
}

std::string Describe(const OptionRule& rule) {
  const std::string condition = rule.option + " = " + Quoted(rule.expected);
  switch (rule.kind) {
    case Orvane::kEnableIf:
      return "option enableIf " + condition;
    case Orvane::kDisableIf:
      return "option disableIf " + condition;
    case Orvane::kUniqueDefault:
      // This form leaves out the condition, because the expected text plays no part in whether
      // such a rule holds.
      if (TakesOptionValue(rule)) {
        return "option uniqueDefault FROM_DEVICE, the value of " + rule.option;
      }
      return "option uniqueDefault " + Quoted(rule.value) + " if " + condition;
    default:
      return "option rule of kind " + std::to_string(rule.kind) + " on " + condition;
  }
}

bool TakesOptionValue(const OptionRule& rule) { return rule.value == "FROM_DEVICE"; }

std::string KindName(const Property& property) {
  // By type code, as the property reports it.
  static const char* const kinds[] = {"Boolean", "Numeric", "StringList", "ChoiceList", "String",
                                      "node",    "group",   "Text",       "Button"};
  const PRInt32 code = property.TypeCode();
  // The code is the index into kinds, so the order of the names matters. Codes 0 to 8 have a name;
  // a 9 or a negative code falls through to the numbered text.
  if (code >= 0 && code < static_cast<PRInt32>(sizeof kinds / sizeof kinds[0])) return kinds[code];
  return "property of type " + std::to_string(code);
}

}  // namespace VarelleCheck
