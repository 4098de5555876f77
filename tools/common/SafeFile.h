// Replacing a file so that a failed write never leaves it cut short; shared by the reference
// host and the database tool.
#pragma once

#include <string>

namespace VarelleTools {

// Writes text to path as the OS layer's Os::ReplaceFileSafely (os/Files.h) does: through a
// temporary file moved over it, so that a failed write leaves the old file as it was. On
// failure error holds the system's text of the first failure.
bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error);

}  // namespace VarelleTools
