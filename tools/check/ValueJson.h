// A value property's value, default and range as JSON fields, shared by `describe --json` and
// the live sheet's data. Either kind of nlohmann object serves.
#pragma once

#include "RuleFacts.h"
#include "model/Model.h"

#include <string>
#include <type_traits>

namespace VarelleCheck {

// Adds "value" and "default" (true/false for a Boolean) when the property holds a value, and
// "lower" and "upper" for a Numeric property with bounds.
template <class Json>
void AddValueFields(Json& j, Orvane::Property& property) {
  const bool boolean = KindName(property) == "Boolean";
  Orvane::VisitValue(&property, [&](auto& value) {
    using T = std::decay_t<decltype(value.Value())>;
    if constexpr (std::is_same_v<T, std::string>) {
      j["value"] = value.Value();
      j["default"] = value.DefaultValue();
    } else if (boolean) {
      j["value"] = value.Value() != 0;
      j["default"] = value.DefaultValue() != 0;
    } else {
      j["value"] = value.Value();
      j["default"] = value.DefaultValue();
    }
  });
  if (auto* numeric = dynamic_cast<Orvane::NumericProperty*>(&property);
      numeric != nullptr && numeric->HasBounds()) {
    j["lower"] = numeric->Lower();
    j["upper"] = numeric->Upper();
  }
}

}  // namespace VarelleCheck
