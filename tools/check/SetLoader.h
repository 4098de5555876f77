// What why, rules and reset share: the set they work on, built with the library's own code as
// the manager builds a set for a host (the installation's database or another file, the
// instruction-set name mapped to its family, the host's options, the generic properties), and
// the small pieces of their command lines and output.
#pragma once

#include "base/Installation.h"

#include "Commands.h"
#include "base/RefPtr.h"
#include "hyOptionsMap.h"
#include "propertyset/Varelle.h"

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VarelleCheck {

// The options shared by the three commands.
struct SetRequest {
  std::string isa;                                          // --isa NAME
  bool generic = false;  // --generic: the generic set, as CreateGenericPropertySet builds it
  std::vector<std::pair<std::string, std::string>> options;  // --option NAME=VALUE, in order
  std::string database;  // --db FILE; empty: the installation's PropertiesDB.xml
  std::string load;      // --load FILE: saved values restored after building
  // --values FILE: a settings file that persists, restored after building when it exists
  // (before --load); the commands that change values save back into it.
  std::string values;
};

// The usage lines of the shared options, for the commands' own usage texts.
extern const char* const kSetOptionsUsage;

// A command line of why, rules or reset: the shared options, the command's own switches and
// options with a value, and the other words, in order.
struct CommandLine {
  SetRequest request;
  std::set<std::string> switches;              // those given, of the command's own
  std::map<std::string, std::string> values;   // the command's own options with a value
  std::vector<std::string> words;
  bool help = false;                           // --help or -h
  bool json = false;                           // --json
};

// What a command line of a command may hold besides the shared options.
struct CommandForm {
  std::string name;                      // "why", "rules", "reset"
  std::string usage;  // printed, with the shared options', for --help and after a usage error
  std::set<std::string> switches;        // its own switches, e.g. "--dot"
  std::set<std::string> valueOptions;    // its own options with a value, e.g. "--save"
};

// Parses args into line with the tools' shared parser (getopt_long: --opt VALUE, --opt=VALUE,
// prefixes), the shared options meaning what they mean to varelle. Answers --help (the usage
// on out, 0) and a usage error (the message and the usage on err, 2) itself; returns -1 when
// the command is to run.
int ReadCommandLine(const CommandForm& form, const Arguments& args, CommandLine& line,
                    std::ostream& out, std::ostream& err);

// A built set and what it was built from.
struct LoadedSet {
  Orvane::RefPtr<Orvane::Varelle> set;  // empty when building failed
  std::string target;                   // the family name --isa maps to
  std::string databasePath;  // as --db gave it, or the installation's database
  std::string readPath;      // the file read: databasePath resolved
  // The directories read beside it: the file's folder (as GetPropertySetFromPath takes it)
  // and the installation's schemas.
  Orvane::Installation installation;
  bool ownDatabase = false;  // a PropertiesDB.xml, with its flash-programmer files
};

// Builds the set the request names and restores its saved values. A failure (a database that
// cannot be read or is refused, saved values that are refused) is written to err as
// "varelle COMMAND: ..." and gives an empty set.
LoadedSet LoadSet(const SetRequest& request, const std::string& command, std::ostream& err);

// One line describing the set: its family, the --isa it came from and its options by name.
std::string DescribeSet(const LoadedSet& loaded, const SetRequest& request);

// "varelle COMMAND: message", the usage text and the shared options' on err; returns 2.
int UsageError(std::ostream& err, const std::string& command, const std::string& usage,
               const std::string& message);
// "varelle COMMAND: message" on err; returns 1.
int Failure(std::ostream& err, const std::string& command, const std::string& message);
// Runs a command's body; an exception it lets out becomes a message and status 1, so that
// none leaves the command.
int Guarded(const std::string& command, std::ostream& err, const std::function<int()>& body);
// Flushes out; a failed write turns into a message and status 1, never a silent success.
int FinishOutput(std::ostream& out, std::ostream& err, const std::string& command, int status);

// A value or option text as printed: in double quotes, with quotes, backslashes and control
// characters escaped, so that spaces and empty texts stay visible.
std::string Quoted(const std::string& text);

// A value as printed: numbers as they are, texts quoted.
inline std::string Shown(PRInt32 value) { return std::to_string(value); }
inline std::string Shown(const std::string& value) { return Quoted(value); }

// The whole of a file of at most maxBytes bytes; false, with a message in error, when it
// cannot be read, is larger, or holds a NUL byte (the library takes texts up to their NUL).
// missing, when given, tells whether the file does not exist.
bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text,
                  std::string& error, bool* missing = nullptr);

}  // namespace VarelleCheck
