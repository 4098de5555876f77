// The integer reading of a value text, shared by restored values and option defaults.
#pragma once

#include "xpcom/nscore.h"

#include <string>

namespace Orvane {

// Leading white space skipped, an optional sign, then decimal digits up to the first other
// character; no digits give 0, and a value beyond the 32-bit range gives the nearest limit.
PRInt32 IntegerValueOfText(const std::string& text);

}  // namespace Orvane
