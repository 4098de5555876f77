// The command line by which a Windows program receives its arguments: one text, which the C
// runtime splits again. Text only, the same on every platform; the Windows layer starts
// programs with it (Os::RunInPlaceOf), and so do tests that start Windows programs.
#pragma once

#include <cstddef>
#include <string>

namespace Os {

// Appends argument to line quoted so that the C runtime's parser reads it back unchanged:
// backslashes are literal except before a quote, where they and the quote are escaped. An
// argument without blanks or quotes (and not empty) is appended as it is.
inline void AppendQuotedArgument(std::string& line, const std::string& argument) {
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

}  // namespace Os
