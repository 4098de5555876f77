// Prints a property set read by ReadSet: as indented text, or as JSON.
#pragma once

#include "TreeReader.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace VarelleHost {

using Json = nlohmann::ordered_json;

// The version of the JSON layout (docs/host-json.md): raised when a key changes meaning or
// goes; new keys may come without it.
constexpr int kJsonFormat = 1;

// value as compact JSON, always valid UTF-8: its strings are taken from the local code page
// (the ANSI one on Windows), and bytes that are not UTF-8 even so are replaced by U+FFFD.
std::string Dump(const Json& value);

// text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

// What is printed of a set: its name and target, the events seen while it changed (JSON
// texts, printed with --json only), and its tree with the values it started with.
struct SetListing {
  std::string name;
  std::string target;
  std::vector<std::string> events;
  const Tree& tree;
  const ValueMap& defaults;
};

void PrintSet(const SetListing& listing, bool json);

}  // namespace VarelleHost
