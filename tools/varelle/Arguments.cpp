#include "Arguments.h"

namespace VarelleHost {

const char* const kUsage =
    "usage: varelle <command> [options]\n"
    "\n"
    "commands:\n"
    "  info                  print the contract identifier, the loaded library, the manager's\n"
    "                        database file name and the live-object count after release\n"
    "  show                  build a property set and print its tree; a node or group\n"
    "                        listed again (twice, or inside itself) is printed once more\n"
    "                        as a reference line, marked \"already shown above\"\n"
    "  set ID=VALUE...       build a property set, apply the values in order through the\n"
    "                        properties' SetValue, print each event, then the changed tree\n"
    "  check FILE...         check installation files for what the library silently\n"
    "                        tolerates (docs/check.md)\n"
    "  why, rules, reset     the database tool's other commands; these four run\n"
    "                        varelle-check, beside varelle, with the same arguments\n"
    "                        (varelle-check --help)\n"
    "\n"
    "options of show and set:\n"
    "  --isa NAME            instruction-set name of the target (e.g. Cortex_M4, ARM9)\n"
    "  --generic             the generic property set (CreateGenericPropertySet)\n"
    "  --name NAME           cache name for the cached operations (default: core0)\n"
    "  --uncached            build with CreatePropertySet instead of the cache\n"
    "  --option NAME=VALUE   an option passed with the request (repeatable)\n"
    "  --db FILE             database file in the database directory\n"
    "                        (GetPropertySetFromDatabase)\n"
    "  --all                 list hidden properties too (GetChildren)\n"
    "  --json                print the set as JSON\n"
    "  --trace               write the library's trace lines to standard error\n"
    "  --load FILE           restore saved values from FILE (LoadValues)\n"
    "  --load-defaults FILE  restore saved values as defaults (LoadDefaultValues)\n"
    "  --restore-defaults    give every property its default (after the values given)\n"
    "  --save FILE           write the SaveValues text to FILE at the end\n"
    "  --save-subtree ID FILE  write the SavePropertyValues text of ID to FILE at the end\n"
    "\n"
    "Steps run in this order: build, --load-defaults, --load, the ID=VALUE values,\n"
    "--restore-defaults, print, --save and --save-subtree.\n"
    "  --help                print this text\n";

namespace {

bool SplitPair(const std::string& text, NameValue& out) {
  std::string::size_type eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

}  // namespace

std::string ParseRequest(const std::vector<std::string>& args, Request& r) {
  r.command = args[0];
  bool nameGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    NameValue pair;
    if (a == "--isa") {
      if (!value(r.isa)) return "--isa needs a name";
    } else if (a == "--generic") {
      r.generic = true;
    } else if (a == "--name") {
      if (!value(r.name)) return "--name needs a name";
      nameGiven = true;
    } else if (a == "--uncached") {
      r.uncached = true;
    } else if (a == "--option") {
      std::string text;
      if (!value(text) || !SplitPair(text, pair)) return "--option needs NAME=VALUE";
      r.options.push_back(pair);
    } else if (a == "--db") {
      if (!value(r.db)) return "--db needs a file name";
    } else if (a == "--all") {
      r.all = true;
    } else if (a == "--json") {
      r.json = true;
    } else if (a == "--trace") {
      r.trace = true;
    } else if (a == "--load") {
      if (!value(r.load)) return "--load needs a file";
    } else if (a == "--load-defaults") {
      if (!value(r.loadDefaults)) return "--load-defaults needs a file";
    } else if (a == "--restore-defaults") {
      r.restoreDefaults = true;
    } else if (a == "--save") {
      if (!value(r.save)) return "--save needs a file";
    } else if (a == "--save-subtree") {
      if (!value(r.saveSubtreeId) || !value(r.saveSubtreeFile)) return "--save-subtree needs ID FILE";
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option '" + a + "'";
    } else if (r.command == "set" && SplitPair(a, pair)) {
      r.assignments.push_back(pair);
    } else {
      return "unexpected argument '" + a + "'";
    }
  }
  if (r.generic == !r.isa.empty()) return "give exactly one of --isa NAME and --generic";
  const bool uncachedCall = r.generic || r.uncached;
  if (uncachedCall && (!r.options.empty() || !r.db.empty() || nameGiven)) {
    return "--option, --db and --name need a cached set (not --generic or --uncached)";
  }
  if (r.command == "set" && r.assignments.empty()) return "set needs at least one ID=VALUE";
  return {};
}

}  // namespace VarelleHost
