// The command-line parser both tools use: getopt_long over a table of options, so that every
// command of varelle and varelle-check takes --opt VALUE, --opt=VALUE and unambiguous
// prefixes alike, with the same messages for a mistake.
#pragma once

#include <string>
#include <vector>

namespace VarelleTools {

struct OptionForm {
  const char* name;  // without the dashes
  int id;            // given back for each occurrence; use ids above 255
  bool takesValue;
  // Words taken from the command line after the value (--save-subtree ID FILE: 1).
  int moreWords = 0;
};

struct GivenOption {
  int id;
  std::string value;
  std::vector<std::string> moreWords;
};

struct ParsedOptions {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> words;    // the words that are not options, in order
  std::string error;                 // empty unless the command line is wrong
  bool Given(int id) const;
  // The value of the last occurrence of id; "" when not given.
  std::string Last(int id) const;
};

// The id given for -h, which every command reads as --help.
constexpr int kShortHelp = 'h';

// Parses args[1..] (args[0] is the command word). where ends a message about an unknown
// option, e.g. " for show". "--" ends the options: the words after it are words.
ParsedOptions ParseOptions(const std::vector<OptionForm>& forms, const std::vector<std::string>& args,
                           const std::string& where);

// Splits NAME=VALUE; false when there is no '=' or no name.
bool SplitNameValue(const std::string& text, std::string& name, std::string& value);

// The id among ids nearest to wanted by edit distance, for "did you mean 'X'?" (NameHints,
// Hints.h: within HintLimit, letter case ignored, the work bounded); "" when none is near.
std::string NearestId(const std::string& wanted, const std::vector<std::string>& ids);

// " (did you mean 'X'?)" or "" when no id is near.
std::string DidYouMean(const std::string& wanted, const std::vector<std::string>& ids);

}  // namespace VarelleTools
