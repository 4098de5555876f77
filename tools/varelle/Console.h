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

// "varelle: message" on standard error, with a pointer to the help of command (or of the
// program); returns exit status 2.
int UsageError(const std::string& message, const std::string& command = "");
// "varelle: message" on standard error; returns exit status 1.
int Failure(const std::string& message);

// "varelle: warning: message" on standard error; the exit status stays as it is.
void Warning(const std::string& message);

// A result code as 0x%08X.
std::string Hex(nsresult rv);

// A result code's name ("NS_ERROR_FAILURE"), or its hex form for a code without one.
std::string CodeName(nsresult rv);

// What a result code means, in words ("the call failed").
std::string CodeMeaning(nsresult rv);

// "NAME: meaning", as failure messages give a code.
std::string Describe(nsresult rv);

}  // namespace VarelleHost
