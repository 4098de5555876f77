#include "Options.h"

#include "Hints.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

namespace VarelleTools {
namespace {

std::string OptionName(const std::vector<OptionForm>& forms, int id) {
  for (const OptionForm& s : forms) {
    if (s.id == id) return std::string("--") + s.name;
  }
  return "-" + std::string(1, static_cast<char>(id));
}

// The message of getopt's '?' (an option unknown or ambiguous) or ':' (a value missing) for
// the element that gave it.
std::string GetoptError(int result, const std::vector<OptionForm>& forms, const std::string& element,
                        const std::string& where) {
  // A long option given a value by '=' never lacks one: mingw-w64's getopt_long answers ':'
  // for a value given to an option that takes none, where glibc's answers '?'.
  const bool valueGiven = element.rfind("--", 0) == 0 && element.find('=') != std::string::npos;
  if (result == ':' && !valueGiven) return "option '" + OptionName(forms, optopt) + "' needs a value";
  // A known long option given a value it does not take comes back with its id in optopt.
  if (optopt != 0 && element.rfind("--", 0) == 0)
    return "option '" + OptionName(forms, optopt) + "' takes no value";
  if (optopt != 0) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'" + where;
  return "unknown option '" + element + "'" + where;
}

}  // namespace

bool ParsedOptions::Given(int id) const {
  return std::any_of(options.begin(), options.end(), [id](const GivenOption& o) { return o.id == id; });
}

std::string ParsedOptions::Last(int id) const {
  std::string value;
  for (const GivenOption& o : options) {
    if (o.id == id) value = o.value;
  }
  return value;
}

ParsedOptions ParseOptions(const std::vector<OptionForm>& forms, const std::vector<std::string>& args,
                           const std::string& where) {
  ParsedOptions parsed;
  std::vector<option> table;
  for (const OptionForm& s : forms) {
    table.push_back({s.name, s.takesValue ? required_argument : no_argument, nullptr, s.id});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  // getopt_long permutes argv: it works on a copy of the pointers to copies of the texts.
  std::vector<std::string> texts(args);
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(&t[0]);
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());
  // '-': words that are not options come back in order as 1; ':': a missing value gives ':'.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv.data(), "-:h", table.data(), nullptr);
    if (id == -1) break;
    if (id == '?' || id == ':') {
      parsed.error = GetoptError(id, forms, argv[optind - 1], where);
      return parsed;
    }
    if (id == 1) {
      parsed.words.push_back(optarg);
      continue;
    }
    GivenOption given{id, optarg != nullptr ? optarg : "", {}};
    for (const OptionForm& s : forms) {
      if (s.id != id) continue;
      for (int n = 0; n < s.moreWords; ++n) {
        if (optind >= argc) {
          parsed.error = std::string("--") + s.name + " needs " + std::to_string(s.moreWords + 1) + " values";
          return parsed;
        }
        given.moreWords.push_back(argv[optind++]);
      }
    }
    parsed.options.push_back(std::move(given));
  }
  for (int i = optind; i < argc; ++i) parsed.words.push_back(argv[i]);  // after "--"
  return parsed;
}

bool SplitNameValue(const std::string& text, std::string& name, std::string& value) {
  const std::string::size_type eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  name = text.substr(0, eq);
  value = text.substr(eq + 1);
  return true;
}

std::string NearestId(const std::string& wanted, const std::vector<std::string>& ids) {
  // The checker's hints: a cut-off by length, a bound on the work of the whole list.
  NameHints hints;
  hints.AddAll(ids);
  return hints.Nearest(wanted);
}

std::string DidYouMean(const std::string& wanted, const std::vector<std::string>& ids) {
  const std::string near = NearestId(wanted, ids);
  return near.empty() ? std::string() : "; did you mean '" + near + "'?";
}

}  // namespace VarelleTools
