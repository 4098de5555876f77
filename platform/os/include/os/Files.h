// The operating system's calls on files: what a path names, and replacing a file's contents.
// Part of the OS layer's one interface (os/Os.h), with one implementation per platform.
#pragma once

#include <cstdint>
#include <string>

namespace Os {

// The size of the regular file a path names; false when it names none (missing, a directory,
// a device). A plain status call by the path: std::filesystem's path operations do not
// survive an allocation failing midway.
bool RegularFileSize(const std::string& path, std::uintmax_t& size);

// Whether a path names something this program can open for reading, and whether that is a
// regular file: 0 when it can be opened (regular then tells), else the C runtime's error code
// (errno) of the failure, ENOENT when the path names nothing. POSIX systems open it without
// waiting, so that a pipe named by mistake is refused rather than read. On Windows a path the
// system cannot make full within MAX_PATH gives ENAMETOOLONG (the C runtime calls such a path
// missing), and the status is asked before opening, since opening a folder fails for lack of
// rights rather than as what it is.
int ProbeReadableFile(const std::string& path, bool& regular);

// Writes text to path. A regular file (or one not there yet) is written as a temporary file
// beside it, flushed to the disk and moved over it; a link is followed to the file it names
// (one that names nothing is refused). On POSIX systems the new file has the old one's
// permissions (or the umask's for a new one), and anything but a regular file (a device, a
// pipe) is written in place. On Windows the new file keeps the old one's attributes, a
// directory is refused, and a device name is written in place. On failure the old file stays
// as it was, the temporary file is removed, and error holds the system's text of the first
// failure.
bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error);

}  // namespace Os
