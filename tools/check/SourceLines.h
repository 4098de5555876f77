// The lines of the files that diagnostics point at, for the source line and caret printed
// under each one, as a compiler prints them.
#pragma once

#include "XmlScan.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace VarelleCheck::Checker {

class SourceLines {
public:
  // A line longer than this is kept to its first kLongestLine bytes.
  static constexpr std::size_t kLongestLine = 64 * 1024;

  // Asks for a line of a file; Read fetches all asked-for lines.
  void Want(const std::string& file, std::uint64_t line);
  // Reads each file once, from its start to the last line asked for. A file that cannot be
  // read gives no lines: its diagnostics are printed without them.
  void Read();

  // The line, without its line break, or null.
  const std::string* Line(const std::string& file, std::uint64_t line) const;

  // The two lines printed under a diagnostic at that place: the source line (a window of it
  // around the column when it is long) and the caret beneath the column; "" when the line
  // is not known.
  std::string Excerpt(const std::string& file, Position at) const;

private:
  std::map<std::string, std::set<std::uint64_t>> wanted_;
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, std::string>> lines_;
};

}  // namespace VarelleCheck::Checker
