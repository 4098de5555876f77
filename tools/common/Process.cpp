/*
 * Joins an argument vector into one quoted command line, starts it as a child process and blocks
 * until that child ends. RunAndWait gives two separate results: its return value says whether the
 * child started, while exitCode carries what the child returned. A child that fails therefore
 * still counts as a successful run here.
 */
#include "Process.h"

#include "os/Os.h"
#include "os/WindowsApi.h"

namespace VarelleTools {

void AppendQuotedArgument(std::string& line, const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether they matter. Before a
    // quote, n of them become 2n+1, so one becomes three; before another character they go out as
    // counted.
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

namespace {

// The console's interrupts are the child's to handle; this process only waits.
BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

bool RunAndWait(const std::vector<std::string>& argv, int& exitCode, std::string& error) {
  if (argv.empty()) {
    error = "no program to run";
    return false;
  }
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += ' ';
    AppendQuotedArgument(line, argument);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    error = "cannot run " + argv[0] + ": " + Os::SystemErrorText(::GetLastError());
    return false;
  }
  // Installed only now: a handler is not inherited, so the child keeps its own reaction.
  ::SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  if (!::GetExitCodeProcess(process.hProcess, &code)) code = 1;
  ::SetConsoleCtrlHandler(IgnoreInterrupt, FALSE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  exitCode = static_cast<int>(code);
  return true;
}

}  // namespace VarelleTools
