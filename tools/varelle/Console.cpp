/*
 * Sends the program's output through functions that share one remembered error. Print, and Drain
 * through it, carry on after a failed write; FinishOutput has to come after the last of them,
 * since it flushes, reports the remembered error and settles the exit status. The messages for
 * standard error bypass that error. Result codes are put into words by a table lookup, with the
 * hex form standing in for a missing name.
 */
#include "Console.h"

#include "hyResultCodes.h"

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
  // Only the first failure is kept, as later ones are often just its consequences. EIO stands in
  // when the failed call left errno at 0.
  if (stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
}

}  // namespace

void Print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // Cleared so that a value left by some earlier, unrelated call is not taken for the cause.
  errno = 0;
  const int written = std::vprintf(format, args);
  va_end(args);
  if (written < 0) NoteStdoutFailure();
}

void Drain(std::ostringstream& out) {
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  Print("%s", out.str().c_str());
  out.str(std::string());
}

int FinishOutput(int status) {
  errno = 0;
  // The stream's error flag stays set after a failed write, so ferror also catches a failure that
  // this flush does not repeat.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteStdoutFailure();
  if (stdoutError == 0) return status;
  std::fprintf(stderr, "varelle: cannot write standard output: %s\n", std::strerror(stdoutError));
  // A command's own failure status wins: 2 stays 2, while 0 becomes 1.
  return status == 0 ? 1 : status;
}

int UsageError(const std::string& message, const std::string& command) {
  const std::string help = command.empty() ? "varelle --help" : "varelle " + command + " --help";
  std::fprintf(stderr, "varelle: %s\n(see %s)\n", message.c_str(), help.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "varelle: %s\n", message.c_str());
  return 1;
}

void Warning(const std::string& message) {
  std::fprintf(stderr, "varelle: warning: %s\n", message.c_str());
}

namespace {

struct Code {
  nsresult rv;
  const char* name;
  const char* meaning;
};

const Code kCodes[] = {
    {NS_OK, "NS_OK", "success"},
    {NS_ERROR_FAILURE, "NS_ERROR_FAILURE", "the call failed"},
    {NS_ERROR_NULL_POINTER, "NS_ERROR_NULL_POINTER", "a null pointer was given"},
    {NS_ERROR_NO_INTERFACE, "NS_ERROR_NO_INTERFACE", "the object does not answer that interface"},
    {NS_ERROR_NOT_IMPLEMENTED, "NS_ERROR_NOT_IMPLEMENTED", "the method is not implemented"},
    {NS_ERROR_OUT_OF_MEMORY, "NS_ERROR_OUT_OF_MEMORY", "out of memory"},
    {NS_ERROR_INVALID_ARG, "NS_ERROR_INVALID_ARG", "an argument is not valid"},
    {HY_ERROR_COMPONENT_INVALID, "HY_ERROR_COMPONENT_INVALID", "the component is no longer valid"},
};

const Code* Find(nsresult rv) {
  for (const Code& c : kCodes) {
    if (c.rv == rv) return &c;
  }
  return nullptr;
}

}  // namespace

std::string CodeName(nsresult rv) {
  const Code* c = Find(rv);
  return c != nullptr ? c->name : Hex(rv);
}

std::string CodeMeaning(nsresult rv) {
  const Code* c = Find(rv);
  if (c != nullptr) return c->meaning;
  return NS_FAILED(rv) ? "a failure code this host does not know" : "a success code this host does not know";
}

std::string Describe(nsresult rv) { return CodeName(rv) + ": " + CodeMeaning(rv); }

std::string Hex(nsresult rv) {
  char buffer[16];
  // "0x", eight digits and the terminator take 11 of the 16 bytes.
  std::snprintf(buffer, sizeof buffer, "0x%08X", rv);
  return buffer;
}

}  // namespace VarelleHost
