// The flash-programmer settings: the node a per-part file gives them, and the four settings
// that the library adds under it.
#pragma once

#include "base/RefPtr.h"

#include <vector>

namespace Orvane {

class Property;
class PropertyOwner;

// The node that holds the flash-programmer settings, and the ids of the four settings that
// the library adds under it, in their order.
extern const char* const kFlashProgrammerNodeId;
constexpr int kFlashSettingCount = 4;
extern const char* const kFlashSettingIds[kFlashSettingCount];

// The four settings under the flash-programmer node, in the order of kFlashSettingIds.
std::vector<RefPtr<Property>> MakeFlashSettings(PropertyOwner* owner);

}  // namespace Orvane
