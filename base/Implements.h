// The component boilerplate, written once: a class names its interfaces and derives from
// Implements<Self, IFoo, IBar>, which gives it the component base (reference count, weak
// references, validity) and QueryInterface over the table of its views, then the component
// view. Views added further down a hierarchy answer through QueryViews<Self, Base, IBaz>.
// The templates are the component-utility library's; the library names them here.
#pragma once

#include "Kernova/Implements.h"
#include "base/QITable.h"

namespace Orvane {

using Kernfold::Implements;
using Kernfold::QueryViews;

}  // namespace Orvane
