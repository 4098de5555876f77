// The command line of show and set, and the usage text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace VarelleHost {

extern const char* const kUsage;

using NameValue = std::pair<std::string, std::string>;

// What show or set was asked to do.
struct Request {
  std::string command;
  std::string isa;
  bool generic = false;
  std::string name = "core0";
  bool uncached = false;
  std::vector<NameValue> options;
  std::string db;
  bool all = false;
  bool json = false;
  bool trace = false;
  std::string load;
  std::string loadDefaults;
  bool restoreDefaults = false;
  std::string save;
  std::string saveSubtreeId;
  std::string saveSubtreeFile;
  std::vector<NameValue> assignments;
};

// Parses the command (args[0], not empty) and the arguments after it; returns an error text,
// empty when fine.
std::string ParseRequest(const std::vector<std::string>& args, Request& r);

}  // namespace VarelleHost
