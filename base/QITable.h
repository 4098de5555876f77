// Interface tables for QueryInterface, one per class, declared in one line:
//   QITable<Self, IFoo, IBar>::Query(this, iid, result)
// The template is the component-utility library's; the library names it here.
#pragma once

#include "Kernova/Implements.h"

namespace Orvane {

using Kernfold::QITable;

}  // namespace Orvane
