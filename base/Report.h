// Messages for the host's user: each on a line of its own on the standard error stream, flushed
// at once so it stands beside the host's own output in order. Every line the library writes
// there goes through ReportToUser.
#pragma once

#include <climits>
#include <cstdio>
#include <string_view>

namespace Orvane {

// Writes the text and a line feed in one call, so lines of two threads never interleave.
// Allocates nothing: it may be the last thing a failing process does.
inline void ReportToUser(std::string_view text) noexcept {
  const int length = text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                                      : static_cast<int>(text.size());
  std::fprintf(stderr, "%.*s\n", length, text.data());
  std::fflush(stderr);
}

}  // namespace Orvane
