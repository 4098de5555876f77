// Writing a file so that a failed write never leaves it cut short.
#pragma once

#include <string>

namespace VarelleHost {

// Writes text to path. A regular file (or one not there yet) is written as a temporary file
// beside it, flushed to the disk and renamed over it, with the old file's permissions (or the
// umask's for a new one); a link is followed to the file it names. Anything else (a device, a
// pipe) is written in place. On failure the old file stays as it was, the temporary file is
// removed, and error holds the first errno text.
bool WriteFileSafely(const std::string& path, const std::string& text, std::string& error);

}  // namespace VarelleHost
