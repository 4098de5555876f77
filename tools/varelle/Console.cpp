#include "Console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VarelleHost {
namespace {

// Standard output: the first errno of a write that failed, kept for the exit. A failure shows
// in whichever call happens to flush the buffer, and errno does not last until the end.
int stdoutError = 0;

void NoteStdoutFailure() {
  if (stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
}

}  // namespace

void Print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  errno = 0;
  const int written = std::vprintf(format, args);
  va_end(args);
  if (written < 0) NoteStdoutFailure();
}

void Drain(std::ostringstream& out) {
  Print("%s", out.str().c_str());
  out.str(std::string());
}

int FinishOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteStdoutFailure();
  if (stdoutError == 0) return status;
  std::fprintf(stderr, "varelle: cannot write standard output: %s\n", std::strerror(stdoutError));
  return status == 0 ? 1 : status;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "varelle: %s\n(see varelle --help)\n", message.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "varelle: %s\n", message.c_str());
  return 1;
}

std::string Hex(nsresult rv) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", rv);
  return buffer;
}

}  // namespace VarelleHost
