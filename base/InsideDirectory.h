// Whether a path names a plain file inside a directory, judged on the path as the system
// resolves it: "..", "." and repeated separators are folded and every link is followed, so a
// name cannot climb out, and a link cannot point out, of the directory; and the opening of a
// file of a database folder that may be absent, checked on the opened handle. The platform's
// path rules (what is absolute, the separators, how names compare) and the opening itself are
// the OS layer's.
#pragma once

#include "base/Report.h"

#include "os/OpenFile.h"
#include "os/Os.h"

#include <optional>
#include <string>

namespace Orvane {

// Whether a path is absolute: it begins with a separator, or on Windows with a drive.
inline bool IsAbsolutePath(const std::string& path) { return Os::IsAbsolutePath(path); }

// The directory part of a path, up to and with its last separator; "" when it has none.
inline std::string DirectoryOf(const std::string& path) {
  const std::size_t last = Os::LastSeparator(path);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// The resolved form of candidate when it names an existing regular file below the resolved
// directory; nothing otherwise (also when either cannot be resolved).
inline std::optional<std::string> ResolveFileInside(const std::string& candidate,
                                                    const std::string& directory) {
  if (directory.empty()) return std::nullopt;
  // Where resolving a name opens it (Windows), a candidate that does not lie below the
  // directory by its text already is refused before anything is opened. The check on the
  // resolved paths below still follows.
  if (!Os::LexicalPrefixCheck(candidate, directory)) return std::nullopt;
  const Os::ResolvedPath root = Os::ResolvePath(directory);
  const Os::ResolvedPath file = Os::ResolvePath(candidate);
  if (root.path.empty() || !file.regularFile) return std::nullopt;
  if (!Os::ResolvedPathLiesBelow(file.path, root.path)) return std::nullopt;
  return file.path;
}

// Opens a file of a database folder that may be absent (a per-part, serial or translator
// file), once, checked on its handle (Os::OpenReadableFile): true with file open when it is a
// regular file inside directory. A missing file gives false silently; one that is there but
// is refused (a pipe, a device, a folder, a link leading out, a path too long) gives false
// with one line on standard error naming it, and is passed over as a missing one.
inline bool OpenFileInsideIfPresent(const std::string& path, const std::string& directory,
                                    Os::ReadableFile& file) {
  const Os::OpenResult opened = Os::OpenReadableFile(path, {directory}, file);
  if (opened) return true;
  if (opened.failure != Os::OpenFailure::Missing) {
    ReportToUser("Varelle: " + path + " is passed over: " + opened.reason);
  }
  return false;
}

}  // namespace Orvane
