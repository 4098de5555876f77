// A list of kept texts (child ids, list values) as the strings the tests compare it with.
#pragma once

#include "base/KeptText.h"

#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<std::string> Texts(const std::vector<Orvane::KeptText>& kept) {
  return std::vector<std::string>(kept.begin(), kept.end());
}

}  // namespace TestSupport
