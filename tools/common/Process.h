// Running another program to its end on Windows, where a program gets its arguments as one
// command line that the C runtime splits again.
#pragma once

#ifdef _WIN32

#include <string>
#include <vector>

namespace VarelleTools {

// Appends argument to line quoted so that the C runtime's parser reads it back unchanged:
// backslashes are literal except before a quote, where they and the quote are escaped.
void AppendQuotedArgument(std::string& line, const std::string& argument);

// Runs the program argv[0] with the arguments argv[1...], with this process's standard
// streams and environment, and waits for its end. Meanwhile this process ignores Ctrl+C and
// Ctrl+Break, which reach the program, so that it is the program that decides whether to end.
// Gives its exit code; false with error set when it could not be started.
bool RunAndWait(const std::vector<std::string>& argv, int& exitCode, std::string& error);

}  // namespace VarelleTools

#endif
