#include "Process.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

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

std::string ErrorText(DWORD code) {
  char text[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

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
    error = "cannot run " + argv[0] + ": " + ErrorText(::GetLastError());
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
