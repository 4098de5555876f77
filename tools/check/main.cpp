// varelle-check: the database tool's commands that link the library's code. The reference
// host forwards its words check, why, rules, reset, describe and serve here.
#include "Commands.h"

#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "usage: varelle-check <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  check [--isa NAME | --all-targets] [--option NAME=VALUE ...] [--json] [--werror] FILE...\n"
    "  why (--isa NAME | --generic) ID\n"
    "  rules (--isa NAME | --generic) --dot\n"
    "  reset (--isa NAME | --generic) [--values FILE] [--json] ID...\n"
    "  describe (--isa NAME | --generic) [--values FILE] [--json] ID\n"
    "  serve (--isa NAME | --generic) [--values FILE] [--port N]\n"
    "\n"
    "Each command takes --help for its own arguments. Options take their value as\n"
    "--opt VALUE or --opt=VALUE, and may be shortened to any unambiguous prefix.\n";

using Command = int (*)(const VarelleCheck::Arguments&, std::ostream&, std::ostream&);

// The commands present in this build: each other one is built from its own source file.
Command Find(const std::string& word) {
  if (word == "check") return VarelleCheck::RunCheck;
  if (word == "describe") return VarelleCheck::RunDescribe;
  if (word == "serve") return VarelleCheck::RunServe;
#if VARELLE_CHECK_HAS_WHY
  if (word == "why") return VarelleCheck::RunWhy;
#endif
#if VARELLE_CHECK_HAS_RULES
  if (word == "rules") return VarelleCheck::RunRules;
#endif
#if VARELLE_CHECK_HAS_RESET
  if (word == "reset") return VarelleCheck::RunReset;
#endif
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : "";
  if (word == "--help" || word == "-h") {
    std::cout << kUsage;
    return 0;
  }
  const Command command = Find(word);
  if (command == nullptr) {
    std::cerr << (word.empty() ? std::string("varelle-check: no command")
                               : "varelle-check: unknown command '" + word + "'")
              << "\n" << kUsage;
    return 2;
  }
  const VarelleCheck::Arguments args(argv + 2, argv + argc);
  try {
    return command(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "varelle-check: " << e.what() << "\n";
    return 1;
  }
}
