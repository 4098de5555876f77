#include "Arguments.h"

#include <getopt.h>

#include <cstring>

#ifndef VARELLE_VERSION
#error "VARELLE_VERSION must be defined by the build"
#endif

namespace VarelleHost {
namespace {

const char* const kUsage =
    "usage: varelle <command> [options]\n"
    "       varelle --help | --version\n"
    "\n"
    "commands:\n"
    "  info                  print the version, the contract identifier, the loaded library,\n"
    "                        the manager's database file name and the live-object count\n"
    "  show                  build a property set and print its tree\n"
    "  set ID=VALUE...       build a property set, apply the values through the properties'\n"
    "                        SetValue, print each event, then the changed tree\n"
    "  families [NAME...]    the rules that map instruction-set names to family names, or\n"
    "                        the family each NAME maps to\n"
    "  check FILE...         check installation files for what the library silently\n"
    "                        tolerates (docs/check.md)\n"
    "  why, rules, reset     the database tool's other commands; these four run\n"
    "                        varelle-check, beside varelle, with the same arguments\n"
    "                        (varelle-check --help)\n"
    "\n"
    "'varelle <command> --help' lists the options of a command. An option takes its value\n"
    "as --opt VALUE or --opt=VALUE.\n"
    "Exit status: 0 on success, 1 when the library refuses or a file cannot be read or\n"
    "written, 2 on a usage error.\n";

const char* const kInfoHelp =
    "usage: varelle info\n"
    "\n"
    "Loads the library beside varelle, asks it for the manager and prints the version, the\n"
    "contract identifier, the library's path, the manager's database file name and the\n"
    "count of live objects once the manager is released (0 when nothing leaked).\n";

// The options show and set share.
const char* const kSetOptionsHelp =
    "  --isa NAME            instruction-set name of the target (e.g. Cortex_M4, ARM9); a\n"
    "                        name that maps to no family the database names draws a\n"
    "                        warning (varelle families lists the mapping)\n"
    "  --generic             the generic property set (CreateGenericPropertySet)\n"
    "  --name NAME           cache name for the cached operations (default: core0)\n"
    "  --uncached            build with CreatePropertySet instead of the cache\n"
    "  --option NAME=VALUE   an option passed with the request (repeatable)\n"
    "  --db PATH             the database file to build from (GetPropertySetFromPath),\n"
    "                        relative to the working directory or absolute (a bare name\n"
    "                        not found there: the installation's propertyDB/); its folder\n"
    "                        is the database directory, so per-part and translator files\n"
    "                        are read from beside it\n"
    "  --all                 list hidden properties too (GetChildren)\n"
    "  --json                print the set as JSON (docs/host-json.md), and nothing else,\n"
    "                        on standard output\n"
    "  --trace               write the library's trace lines to standard error\n"
    "  --load FILE           restore saved values from FILE (LoadValues)\n"
    "  --load-defaults FILE  restore saved values as defaults (LoadDefaultValues)\n"
    "  --restore-defaults    give every property its default (after the values given)\n"
    "  --save FILE           write the SaveValues text to FILE at the end\n"
    "  --save-subtree ID FILE  write the SavePropertyValues text of ID to FILE at the end\n"
    "  --force               let --save and --save-subtree replace a file that is\n"
    "                        read-only for you (it keeps its permissions)\n"
    "  --help                print this text\n"
    "\n"
    "Steps run in this order: build, --load-defaults, --load, the ID=VALUE values,\n"
    "--restore-defaults, print, --save and --save-subtree. A file is saved through a\n"
    "temporary file beside it, renamed over it at the end: a failed write leaves the old\n"
    "file as it was. A file with several hard links is written in place once the\n"
    "temporary copy shows the text fits, and a replaced file keeps its permissions and,\n"
    "where you may give them, its owner and group. A read-only file (no write permission\n"
    "for you by its mode, for root no write bit at all; on Windows the read-only\n"
    "attribute) is refused\n"
    "without --force. A link owned by another user in a sticky folder open to all\n"
    "(such as /tmp) is not followed. A build that takes more than a second says how\n"
    "long it took on standard error.\n";

const std::string kShowHelp =
    std::string(
        "usage: varelle show (--isa NAME | --generic) [options]\n"
        "\n"
        "Builds a property set through the manager and prints its tree. A node or group listed\n"
        "again (twice, or inside itself) is printed once more as a reference line, marked\n"
        "\"already shown above\".\n"
        "\n"
        "options:\n") +
    kSetOptionsHelp;

const std::string kSetHelp =
    std::string(
        "usage: varelle set (--isa NAME | --generic) [options] ID=VALUE...\n"
        "\n"
        "Builds a property set, applies each ID=VALUE in order through the property's own\n"
        "SetValue (Booleans take true, false, on, off or a number), prints each event as the\n"
        "host receives it, then the changed tree. A value the library refuses is reported on\n"
        "standard error with the result code and the reason, the other values still apply,\n"
        "and the exit status is 1. A change the library takes silently although a host would\n"
        "not offer it draws a warning on standard error: a ChoiceList value outside its\n"
        "choices, a change to a read-only property, and a change to a disabled property that\n"
        "the library ignores.\n"
        "\n"
        "options:\n") +
    kSetOptionsHelp;

const char* const kFamiliesHelp =
    "usage: varelle families [--json] [NAME...]\n"
    "\n"
    "Without a NAME: the library's rules that map an instruction-set name (--isa) to a\n"
    "family name, in the order they are tried. With names: the family each one maps to.\n"
    "\n"
    "options:\n"
    "  --json                print it as JSON (docs/host-json.md)\n"
    "  --help                print this text\n";

enum OptionId {
  kHelp = 'h',
  kIsa = 256,
  kGeneric,
  kName,
  kUncached,
  kOption,
  kDb,
  kAll,
  kJson,
  kTrace,
  kLoad,
  kLoadDefaults,
  kRestoreDefaults,
  kSave,
  kSaveSubtree,
  kForce,
  kVersion,
};

// The options before a command word, and those of info.
const option kGlobalOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

const option kFamiliesOptions[] = {
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

const option kSetOptions[] = {
    {"isa", required_argument, nullptr, kIsa},
    {"generic", no_argument, nullptr, kGeneric},
    {"name", required_argument, nullptr, kName},
    {"uncached", no_argument, nullptr, kUncached},
    {"option", required_argument, nullptr, kOption},
    {"db", required_argument, nullptr, kDb},
    {"all", no_argument, nullptr, kAll},
    {"json", no_argument, nullptr, kJson},
    {"trace", no_argument, nullptr, kTrace},
    {"load", required_argument, nullptr, kLoad},
    {"load-defaults", required_argument, nullptr, kLoadDefaults},
    {"restore-defaults", no_argument, nullptr, kRestoreDefaults},
    {"save", required_argument, nullptr, kSave},
    {"save-subtree", required_argument, nullptr, kSaveSubtree},
    {"force", no_argument, nullptr, kForce},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

struct Command {
  const char* word;
  const option* options;
  std::string help;
};

const Command kCommands[] = {
    {"info", kGlobalOptions, kInfoHelp},
    {"show", kSetOptions, kShowHelp},
    {"set", kSetOptions, kSetHelp},
    {"families", kFamiliesOptions, kFamiliesHelp},
};

bool SplitPair(const std::string& text, NameValue& out) {
  std::string::size_type eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

std::string OptionName(const option* options, int id) {
  for (const option* o = options; o->name != nullptr; ++o) {
    if (o->val == id) return std::string("--") + o->name;
  }
  return "-" + std::string(1, static_cast<char>(id));
}

CommandLine Refuse(const std::string& message, const std::string& command = "") {
  CommandLine line;
  line.action = Action::UsageError;
  line.text = message;
  line.request.command = command;
  return line;
}

// The message of getopt's '?' (an option unknown or ambiguous) or ':' (a value missing) for
// the element that gave it.
std::string GetoptError(int result, const option* options, char** argv, const std::string& where) {
  const std::string element = argv[optind - 1];
  // A long option given a value by '=' never lacks one: mingw-w64's getopt_long answers ':'
  // for a value given to an option that takes none, where glibc's answers '?'.
  const bool valueGiven = element.rfind("--", 0) == 0 && element.find('=') != std::string::npos;
  if (result == ':' && !valueGiven) return "option '" + OptionName(options, optopt) + "' needs a value";
  // A known long option given a value it does not take comes back with its id in optopt.
  if (optopt != 0 && element.rfind("--", 0) == 0)
    return "option '" + OptionName(options, optopt) + "' takes no value";
  if (optopt != 0) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'" + where;
  return "unknown option '" + element + "'" + where;
}

// Checks what the options of show and set say together.
std::string CheckSetRequest(const Request& r, bool nameGiven) {
  if (r.generic == !r.isa.empty()) return "give exactly one of --isa NAME and --generic";
  const bool uncachedCall = r.generic || r.uncached;
  if (uncachedCall && (!r.options.empty() || r.dbGiven || nameGiven)) {
    return "--option, --db and --name need a cached set (not --generic or --uncached)";
  }
  if (r.command == "set" && r.assignments.empty()) return "set needs at least one ID=VALUE";
  return {};
}

// One option of show or set; false with error set on a bad value.
bool TakeSetOption(int id, int argc, char** argv, Request& r, bool& nameGiven, std::string& error) {
  NameValue pair;
  switch (id) {
    case kIsa: r.isa = optarg; break;
    case kGeneric: r.generic = true; break;
    case kName:
      r.name = optarg;
      nameGiven = true;
      break;
    case kUncached: r.uncached = true; break;
    case kOption:
      if (!SplitPair(optarg, pair)) {
        error = "--option needs NAME=VALUE";
        return false;
      }
      r.options.push_back(pair);
      break;
    case kDb: r.db = optarg; break;
    case kAll: r.all = true; break;
    case kTrace: r.trace = true; break;
    case kLoad: r.load = optarg; break;
    case kLoadDefaults: r.loadDefaults = optarg; break;
    case kRestoreDefaults: r.restoreDefaults = true; break;
    case kSave: r.save = optarg; break;
    case kForce: r.force = true; break;
    case kSaveSubtree:
      // The option's value is the id; the file is the argument after it.
      if (optind >= argc) {
        error = "--save-subtree needs ID FILE";
        return false;
      }
      r.saveSubtreeId = optarg;
      r.saveSubtreeFile = argv[optind++];
      break;
    default: break;
  }
  return true;
}

// A word that is not an option: an ID=VALUE of set, a name of families.
bool TakeArgument(const std::string& a, Request& r) {
  NameValue pair;
  if (r.command == "set" && SplitPair(a, pair)) {
    r.assignments.push_back(pair);
    return true;
  }
  if (r.command == "families") {
    r.names.push_back(a);
    return true;
  }
  return false;
}

// Parses the command's own arguments: argv[0] is the command word.
CommandLine ParseCommand(const Command& command, int argc, char** argv) {
  CommandLine line;
  Request& r = line.request;
  r.command = command.word;
  bool nameGiven = false;
  const std::string where = " for " + r.command;
  // '-': words that are not options come back in order as 1; ':': a missing value gives ':'.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv, "-:h", command.options, nullptr);
    if (id == -1) break;
    if (id == '?' || id == ':') return Refuse(GetoptError(id, command.options, argv, where), r.command);
    if (id == kHelp || id == kVersion) {
      line.action = id == kHelp ? Action::Help : Action::Version;
      line.text = id == kHelp ? command.help : VersionLine() + "\n";
      return line;
    }
    if (id == kJson) {
      r.json = true;
    } else if (id == 1) {
      if (!TakeArgument(optarg, r))
        return Refuse("unexpected argument '" + std::string(optarg) + "'" + where, r.command);
    } else if (std::string error; !TakeSetOption(id, argc, argv, r, nameGiven, error)) {
      return Refuse(error, r.command);
    }
    if (id == kDb) r.dbGiven = true;
  }
  for (int i = optind; i < argc; ++i) {  // after "--"
    if (!TakeArgument(argv[i], r))
      return Refuse("unexpected argument '" + std::string(argv[i]) + "'" + where, r.command);
  }
  if (command.options == kSetOptions) {
    if (std::string error = CheckSetRequest(r, nameGiven); !error.empty()) return Refuse(error, r.command);
  }
  return line;
}

}  // namespace

std::string VersionLine() { return std::string("varelle ") + VARELLE_VERSION; }

CommandLine ParseCommandLine(int argc, char** argv) {
  // Global options, up to the command word.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv, "+:h", kGlobalOptions, nullptr);
    if (id == -1) break;
    if (id == '?' || id == ':') return Refuse(GetoptError(id, kGlobalOptions, argv, ""));
    CommandLine line;
    line.action = id == kHelp ? Action::Help : Action::Version;
    line.text = id == kHelp ? std::string(kUsage) : VersionLine() + "\n";
    return line;
  }
  if (optind >= argc) return Refuse("no command given");
  const int at = optind;
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[at], command.word) == 0) return ParseCommand(command, argc - at, argv + at);
  }
  return Refuse("unknown command '" + std::string(argv[at]) + "'");
}

}  // namespace VarelleHost
