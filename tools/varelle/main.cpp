// varelle: a command-line host that loads the library as a debugger would. The words check,
// why, rules and reset belong to the database tool beside it, varelle-check, which links the
// library's code instead; they are handed to it with the same arguments.
#include "Host.h"
#include "os/Os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include "Process.h"
#else
#include <unistd.h>
#endif

namespace {

bool IsToolWord(const std::string& word) {
  return word == "check" || word == "why" || word == "rules" || word == "reset";
}

// Runs varelle-check from this program's own directory in place of this process.
int RunTool(int argc, char** argv) {
  const std::string self = Os::ExecutablePath();
  const std::string::size_type slash = self.rfind(Os::PathSeparator());
  if (self.empty() || slash == std::string::npos) {
    std::fprintf(stderr, "varelle: cannot tell the directory of this program to find varelle-check\n");
    return 1;
  }
#ifdef _WIN32
  const std::string tool = self.substr(0, slash + 1) + "varelle-check.exe";
#else
  const std::string tool = self.substr(0, slash + 1) + "varelle-check";
#endif
#ifdef _WIN32
  // Windows has no exec: the tool runs as a child, with each argument quoted so that one
  // holding spaces stays one, and its exit code is this program's.
  std::vector<std::string> args{tool};
  args.insert(args.end(), argv + 1, argv + argc);
  std::string error;
  int status = 1;
  if (VarelleTools::RunAndWait(args, status, error)) return status;
  std::fprintf(stderr, "varelle: %s\n", error.c_str());
  return 1;
#else
  std::vector<char*> args{const_cast<char*>(tool.c_str())};
  args.insert(args.end(), argv + 1, argv + argc);
  args.push_back(nullptr);
  execv(tool.c_str(), args.data());
  std::fprintf(stderr, "varelle: cannot run %s: %s\n", tool.c_str(), std::strerror(errno));
  return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && IsToolWord(argv[1])) return RunTool(argc, argv);
  return VarelleHost::Main(argc, argv);
}
