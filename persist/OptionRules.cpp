// Option rules: defaults and enable/disable states that depend on the host's options.
#include "propertyset/Varelle.h"

#include "model/Model.h"
#include "persist/IntegerText.h"

#include <boost/algorithm/string/case_conv.hpp>

namespace Orvane {
namespace {

const char* const kFromDevice = "FROM_DEVICE";

void ApplyUniqueDefault(Property* target, const std::string& text) {
  VisitValue(target, [&](auto& property) {
    property.SetDefaultValue(ValueOfText(text, property.Value()));
  });
}

}  // namespace

void Varelle::ApplyOptionRules() {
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
    RefPtr<Property> target = GetProperty(rule.targetId);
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

void Varelle::DeactivatePropertyRules(const std::string& id, PRInt32 direction) {
  if (direction != kEnableIf && direction != kDisableIf) return;
  const bool disables = direction == kDisableIf;
  auto indexed = rulesByTarget.find(id);
  if (indexed == rulesByTarget.end()) return;
  for (std::size_t position : indexed->second) {
    PropertyRule& rule = propertyRules[position];
    if (rule.disables == disables) rule.active = false;
  }
  Property::NoteChange();
}

}  // namespace Orvane
