// varelle: a command-line host that loads the library as a debugger would. The words check,
// why, rules, reset and describe belong to the database tool beside it, varelle-check, which links the
// library's code instead; they are handed to it with the same arguments.
#include "Host.h"
#include "os/Os.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool IsToolWord(const std::string& word) {
  return word == "check" || word == "why" || word == "rules" || word == "reset" || word == "describe" ||
         word == "serve";
}

// Runs varelle-check from this program's own directory in place of this process.
int RunTool(int argc, char** argv) {
  const std::string self = Os::ExecutablePath();
  const std::string::size_type slash = self.rfind(Os::PathSeparator());
  if (self.empty() || slash == std::string::npos) {
    std::fprintf(stderr, "varelle: cannot tell the directory of this program to find varelle-check\n");
    return 1;
  }
  const std::string tool = self.substr(0, slash + 1) + Os::ExecutableName("varelle-check");
  // On POSIX systems the tool replaces this process. Windows has no exec: the tool runs as a
  // child, with each argument quoted so that one holding spaces stays one, and its exit code
  // is this program's.
  std::vector<std::string> args{tool};
  args.insert(args.end(), argv + 1, argv + argc);
  std::string error;
  int status = 1;
  if (Os::RunInPlaceOf(args, status, error)) return status;
  std::fprintf(stderr, "varelle: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && IsToolWord(argv[1])) return RunTool(argc, argv);
  return VarelleHost::Main(argc, argv);
}
