// Part-number translation for the flash-programmer files.
#pragma once

#include "base/RefPtr.h"

#include <string>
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

// Translates a part number through the translator file in the given directory (ending in a
// separator); the part number unchanged when no entry matches or the file cannot be read.
std::string TranslatePartNumber(const std::string& partNumber, const std::string& directory);

// "*" in a pattern stands for exactly one character; text must have the pattern's length.
bool WildcardMatch(const std::string& text, const std::string& pattern);
// Whether some run of the pattern's length inside text matches it.
bool WildcardContains(const std::string& text, const std::string& pattern);

// Whether a part name can name a file in the database directory: no path separator and no
// NUL, not "." or "..". Part numbers come from the host and must not lead outside the directory.
bool IsPlainPartName(const std::string& partName);

}  // namespace Orvane
