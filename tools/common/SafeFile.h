// Replacing a file so that a failed write never leaves it cut short; shared by the reference
// host and the database tool.
#pragma once

#include <string>

namespace VarelleTools {

// Writes text to path as the OS layer's Os::ReplaceFileSafely (os/Files.h) does: through a
// temporary file moved over it, so that a failed write leaves the old file as it was. A file
// that is read-only for the caller is refused unless force is given (the tools' --force); a
// link another user owns in a shared sticky folder is refused always. On failure error holds
// the system's text of the first failure or the reason of the refusal, which for a read-only
// file names --force.
bool ReplaceFileSafely(const std::string& path, const std::string& text, bool force, std::string& error);

}  // namespace VarelleTools
