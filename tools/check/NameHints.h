// The checker's "did you mean" hints: the tools' shared ones (tools/common/Hints.h), under
// the checker's names.
#pragma once

#include "Hints.h"

namespace VarelleCheck::Checker {

using VarelleTools::EditDistance;
using VarelleTools::HintLimit;
using VarelleTools::NameHints;

}  // namespace VarelleCheck::Checker
