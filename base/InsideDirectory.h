// Whether a path names a plain file inside a directory, judged on the path as the system
// resolves it: "..", "." and repeated separators are folded and every link is followed, so a
// name cannot climb out, and a link cannot point out, of the directory.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace Orvane {

namespace InsideDirectoryDetail {

inline bool SameComponent(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef _WIN32
  // Windows file names compare without regard to case.
  const auto& x = a.native();
  const auto& y = b.native();
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(), [](auto c, auto d) {
           return c == d || (c < 128 && d < 128 && std::tolower(c) == std::tolower(d));
         });
#else
  return a == b;
#endif
}

}  // namespace InsideDirectoryDetail

// The resolved form of candidate when it names an existing regular file at or below the
// resolved directory; nothing otherwise (also when either cannot be resolved).
inline std::optional<std::filesystem::path> ResolveFileInside(
    const std::filesystem::path& candidate, const std::filesystem::path& directory) {
  if (directory.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(directory, error);
  if (error) return std::nullopt;
  const std::filesystem::path file = std::filesystem::canonical(candidate, error);
  if (error || !std::filesystem::is_regular_file(file, error) || error) return std::nullopt;
  // Canonical paths have no trailing separator: the root's components must begin the file's.
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == file.end() || !InsideDirectoryDetail::SameComponent(*r, *f)) return std::nullopt;
  }
  return file;
}

}  // namespace Orvane
