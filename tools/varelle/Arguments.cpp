/*
 * Turns argv into a CommandLine: an action, a text to show and a Request with the settings of the
 * command. ParseCommandLine answers the global options itself or finds the command word in
 * kCommands and hands the rest to ParseCommand, which reads the options, then the remaining words,
 * and last checks how they fit together. Each failure comes back through Refuse as a UsageError;
 * nothing is printed here. The help texts and the option tables are separate data, so a change to
 * an option has to be made in both.
 */
#include "Arguments.h"

#include "Options.h"

#include <vector>

#ifndef VARELLE_VERSION
#error "VARELLE_VERSION must be defined by the build"
#endif

namespace VarelleHost {
namespace {

// The text for a global --help. The words check, describe, reset, why and rules are listed here
// but have no entry in kCommands, so ParseCommandLine itself answers them as unknown commands.
const char* const kUsage =
    "usage: varelle <command> [options]\n"
    "       varelle --help | --version\n"
    "\n"
    "commands:\n"
    "  info                  print the version, the contract identifier, the loaded library,\n"
    "                        the manager's database file name and the live-object count\n"
    "  show                  build a property set and print its tree (--html FILE: as one\n"
    "                        read-only HTML page)\n"
    "  list                  the ids of a property set, one a line, in tree order\n"
    "  get ID                the value of one property, alone\n"
    "  set ID=VALUE...       build a property set, apply the values through the properties'\n"
    "                        SetValue, print each event, then the changed tree\n"
    "  families [NAME...]    the rules that map instruction-set names to family names, or\n"
    "                        the family each NAME maps to\n"
    "  check FILE...         check installation files for what the library silently\n"
    "                        tolerates (docs/check.md)\n"
    "  describe ID           one property: its type, value, default, range or choices,\n"
    "                        flags, parent and the rules on it and from it, with file:line\n"
    "  reset ID...           return properties to their defaults\n"
    "  why ID                why a property is disabled, hidden or read-only\n"
    "  rules [--dot]         the rules of a set and how each stands, or their graph\n"
    "                        (check, describe, reset, why and rules run varelle-check, beside\n"
    "                        varelle, with the same arguments and the same options)\n"
    "\n"
    "'varelle <command> --help' lists the options of a command. An option takes its value\n"
    "as --opt VALUE or --opt=VALUE.\n"
    "--isa, --generic, --db, --option, --json and --values mean the same in every command\n"
    "that builds a property set.\n"
    "Exit status: 0 on success, 1 when the library refuses, an id is unknown (with the\n"
    "nearest id on standard error) or a file cannot be read or written, 2 on a usage error.\n";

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
    "                        are read from beside it; without --isa the set holds every\n"
    "                        property of the file (as --isa ALL)\n"
    "  --all                 list hidden properties too (GetChildren)\n"
    "  --json                print the set as JSON (docs/host-json.md), and nothing else,\n"
    "                        on standard output\n"
    "  --trace               write the library's trace lines to standard error\n"
    "  --load FILE           restore saved values from FILE (LoadValues)\n"
    "  --load-defaults FILE  restore saved values as defaults (LoadDefaultValues)\n"
    "  --restore-defaults    give every property its default (after the values given)\n"
    "  --save FILE           write the SaveValues text to FILE at the end\n"
    "  --save-subtree ID FILE  write the SavePropertyValues text of ID to FILE at the end\n"
    "  --force               let --save, --save-subtree and --values replace a file that is\n"
    "                        read-only for you (it keeps its permissions)\n"
    "  --values FILE         a settings file that persists: loaded first when it exists,\n"
    "                        and set saves the values back into it at the end\n"
    "  --strict              set refuses, with exit status 1 and before it changes anything,\n"
    "                        what it otherwise only warns about (a value outside a\n"
    "                        ChoiceList's choices, a change to a read-only or disabled\n"
    "                        property)\n"
    "  --verbose             the count of live objects after release, on standard error\n"
    "  --help                print this text\n"
    "\n"
    "Steps run in this order: build, --load-defaults, --values, --load, the ID=VALUE\n"
    "values, --restore-defaults, print, --values, --save and --save-subtree. A file is saved through a\n"
    "temporary file beside it, renamed over it at the end: a failed write leaves the old\n"
    "file as it was. A file with several hard links is written in place once the\n"
    "temporary copy shows the text fits, and a replaced file keeps its permissions and,\n"
    "where you may give them, its owner and group. A read-only file (no write permission\n"
    "for you by its mode, for root no write bit at all; on Windows the read-only\n"
    "attribute) is refused\n"
    "without --force. A link owned by another user in a sticky folder open to all\n"
    "(such as /tmp) is not followed. A build that takes more than a second says how\n"
    "long it took on standard error.\n";

// The first literal is wrapped in std::string because two character pointers cannot be joined with
// +. This makes the text a run-time initialised object, and kCommands copies it, so it has to be
// defined above that table: objects in one source file are initialised in the order they are
// defined.
const std::string kShowHelp =
    std::string(
        "usage: varelle show (--isa NAME | --generic) [options]\n"
        "\n"
        "Builds a property set through the manager and prints its tree. A node or group listed\n"
        "again (twice, or inside itself) is printed once more as a reference line, marked\n"
        "\"already shown above\".\n"
        "\n"
        "options:\n"
        "  --html FILE           write the set as one self-contained, read-only HTML page to\n"
        "                        FILE instead of printing the tree (\"-\": to standard output):\n"
        "                        every property with its control, the hidden ones marked, the\n"
        "                        style sheet inlined and no script; saved as --save saves\n") +
    kSetOptionsHelp;

const std::string kSetHelp =
    std::string(
        "usage: varelle set (--isa NAME | --generic) [options] ID=VALUE...\n"
        "\n"
        "Builds a property set, applies each ID=VALUE in order through the property's own\n"
        "SetValue (Booleans take true, false, on, off or a number), prints each event as the\n"
        "host receives it, then the changed tree. A value the library refuses is reported on\n"
        "standard error with the result code and the reason, the other values still apply,\n"
        "no tree is printed, and the exit status is 1; an unknown id names the nearest one.\n"
        "Without --values or --save nothing is kept, and standard error says so. A change the\n"
        "library takes silently although a host would not offer it draws a warning on\n"
        "standard error (with --strict a refusal): a ChoiceList value outside its choices, a\n"
        "change to a read-only property, and a change to a disabled property that the library\n"
        "ignores.\n"
        "\n"
        "options:\n") +
    kSetOptionsHelp;

const std::string kGetHelp =
    std::string(
        "usage: varelle get (--isa NAME | --generic | --db PATH) [options] ID\n"
        "\n"
        "Prints the value of the property ID alone on standard output (Booleans as true or\n"
        "false, texts without quotes). An id that names no property, or a property that\n"
        "holds no value, is an error with exit status 1 and nothing on standard output.\n"
        "\n"
        "options:\n") +
    kSetOptionsHelp;

const std::string kListHelp =
    std::string(
        "usage: varelle list (--isa NAME | --generic | --db PATH) [options] [--all]\n"
        "\n"
        "Prints the ids of the set, one a line, in tree order (with --all the hidden ones\n"
        "too); a node or group listed again is printed once.\n"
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

// kHelp shares its value with the parser's kShortHelp, so the code here tests a single id for
// help. The others start at 256, above any value of an 8-bit character, and so cannot collide with
// an id that is a character code. They count up from there: kGeneric is 257, kName 258.
enum OptionId {
  kHelp = VarelleTools::kShortHelp,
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
  kValues,
  kStrict,
  kVerbose,
  kVersion,
  kHtml,
};

using Specs = std::vector<VarelleTools::OptionForm>;

// The options before a command word, and those of info.
const Specs kGlobalOptions = {
    {"help", kHelp, false},
    {"version", kVersion, false},
};

// The json row uses the same id as in kSetOptions, so TakeSetOption sets Request::json for
// families too, without a case of its own.
const Specs kFamiliesOptions = {
    {"json", kJson, false},
    {"help", kHelp, false},
    {"version", kVersion, false},
};

// The third field says whether the option takes a value. The fourth, used by save-subtree alone,
// asks for that many further words: in "--save-subtree ID FILE" the ID is the value and FILE
// arrives in moreWords. A new option needs an id in OptionId, a row here, a case in TakeSetOption
// and a line in the help text.
const Specs kSetOptions = {
    {"isa", kIsa, true},
    {"generic", kGeneric, false},
    {"name", kName, true},
    {"uncached", kUncached, false},
    {"option", kOption, true},
    {"db", kDb, true},
    {"all", kAll, false},
    {"json", kJson, false},
    {"trace", kTrace, false},
    {"load", kLoad, true},
    {"load-defaults", kLoadDefaults, true},
    {"restore-defaults", kRestoreDefaults, false},
    {"save", kSave, true},
    {"save-subtree", kSaveSubtree, true, 1},
    {"force", kForce, false},
    {"values", kValues, true},
    {"strict", kStrict, false},
    {"verbose", kVerbose, false},
    {"help", kHelp, false},
    {"version", kVersion, false},
};

// show's options: those of the set commands and the static sheet.
Specs ShowOptions() {
  // Copies the shared table, so an option added to kSetOptions reaches show as well. The copy is
  // made during static initialisation and relies on kSetOptions being defined above kShowOptions.
  Specs specs = kSetOptions;
  specs.insert(specs.begin(), {"html", kHtml, true});
  return specs;
}
// An object of its own, with its own address: ParseCommand recognises the commands that build a
// set by comparing table addresses, and tests for this one beside kSetOptions.
const Specs kShowOptions = ShowOptions();

// One row of the command table. The options pointer also serves as a mark of the command's kind,
// so two commands that point to the same table get the same checks. The help is a std::string
// because some of the texts are joined at start-up.
struct Command {
  const char* word;
  const Specs* options;
  std::string help;
};

// set, get and list share one table; what sets them apart is tested by command word in
// TakeArgument and CheckSetRequest. info points to the global options and so accepts just --help
// and --version.
const Command kCommands[] = {
    {"info", &kGlobalOptions, kInfoHelp},
    {"show", &kShowOptions, kShowHelp},
    {"set", &kSetOptions, kSetHelp},
    {"get", &kSetOptions, kGetHelp},
    {"list", &kSetOptions, kListHelp},
    {"families", &kFamiliesOptions, kFamiliesHelp},
};

// Builds the result for a usage error. The command stays empty when the error comes before a
// command word was recognised. The message carries no line end, unlike the version text, which
// gets one where it is stored.
CommandLine Refuse(const std::string& message, const std::string& command = "") {
  CommandLine line;
  line.action = Action::UsageError;
  line.text = message;
  line.request.command = command;
  return line;
}

// Checks what the options of the set commands say together.
std::string CheckSetRequest(Request& r, bool nameGiven) {
  // --db alone: the set of every property of that file, as --isa ALL gives it.
  if (r.dbGiven && r.isa.empty() && !r.generic) r.isa = "ALL";
  // Both sides are true or false, so equality means both were given or neither. "--generic --isa
  // ARM9" compares true with true and is refused; no option at all compares false with false and
  // is refused too. "--db x" alone has just received the isa "ALL", compares false with true and
  // passes. An empty --isa value counts as not given.
  if (r.generic == !r.isa.empty()) return "give exactly one of --isa NAME and --generic";
  const bool uncachedCall = r.generic || r.uncached;
  // Uses the given flags, not the stored texts, for --db and --name: an empty --db value still
  // counts, and so does "--name core0", although that is the default name. This is also where
  // "--generic --db x" ends, since the test before lets it through.
  if (uncachedCall && (!r.options.empty() || r.dbGiven || nameGiven)) {
    return "--option, --db and --name need a cached set (not --generic or --uncached)";
  }
  if (r.command == "set" && r.assignments.empty()) return "set needs at least one ID=VALUE";
  // TakeArgument collects any number of ids for get, so both none and too many are caught here.
  if (r.command == "get" && r.ids.size() != 1) return "get needs exactly one ID";
  if (r.command == "get" && (r.json || r.all)) return "get prints the value alone: --json and --all do not apply";
  // Can only apply to show, whose table alone has --html. The checks stop at the first conflict,
  // so a command line with several reports one at a time.
  if (!r.html.empty() && r.json) return "--html writes a page, --json a JSON document: give one of them";
  return {};
}

// One option of the set commands; false with error set on a bad value.
bool TakeSetOption(const VarelleTools::GivenOption& given, Request& r, bool& nameGiven, std::string& error) {
  // An option with a single value overwrites what an earlier one stored, so with "--isa ARM9 --isa
  // Cortex_M4" the last one stands. --option is the exception and adds to a list, in the order
  // given.
  const std::string& value = given.value;
  NameValue pair;
  switch (given.id) {
    case kIsa: r.isa = value; break;
    case kGeneric: r.generic = true; break;
    case kName:
      r.name = value;
      nameGiven = true;
      break;
    case kUncached: r.uncached = true; break;
    case kOption:
      // A value that cannot be split stops the parse at once; the options before it are already
      // stored in the request, but the caller drops that request and returns a new one from
      // Refuse.
      if (!VarelleTools::SplitNameValue(value, pair.first, pair.second)) {
        error = "--option needs NAME=VALUE";
        return false;
      }
      r.options.push_back(pair);
      break;
    case kDb:
      r.db = value;
      r.dbGiven = true;
      break;
    case kAll: r.all = true; break;
    case kJson: r.json = true; break;
    case kTrace: r.trace = true; break;
    case kLoad: r.load = value; break;
    case kLoadDefaults: r.loadDefaults = value; break;
    case kRestoreDefaults: r.restoreDefaults = true; break;
    case kSave: r.save = value; break;
    case kForce: r.force = true; break;
    case kValues:
      if (value.empty()) {
        error = "--values needs a file name";
        return false;
      }
      r.values = value;
      break;
    case kHtml:
      // An empty text in Request::html means that no page was asked for, as CheckSetRequest reads
      // it. Stored as it is, an empty value would turn into that silently, so it is refused here.
      if (value.empty()) {
        error = "--html needs a file name, or - for standard output";
        return false;
      }
      r.html = value;
      break;
    case kStrict: r.strict = true; break;
    case kVerbose: r.verbose = true; break;
    case kSaveSubtree:
      // The option's value is the id; the file is the word after it.
      r.saveSubtreeId = value;
      // front() needs at least one element. It is the 1 in the save-subtree row of kSetOptions
      // that asks the parser for this word, so the two have to change together.
      r.saveSubtreeFile = given.moreWords.front();
      break;
    // An id without a case is accepted and has no effect, so a row added to a table but not to
    // this switch goes unnoticed. Help and version do not get here, because ParseCommand returns
    // on them first.
    default: break;
  }
  return true;
}

// A word that is not an option: an ID=VALUE of set, the ID of get, a name of families.
bool TakeArgument(const std::string& a, Request& r) {
  NameValue pair;
  // For set, a word that does not split matches none of the branches below either and ends in
  // false, which ParseCommand reports as an unexpected argument. show, list and info have no
  // branch here, so any plain word is refused for them.
  if (r.command == "set" && VarelleTools::SplitNameValue(a, pair.first, pair.second)) {
    r.assignments.push_back(pair);
    return true;
  }
  if (r.command == "get") {
    r.ids.push_back(a);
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
  // A reference into line, so whatever the helpers store in r is already part of the result.
  Request& r = line.request;
  r.command = command.word;
  bool nameGiven = false;
  const std::string where = " for " + r.command;
  // The command word stands at index 0, where a program name would be, the same shape
  // ParseCommandLine uses for the global options.
  const VarelleTools::ParsedOptions parsed =
      VarelleTools::ParseOptions(*command.options, std::vector<std::string>(argv, argv + argc), where);
  if (!parsed.error.empty()) return Refuse(parsed.error, r.command);
  // A pass of its own, before any value is looked at, so that help is given even beside a bad
  // value: "varelle set --values= --help" prints the help instead of refusing the empty file name.
  // If both help and version are given, the first one wins. An error from the parser itself still
  // comes before both.
  for (const VarelleTools::GivenOption& given : parsed.options) {
    if (given.id == kHelp || given.id == kVersion) {
      line.action = given.id == kHelp ? Action::Help : Action::Version;
      line.text = given.id == kHelp ? command.help : VersionLine() + "\n";
      return line;
    }
  }
  for (const VarelleTools::GivenOption& given : parsed.options) {
    // nameGiven is carried across all the calls and is used only by CheckSetRequest, after the
    // last option.
    if (std::string error; !TakeSetOption(given, r, nameGiven, error)) return Refuse(error, r.command);
  }
  // Plain words are taken after all the options, wherever they stood on the command line, and keep
  // their own order.
  for (const std::string& word : parsed.words) {
    if (!TakeArgument(word, r)) return Refuse("unexpected argument '" + word + "'" + where, r.command);
  }
  // The other tables have no --isa or --generic, so the check would refuse info and families each
  // time. A further table for a command that builds a set must be added to this condition.
  if (command.options == &kSetOptions || command.options == &kShowOptions) {
    if (std::string error = CheckSetRequest(r, nameGiven); !error.empty()) return Refuse(error, r.command);
  }
  // The action is not set on this path: a line that is neither help, version nor an error keeps
  // the default of CommandLine.
  return line;
}

}  // namespace

// Returns the text without a line end; the callers in this file add one. The #error near the top
// stops a build in which the macro has no definition.
std::string VersionLine() { return std::string("varelle ") + VARELLE_VERSION; }

CommandLine ParseCommandLine(int argc, char** argv) {
  if (argc < 2) return Refuse("no command given");
  // Global options, up to the command word.
  if (std::string(argv[1]) == "--") {  // the end of the global options
    // Moves the window by one, so that the code below finds the next word at argv[1] in either
    // case: "varelle -- show" goes from argc 3 to 2, with "show" at argv[1]. The count is tested
    // again because "--" may have been the last word.
    ++argv;
    --argc;
    if (argc < 2) return Refuse("no command given");
  }
  const std::string first = argv[1];
  // With the start position 0, rfind can match only at the beginning, so this tests whether the
  // word starts with a dash. An empty word does not and ends below as an unknown command.
  if (first.rfind("-", 0) == 0) {
    // Only this one word is parsed and whatever follows is ignored: "varelle --help show" prints
    // the general usage, not the help of show.
    const VarelleTools::ParsedOptions parsed =
        VarelleTools::ParseOptions(kGlobalOptions, {argv[0], first}, "");
    if (!parsed.error.empty()) return Refuse(parsed.error);
    CommandLine line;
    // kGlobalOptions has two entries, so what is not help is taken as version. A third global
    // option would need a test of its own here and for the text below.
    line.action = parsed.Given(kHelp) ? Action::Help : Action::Version;
    line.text = parsed.Given(kHelp) ? std::string(kUsage) : VersionLine() + "\n";
    return line;
  }
  for (const Command& command : kCommands) {
    // Drops the program name, so the command word becomes argv[0] for ParseCommand: "varelle get
    // --isa ARM9 x" has argc 5 here and 4 there. The word must match in full and in the same case;
    // shortened forms are not accepted.
    if (first == command.word) return ParseCommand(command, argc - 1, argv + 1);
  }
  return Refuse("unknown command '" + first + "'");
}

}  // namespace VarelleHost
