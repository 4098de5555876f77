#include "shell/FamilyNames.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>

#include <locale>

namespace Orvane {
namespace FamilyRules {
namespace {

// Tried in order on the upper-cased name; the first match decides.
const Rule kMainRules[] = {
    {Test::EqualsIgnoringCase, "Cortex_M3_tarsella_serial", "ARVENQ"},
    {Test::EqualsIgnoringCase, "PELDAW_tarsella_serial", "PELDAW"},
    {Test::Equals, "PELDAM", "PELDAN"},
    {Test::Equals, "PELDAP1", "PELDAP"},
    {Test::Equals, "PELDAP2", "PELDAP"},
    {Test::Equals, "PELDAR1", "PELDAR"},
    {Test::Equals, "PELDAS1", "PELDAS"},
    {Test::Equals, "PELDAS2", "PELDAS"},
    {Test::Equals, "PELDAS3", "PELDAS"},
    {Test::Equals, "ARM7", "ARVENB"},
    {Test::Equals, "ARM9", "ARVENC"},
    {Test::Equals, "ARM11", "ARVEND"},
    {Test::Prefix, "CS_DAP_PC", "CS_DAP_PC"},
    {Test::Prefix, "CS_DAP", "CS_DAP"},
    {Test::Prefix, "SOLVANTRA", "SOLVANTRAS"},
    {Test::Contains, "CORTEX", nullptr},
    {Test::Contains, "X77", "VLX77"},
    {Test::Contains, "X79", "VLX79"},
};

// Cortex cores: the first test looks at the whole name, the others at the text from
// position 6 on, which is where the core name follows "CORTEX" in the usual spellings.
const CortexRule kCortexRules[] = {
    {true, "A8", "ARVENF"},  {false, "A9", "ARVENG"},  {false, "A15", "ARVENH"},
    {false, "A53", "ARVENJ"}, {false, "R", "ARVENK"},  {false, "M0", "ARVENL"},
    {false, "M", "ARVENQ"},
};

bool Matches(const Rule& rule, const std::string& upper) {
  const std::locale& locale = std::locale();
  switch (rule.test) {
    // These patterns hold lower-case letters, so a plain comparison with the upper-cased name
    // could not succeed.
    case Test::EqualsIgnoringCase:
      return boost::algorithm::iequals(upper, rule.pattern, locale);
    case Test::Equals:
      return upper == rule.pattern;
    case Test::Prefix:
      return boost::algorithm::starts_with(upper, rule.pattern);
    case Test::Contains:
      return upper.find(rule.pattern) != std::string::npos;
  }
  return false;
}

template <typename T, std::size_t N>
Table<T> TableOf(const T (&rules)[N]) {
  return {rules, N};
}

}  // namespace

Table<Rule> MainRules() { return TableOf(kMainRules); }
Table<CortexRule> CortexRules() { return TableOf(kCortexRules); }

}  // namespace FamilyRules

std::string NormaliseIsaName(std::string isa) {
  using namespace FamilyRules;
  const std::string upper = boost::algorithm::to_upper_copy(isa, std::locale());
  for (const Rule& rule : kMainRules) {
    if (!Matches(rule, upper)) continue;
    if (rule.family != nullptr) return rule.family;
    const std::string tail = upper.size() > 6 ? upper.substr(6) : std::string();
    for (const CortexRule& cortex : kCortexRules) {
      const std::string& text = cortex.wholeName ? upper : tail;
      if (text.find(cortex.pattern) != std::string::npos) return cortex.family;
    }
    return isa;
  }
  return upper;
}

}  // namespace Orvane
