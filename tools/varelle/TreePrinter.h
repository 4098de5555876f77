// Prints a property set read by ReadSet: as indented text, or as JSON.
#pragma once

#include "TreeReader.h"

#include <string>
#include <vector>

namespace VarelleHost {

// text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

// What is printed of a set: its name and target, the events seen while it changed (JSON
// objects, printed with --json only), and its tree with the values it started with.
struct SetListing {
  std::string name;
  std::string target;
  std::vector<std::string> events;
  const Tree& tree;
  const ValueMap& defaults;
};

void PrintSet(const SetListing& listing, bool json);

}  // namespace VarelleHost
