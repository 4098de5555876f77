// Replacing a file so that a failed write never leaves it cut short; shared by the reference
// host and the database tool.
#pragma once

#include <string>

namespace VarelleTools {

// Writes text to path. A regular file (or one not there yet) is written as a temporary file
// beside it, flushed to the disk and moved over it; a link is followed to the file it names
// (one that names nothing is refused). On POSIX systems the new file has the old one's
// permissions (or the umask's for a new one), and anything but a regular file (a device, a
// pipe) is written in place. On Windows the new file keeps the old one's attributes, and a
// device name is written in place. On failure the old file stays as it was, the temporary file
// is removed, and error holds the system's text of the first failure.
bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error);

}  // namespace VarelleTools
