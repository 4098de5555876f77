// Counts live component objects so that tests and hosts can check that all were released.
#pragma once

#include "Kernova/KernovaApi.h"

namespace LeakDetection {

class KERNOVA_API PossiblyLeakyObject {
public:
  PossiblyLeakyObject();
  PossiblyLeakyObject(const PossiblyLeakyObject&);
  PossiblyLeakyObject& operator=(const PossiblyLeakyObject&) = default;
  virtual ~PossiblyLeakyObject();
};

// Number of PossiblyLeakyObject instances alive in the process.
KERNOVA_API long LiveObjectCount();

}  // namespace LeakDetection

// The same count for hosts that bind at run time.
extern "C" KERNOVA_API long Kernova_LiveObjectCount();
