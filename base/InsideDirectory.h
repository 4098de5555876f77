// Whether a path names a plain file inside a directory, judged on the path as the system
// resolves it: "..", "." and repeated separators are folded and every link is followed, so a
// name cannot climb out, and a link cannot point out, of the directory.
#pragma once

#include "os/Os.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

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

#ifdef _WIN32
// The drive or UNC form of an absolute Windows path with "." and ".." folded and '/' taken as
// '\\', each component followed by a separator; empty for any other form (relative, rooted on
// the current drive, or the \\?\ and \\.\ device forms). Text only: nothing is opened.
inline std::string LexicalWindowsPath(const std::string& path) {
  std::string text = path;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  std::string prefix;
  std::size_t at = 0;
  if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
      text[2] == '\\') {
    prefix = text.substr(0, 3);
    at = 3;
  } else if (text.compare(0, 2, "\\\\") == 0 && text.size() > 2 && text[2] != '?' &&
             text[2] != '.') {
    prefix = "\\\\";
    at = 2;
  } else {
    return std::string();
  }
  std::vector<std::string> parts;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\\', at), text.size());
    const std::string part = text.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  for (const std::string& part : parts) prefix += part + '\\';
  return prefix;
}
#endif

// The resolved form of candidate when it names an existing regular file below the resolved
// directory; nothing otherwise (also when either cannot be resolved).
inline std::optional<std::string> ResolveFileInside(const std::string& candidate,
                                                    const std::string& directory) {
  if (directory.empty()) return std::nullopt;
#ifdef _WIN32
  // Windows resolves a name by opening it, and opening a name on another machine, or a pipe,
  // connects to it: a candidate that does not lie below the directory by its text already is
  // refused before anything is opened. The check on the resolved paths below still follows.
  {
    const std::string file = LexicalWindowsPath(candidate);
    const std::string root = LexicalWindowsPath(directory);
    if (root.empty() || file.size() <= root.size() ||
        !std::equal(root.begin(), root.end(), file.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return std::nullopt;
    }
  }
#endif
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
