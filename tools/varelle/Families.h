// varelle families: the library's rules that map instruction-set names to family names.
#pragma once

#include <string>
#include <vector>

namespace VarelleHost {

// Prints the rules in the order they are tried, or with names the family each maps to; as
// text or JSON. Returns the exit status.
int RunFamilies(const std::vector<std::string>& names, bool json);

}  // namespace VarelleHost
