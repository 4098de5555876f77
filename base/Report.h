// Messages for the host's user: each on a line of its own on the standard error stream, flushed
// at once so it stands beside the host's own output in order.
#pragma once

#include <cstdio>
#include <string>

namespace Orvane {

inline void ReportToUser(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace Orvane
