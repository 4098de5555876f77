// Whether a path names a plain file inside a directory, judged on the path as the system
// resolves it: "..", "." and repeated separators are folded and every link is followed, so a
// name cannot climb out, and a link cannot point out, of the directory.
#pragma once

#include "os/Os.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace Orvane {

// Whether a path is absolute: it begins with a separator, or on Windows with a drive.
inline bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return true;
  }
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
#else
  return !path.empty() && path[0] == '/';
#endif
}

// The directory part of a path, up to and with its last separator; "" when it has none.
inline std::string DirectoryOf(const std::string& path) {
#ifdef _WIN32
  const std::size_t last = path.find_last_of("/\\");
#else
  const std::size_t last = path.rfind('/');
#endif
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// The resolved form of candidate when it names an existing regular file below the resolved
// directory; nothing otherwise (also when either cannot be resolved).
inline std::optional<std::string> ResolveFileInside(const std::string& candidate,
                                                    const std::string& directory) {
  if (directory.empty()) return std::nullopt;
  const Os::ResolvedPath root = Os::ResolvePath(directory);
  const Os::ResolvedPath file = Os::ResolvePath(candidate);
  if (root.path.empty() || !file.regularFile) return std::nullopt;
  // Both are resolved and end without a separator: the file lies below the root when the
  // root and then a separator begin it ("/db-other/x" is not below "/db").
  const std::size_t length = root.path.size();
  const bool rootIsTop = length > 0 && root.path.back() == Os::PathSeparator();  // "/" or "C:\"
  if (file.path.size() <= length) return std::nullopt;
  if (!rootIsTop && file.path[length] != Os::PathSeparator()) return std::nullopt;
  const auto same = [](char a, char b) {
#ifdef _WIN32
    // Windows file names compare without regard to case.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
#else
    return a == b;
#endif
  };
  if (!std::equal(root.path.begin(), root.path.end(), file.path.begin(), same)) return std::nullopt;
  return file.path;
}

}  // namespace Orvane
