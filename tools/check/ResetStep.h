// Resetting one value property as the database tool does it, shared by `reset` and `serve`.
#pragma once

#include "base/Frames.h"

namespace VarelleCheck {

// The step that restoring the defaults takes, inside a writer frame as the host's calls are;
// then the explicit mark goes, as the value is the default again. False when the property
// refused its default and keeps another value.
template <class ValueProperty>
bool ResetToDefault(ValueProperty& property) {
  bool atDefault = false;
  Orvane::WriterFrame(property, [&] {
    property.RestoreDefault();
    atDefault = property.Value() == property.DefaultValue();
    if (atDefault) property.SetExplicitlySet(false);
    return NS_OK;
  });
  return atDefault;
}

}  // namespace VarelleCheck
