// Creation of the host event objects.
#pragma once

#include "Kernova/KernovaApi.h"
#include "hyIObjectEvent.h"
#include "hyIStringEvent.h"

namespace Kernfold {

// A new event with one reference for the caller; outer must be null.
KERNOVA_API nsresult CreateIEvent(nsISupports* outer, hyIObjectEvent** result);
KERNOVA_API nsresult CreateIEvent(nsISupports* outer, hyIStringEvent** result);

}  // namespace Kernfold
