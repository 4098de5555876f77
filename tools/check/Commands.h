// The commands of the database tool that read a database with the library's own code linked
// in, rather than loading the library as a host does. Each takes the arguments after its
// command word, prints to out and err, and returns the process's exit status (0 success,
// 1 findings or failure, 2 a usage error).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace VarelleCheck {

using Arguments = std::vector<std::string>;

// varelle check [--isa NAME | --all-targets] [--option k=v ...] [--json] [--werror] FILE...
int RunCheck(const Arguments& args, std::ostream& out, std::ostream& err);
// varelle why (--isa NAME | --generic) ID
int RunWhy(const Arguments& args, std::ostream& out, std::ostream& err);
// varelle rules --isa NAME --dot
int RunRules(const Arguments& args, std::ostream& out, std::ostream& err);
// varelle reset (--isa NAME | --generic) [--values FILE] [--json] ID...
int RunReset(const Arguments& args, std::ostream& out, std::ostream& err);
// varelle describe (--isa NAME | --generic) [--json] ID
int RunDescribe(const Arguments& args, std::ostream& out, std::ostream& err);

// varelle serve (--isa NAME | --generic) [--values FILE] [--port N]: the live sheet's server
int RunServe(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace VarelleCheck
