// The integer reading of a value text, shared by restored values and option defaults.
#pragma once

#include "xpcom/nscore.h"

#include <string>

namespace Orvane {

// Leading white space skipped, an optional sign, then decimal digits up to the first other
// character; no digits give 0, and a value beyond the 32-bit range gives the nearest limit.
PRInt32 IntegerValueOfText(const std::string& text);

// A value text in the form of the property it is for (the second argument, its current
// value, picks the form): integer kinds read it as above, text kinds take it as it is.
inline PRInt32 ValueOfText(const std::string& text, PRInt32) { return IntegerValueOfText(text); }
inline const std::string& ValueOfText(const std::string& text, const std::string&) { return text; }

}  // namespace Orvane
