// The rules come from the library's own mapping (varelle_families, linked into this tool):
// its tables and NormaliseIsaName are the only statement of the mapping, and what this command
// lists is what the library does.
#include "Console.h"
#include "Families.h"
#include "TreePrinter.h"

#include "shell/FamilyNames.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace VarelleHost {
namespace {

using Orvane::FamilyRules::CortexRule;
using Orvane::FamilyRules::CortexRules;
using Orvane::FamilyRules::MainRules;
using Orvane::FamilyRules::Rule;
using Orvane::FamilyRules::Test;

// The words are followed directly by the pattern in the printed row, so they must read on into it,
// as in "begins with ABC".
const char* TestWords(Test test) {
  switch (test) {
    case Test::EqualsIgnoringCase: return "equals, in any case,";
    case Test::Equals: return "equals";
    case Test::Prefix: return "begins with";
    case Test::Contains: return "contains";
  }
  return "?";
}

// These words are part of the JSON output, so changing one changes what its readers have to match.
const char* TestKey(Test test) {
  switch (test) {
    case Test::EqualsIgnoringCase: return "equalsIgnoringCase";
    case Test::Equals: return "equals";
    case Test::Prefix: return "beginsWith";
    case Test::Contains: return "contains";
  }
  return "?";
}

// One printed rule: its order, its test in words and what it gives.
struct Row {
  std::string order, test, gives;
};

// A first pass finds the longest test text, the second pads each one to it, so the last column
// lines up: with tests of 9 and 15 characters both take 15.
void PrintRows(const std::vector<Row>& rows) {
  std::size_t width = 0;
  for (const Row& r : rows) width = std::max(width, r.test.size());
  for (const Row& r : rows) {
    Print("  %3s  %-*s  %s\n", r.order.c_str(), static_cast<int>(width), r.test.c_str(), r.gives.c_str());
  }
}

void PrintRulesText() {
  std::vector<Row> rows;
  // Raised before use, so the first rule is number 1, here as in RulesJson.
  int order = 0;
  for (const Rule& rule : MainRules()) {
    // A null family marks the rule that hands the name on to the Cortex rules. It must be tested
    // before use, since a string cannot be built from a null pointer.
    rows.push_back({std::to_string(++order), std::string(TestWords(rule.test)) + " " + rule.pattern,
                    rule.family != nullptr ? rule.family : "decided by the Cortex rules below"});
  }
  // The fallback is no rule of the table, so it gets a dash in place of a number.
  rows.push_back({"-", "no rule matches", "the upper-cased name"});
  Print(
      "Instruction-set names (--isa) map to family names by these rules, tried in order on the\n"
      "upper-cased name; the first that matches decides:\n");
  PrintRows(rows);

  rows.clear();
  // The Cortex rules are lettered from "a", which keeps them apart from the numbered main rules in
  // the listing.
  char letter = 'a';
  for (const CortexRule& rule : CortexRules()) {
    // wholeName chooses what is searched: the whole name or only its tail. For "CORTEX-M4" the
    // tail is "-M4", since "CORTEX" takes the first six characters.
    rows.push_back({std::string(1, letter++),
                    std::string(rule.wholeName ? "the name" : "the tail") + " contains " + rule.pattern,
                    rule.family});
  }
  rows.push_back({"-", "none matches", "the name as given"});
  Print(
      "\nCortex rules, for a name that contains CORTEX, tried in order; the tail is the\n"
      "upper-cased name from its seventh character on:\n");
  PrintRows(rows);
}

// Gives the same rules in the same order as PrintRulesText, with the fallbacks as the two
// "otherwise" entries instead of rows with a dash.
Json RulesJson() {
  Json rules = Json::array();
  int order = 0;
  for (const Rule& rule : MainRules()) {
    Json r = {{"order", ++order}, {"test", TestKey(rule.test)}, {"pattern", rule.pattern}};
    if (rule.family != nullptr) {
      r["family"] = rule.family;
    } else {
      // The family key is present in each rule, as null here, and "then" names the list to
      // continue with.
      r["family"] = nullptr;
      r["then"] = "cortexRules";
    }
    rules.push_back(r);
  }
  Json cortex = Json::array();
  char letter = 'a';
  for (const CortexRule& rule : CortexRules()) {
    cortex.push_back({{"order", std::string(1, letter++)},
                      {"on", rule.wholeName ? "name" : "tail"},
                      {"test", "contains"},
                      {"pattern", rule.pattern},
                      {"family", rule.family}});
  }
  return {{"format", kJsonFormat},
          {"rules", rules},
          {"otherwise", "upperCasedName"},
          {"cortexRules", cortex},
          {"cortexOtherwise", "nameAsGiven"}};
}

}  // namespace

// Without names the rules themselves are printed. With names, each is answered in the order given,
// and a repeated name is answered again.
int RunFamilies(const std::vector<std::string>& names, bool json) {
  if (names.empty()) {
    if (json)
      Print("%s\n", Dump(RulesJson()).c_str());
    else
      PrintRulesText();
    return 0;
  }
  // Filled only for JSON; in text mode each answer is printed as soon as it is found.
  Json list = Json::array();
  for (const std::string& name : names) {
    const std::string family = Orvane::NormaliseIsaName(name);
    if (json)
      list.push_back({{"name", name}, {"family", family}});
    else
      Print("%s gives %s\n", name.c_str(), family.c_str());
  }
  // Printed once after the loop, so that standard output holds a single JSON document however many
  // names were given.
  if (json) Print("%s\n", Dump(Json{{"format", kJsonFormat}, {"names", list}}).c_str());
  return 0;
}

}  // namespace VarelleHost
