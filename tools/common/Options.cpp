#include "Options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

namespace VarelleTools {
namespace {

std::string OptionName(const std::vector<OptionSpec>& specs, int id) {
  for (const OptionSpec& s : specs) {
    if (s.id == id) return std::string("--") + s.name;
  }
  return "-" + std::string(1, static_cast<char>(id));
}

// The message of getopt's '?' (an option unknown or ambiguous) or ':' (a value missing) for
// the element that gave it.
std::string GetoptError(int result, const std::vector<OptionSpec>& specs, const std::string& element,
                        const std::string& where) {
  // A long option given a value by '=' never lacks one: mingw-w64's getopt_long answers ':'
  // for a value given to an option that takes none, where glibc's answers '?'.
  const bool valueGiven = element.rfind("--", 0) == 0 && element.find('=') != std::string::npos;
  if (result == ':' && !valueGiven) return "option '" + OptionName(specs, optopt) + "' needs a value";
  // A known long option given a value it does not take comes back with its id in optopt.
  if (optopt != 0 && element.rfind("--", 0) == 0)
    return "option '" + OptionName(specs, optopt) + "' takes no value";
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

ParsedOptions ParseOptions(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args,
                           const std::string& where) {
  ParsedOptions parsed;
  std::vector<option> table;
  for (const OptionSpec& s : specs) {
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
      parsed.error = GetoptError(id, specs, argv[optind - 1], where);
      return parsed;
    }
    if (id == 1) {
      parsed.words.push_back(optarg);
      continue;
    }
    GivenOption given{id, optarg != nullptr ? optarg : "", {}};
    for (const OptionSpec& s : specs) {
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

namespace {

constexpr std::size_t kCompared = 64;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Levenshtein distance of the first kCompared characters, letter case ignored: two rows.
std::size_t Distance(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), kCompared), m = std::min(b.size(), kCompared);
  std::vector<std::size_t> previous(m + 1), current(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t change = previous[j - 1] + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      current[j] = std::min({change, previous[j] + 1, current[j - 1] + 1});
    }
    std::swap(previous, current);
  }
  return previous[m];
}

}  // namespace

std::string NearestId(const std::string& wanted, const std::vector<std::string>& ids) {
  std::string best;
  if (wanted.empty()) return best;
  std::size_t bestDistance = 0;
  const std::size_t allowed = std::max<std::size_t>(1, std::min(wanted.size(), kCompared) / 3);
  for (const std::string& id : ids) {
    // Texts whose lengths differ by more than allowed cannot be near: skipped unmeasured.
    const std::size_t a = std::min(id.size(), kCompared), b = std::min(wanted.size(), kCompared);
    if ((a > b ? a - b : b - a) > allowed) continue;
    const std::size_t d = Distance(wanted, id);
    if (d <= allowed && (best.empty() || d < bestDistance)) {
      best = id;
      bestDistance = d;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& wanted, const std::vector<std::string>& ids) {
  const std::string near = NearestId(wanted, ids);
  return near.empty() ? std::string() : "; did you mean '" + near + "'?";
}

}  // namespace VarelleTools
