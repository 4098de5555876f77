// Setting a listed value property to another value, through its own interface, as a host
// would: shared by the benchmarks that time saving and restoring.
#pragma once

#include "TreeReader.h"

#include "VarelleClient.h"
#include "hyIBooleanProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringProperty.h"

#include <string>

namespace BenchSupport {

// Gives the property another value than the listing saw; true when it is explicitly set
// afterwards.
inline bool SetOtherValue(hyIProperty* property, const VarelleHost::PropertyView& view) {
  using VarelleClient::QueryTo;
  nsresult rv = NS_ERROR_FAILURE;
  if (auto b = QueryTo<hyIBooleanProperty>(property)) {
    rv = b->SetValue(view.value == "true" ? 0 : 1);
  } else if (auto n = QueryTo<hyINumericProperty>(property)) {
    PRInt32 other = static_cast<PRInt32>(std::stol(view.value)) + 1;
    if (view.hasBounds) other = other - 1 != view.lower ? view.lower : view.upper;
    rv = n->SetValue(other);
  } else if (auto s = QueryTo<hyIStringProperty>(property)) {
    // A list property takes one of its values; a plain string any text.
    std::string other = "set by the benchmark";
    if (!view.choices.empty()) {
      other = view.choices.back() != view.value ? view.choices.back() : view.choices.front();
    }
    rv = s->SetValue(other.c_str());
  }
  PRBool explicitlySet = 0;
  return NS_SUCCEEDED(rv) && NS_SUCCEEDED(property->GetExplicitlySet(&explicitlySet)) &&
         explicitlySet != 0;
}

}  // namespace BenchSupport
