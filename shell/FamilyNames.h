// Maps the host's instruction-set names onto the family names the database uses.
//
// The mapping is its own small library (varelle_families), linked by the shell and by the
// reference host, which lists the rules below: what it prints is what the library applies.
#pragma once

#include <cstddef>
#include <string>

namespace Orvane {

std::string NormaliseIsaName(std::string isa);

namespace FamilyRules {

enum class Test { EqualsIgnoringCase, Equals, Prefix, Contains };

// A rule of the main list, tried in order on the upper-cased name.
struct Rule {
  Test test;
  const char* pattern;
  const char* family;  // null: decided by the Cortex rules
};

// A rule for Cortex cores: on the whole upper-cased name, or on its tail from position 6.
struct CortexRule {
  bool wholeName;
  const char* pattern;
  const char* family;
};

// A constant table, walked with a range for.
template <typename T>
struct Table {
  const T* first;
  std::size_t size;
  const T* begin() const { return first; }
  const T* end() const { return first + size; }
};

Table<Rule> MainRules();
Table<CortexRule> CortexRules();

}  // namespace FamilyRules
}  // namespace Orvane
