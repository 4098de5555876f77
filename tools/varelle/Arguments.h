// The command line: the command word, its options (the tools' shared getopt_long parser:
// --opt value, --opt=value and prefixes) and the help texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace VarelleHost {

using NameValue = std::pair<std::string, std::string>;

// What a command was asked to do.
struct Request {
  std::string command;
  std::string isa;
  bool generic = false;
  std::string name = "core0";
  bool uncached = false;
  std::vector<NameValue> options;
  std::string db;                // as given: a path to a database file
  bool dbGiven = false;          // --db was given
  bool all = false;
  bool json = false;
  bool trace = false;
  std::string load;
  std::string loadDefaults;
  bool restoreDefaults = false;
  std::string save;
  std::string saveSubtreeId;
  std::string saveSubtreeFile;
  bool force = false;  // --force: a save replaces a file that is read-only for the user
  std::string values;  // --values FILE: loaded when it exists, saved back by set
  std::string html;    // show --html FILE: the static sheet instead of the listing ("-": standard output)
  bool strict = false;   // --strict: set's warnings are refusals
  bool verbose = false;  // --verbose: the live-object count on standard error
  std::vector<NameValue> assignments;  // set: ID=VALUE
  std::vector<std::string> ids;        // get: ID
  std::vector<std::string> names;      // families: instruction-set names
};

// What the command line asks for.
enum class Action { Run, Help, Version, UsageError };

struct CommandLine {
  Action action = Action::Run;
  Request request;
  std::string text;  // the help text to print, or the usage error
};

// Parses argv (argv[0] the program, argv[1] the command word or a global option).
CommandLine ParseCommandLine(int argc, char** argv);

// The program's version, "varelle 0.2.0".
std::string VersionLine();

}  // namespace VarelleHost
