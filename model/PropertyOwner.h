// What a property needs of the property set that owns it. The set implements this; the model
// knows nothing else about it. A property holds its owner without a reference and is detached
// (owner set to null) when the set is destroyed.
#pragma once

#include "shell/RefPtr.h"

#include <string>

namespace Orvane {

class Property;

class PropertyOwner {
public:
  // The property with that id with one added reference, or empty when none has it.
  virtual RefPtr<Property> GetProperty(const std::string& id) = 0;
  // Change notifications; they raise the host's events.
  virtual void OnPropertyChanged(Property* property) = 0;
  virtual void OnPropertyValueChanged(const std::string& id) = 0;
  virtual void OnDisableStatusChanged(const std::string& id) = 0;
  // Re-evaluates the enable/disable rules whose source is that property.
  virtual void EvaluateRules(const std::string& sourceId, const std::string& valueText,
                             bool notify) = 0;

protected:
  ~PropertyOwner() = default;
};

}  // namespace Orvane
