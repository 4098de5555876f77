// The static property sheet of show --html: one self-contained, read-only HTML page of a set
// read by ReadSet, with the style sheet inlined and no script at all.
#pragma once

#include "TreeReader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace VarelleHost {

// text with every character that means something in HTML written as a reference (& < > " '),
// so that it is safe in element content and in a quoted attribute alike. Control characters
// other than tab, line feed and carriage return, which HTML does not allow, become U+FFFD.
std::string HtmlEscape(const std::string& text);

// A set of more properties than this shows its top level open and every node below it
// closed; a smaller one opens fully.
constexpr std::size_t kSheetOpenAllUpTo = 1000;

// What the heading says: what the set was built for and from where.
struct SheetHeading {
  std::string setName;
  std::string target;   // the family the set was built for
  std::string request;  // how it was asked for: "--isa Cortex_M4", "--generic"
  std::vector<std::pair<std::string, std::string>> options;
  std::string database;  // the database file's path
  std::string program;   // "varelle 0.2.0"
};

// The page, in UTF-8: the library's strings are taken from the local code page. style is the
// style sheet's text, inlined into the page's head.
std::string HtmlSheet(const SheetHeading& heading, const Tree& tree, const ValueMap& defaults,
                      const std::string& style);

}  // namespace VarelleHost
