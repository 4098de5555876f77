// The host's standard output and error: printing that remembers a failed write, the messages
// of a failure and the exit status they give.
#pragma once

#include "xpcom/nscore.h"

#include <sstream>
#include <string>

namespace VarelleHost {

// printf to standard output; a failed write is kept for FinishOutput.
__attribute__((format(printf, 1, 2))) void Print(const char* format, ...);

// Writes what out holds to standard output and empties it.
void Drain(std::ostringstream& out);

// Flushes standard output and turns a failed write (a full disk, say) into exit status 1, so
// a truncated listing is never reported as success.
int FinishOutput(int status);

// "varelle: message" on standard error, with a pointer to --help; returns exit status 2.
int UsageError(const std::string& message);
// "varelle: message" on standard error; returns exit status 1.
int Failure(const std::string& message);

// A result code as 0x%08X.
std::string Hex(nsresult rv);

}  // namespace VarelleHost
