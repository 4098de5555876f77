#include "support/TestNames.h"

#include <algorithm>
#include <set>

namespace TestSupport {

namespace {

bool IsNameCharacter(char c) {
  // ASCII only: isalnum would follow the locale and pass bytes of other letters.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string CaseName(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    if (IsNameCharacter(c)) {
      name += c;
      inRun = false;
    } else if (!inRun) {
      name += '_';
      inRun = true;
    }
  }
  if (name.empty()) return "Empty";
  if (std::all_of(name.begin(), name.end(), IsDigit)) name.insert(name.begin(), '_');
  return name;
}

std::string UniqueCaseName(std::string_view text, std::size_t index) {
  // Names are made once per test and instantiation while the tests are registered, on the
  // main thread before any test runs.
  static std::set<std::string> given;
  if (index == 0) given.clear();
  const std::string base = CaseName(text);
  std::string name = base;
  for (int n = 2; !given.insert(name).second; ++n) name = base + "_" + std::to_string(n);
  return name;
}

}  // namespace TestSupport
