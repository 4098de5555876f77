#include "persist/IntegerText.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Orvane {

PRInt32 IntegerValueOfText(const std::string& text) {
  errno = 0;
  // strtoll stops at the first character that is not a digit and saturates on overflow.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<PRInt32>::max()) return std::numeric_limits<PRInt32>::max();
  if (value < std::numeric_limits<PRInt32>::min()) return std::numeric_limits<PRInt32>::min();
  return static_cast<PRInt32>(value);
}

}  // namespace Orvane
