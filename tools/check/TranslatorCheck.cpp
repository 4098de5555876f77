// The checks of a flash-properties translator: entries whose patterns never decide, and
// entries that name a per-part file that is not there.
#include "Check.h"
#include "DatabaseCheck.h"

#include "os/OpenFile.h"
#include "propertyset/PartTranslator.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace VarelleCheck::Checker {
namespace {

// The three tests of a rule element, in the order the library tries them.
enum class Test { Begins, Ends, Contains };
const char* const kTestAttributes[] = {"beginsWith", "endsWith", "contains"};

struct Pattern {
  Test test;
  std::string text;
};

struct Rule {
  Position at;
  std::vector<Pattern> patterns;      // the non-empty tests
  std::vector<std::string> strangers;  // attributes the library does not read
};

struct TranslatorEntry {
  Position at;
  bool hasName = false;
  std::string name;
  std::vector<Rule> rules;
};

class TranslatorBuilder : public ElementSink {
public:
  std::vector<TranslatorEntry> entries;

  void Start(const std::string&, const Attributes& attributes, Position at,
             std::size_t depth) override {
    if (depth == 2) {
      entries.emplace_back();
      entries.back().at = at;
      if (auto name = attributes.Get("name")) {
        entries.back().hasName = true;
        entries.back().name = *name;
      }
    } else if (depth == 3 && !entries.empty()) {
      Rule rule;
      rule.at = at;
      for (int test = 0; test < 3; ++test) {
        auto pattern = attributes.Get(kTestAttributes[test]);
        if (pattern && !pattern->empty()) rule.patterns.push_back({Test(test), *pattern});
      }
      for (std::size_t i = 0; i < attributes.Count(); ++i) {
        const std::string name = attributes.NameAt(i);
        if (name != "beginsWith" && name != "endsWith" && name != "contains") {
          rule.strangers.push_back(name);
        }
      }
      entries.back().rules.push_back(std::move(rule));
    }
  }
  void End(std::size_t, const std::string&, bool, Position) override {}
};

// Whether every part number that holds pattern `inner` also holds pattern `outer`: each
// character of outer must be a "*" or the same plain character in inner, lined up at the
// start (beginsWith), at the end (endsWith), or anywhere inside (contains). `work` counts the
// characters compared.
bool Covers(const Pattern& outer, const Pattern& inner, std::uint64_t& work) {
  const std::string& o = outer.text;
  const std::string& i = inner.text;
  ++work;
  if (o.size() > i.size()) return false;
  const auto lined = [&](std::size_t offset) {
    for (std::size_t k = 0; k < o.size(); ++k) {
      ++work;
      if (o[k] != '*' && (i[offset + k] == '*' || i[offset + k] != o[k])) return false;
    }
    return true;
  };
  switch (outer.test) {
    case Test::Begins:
      return inner.test == Test::Begins && lined(0);
    case Test::Ends:
      return inner.test == Test::Ends && lined(i.size() - o.size());
    case Test::Contains:
      for (std::size_t offset = 0; offset + o.size() <= i.size(); ++offset) {
        if (lined(offset)) return true;
      }
      return false;
  }
  return false;
}

// The most characters the shadowing check compares; past it, the rest goes unchecked.
constexpr std::uint64_t kShadowWork = 50'000'000;

}  // namespace

void CheckTranslator(const std::string& path, const CheckSettings& settings, FileReport& report) {
  const Orvane::Installation installation = InstallationOf(path, settings);
  TranslatorBuilder builder;
  // The library reads it without a schema.
  const ScanResult scan =
      ScanFile({path, "", installation.schemasDirectory, installation.databaseDirectory}, &builder);
  ReportScanMessages(scan, false, report);
  const Position root = scan.rootAt.line != 0 ? scan.rootAt : Position{1, 1};
  if (scan.Refused()) {
    report.AddSummary(root, "the library ignores this translator: every part number is used "
                            "as its own file name");
  }

  std::size_t rules = 0;
  std::size_t present = 0;
  std::uint64_t work = 0;
  bool stopped = false;
  for (std::size_t e = 0; e < builder.entries.size(); ++e) {
    const TranslatorEntry& entry = builder.entries[e];
    const std::string shown = Quoted(entry.name);
    if (!entry.hasName || entry.name.empty()) {
      report.Add(Severity::Warning, entry.at, "missing-name",
                 std::string("this entry ") + (entry.hasName ? "has an empty" : "has no") +
                     " name attribute: a part number it matches looks for the file "
                     "_FlashProperties.xml");
    }
    const std::optional<std::string> file =
        Orvane::PerPartFilePath({entry.name, true}, installation.databaseDirectory);
    // Opened as the library opens it (without waiting, a regular file inside the folder).
    Os::ReadableFile partFile;
    if (file && Os::OpenReadableFile(*file, {installation.databaseDirectory}, partFile)) {
      ++present;
    } else {
      // The library resolves the name inside the database folder, links and ".." included.
      report.Add(Severity::Warning, entry.at, "missing-part-file",
                 "the entry " + shown + " names " + entry.name +
                     "_FlashProperties.xml, which is no file inside " +
                     installation.databaseDirectory);
    }
    if (entry.rules.empty()) {
      report.Add(Severity::Warning, entry.at, "translator-unmatchable",
                 "the entry " + shown + " holds no rule element: it matches no part number");
    }
    for (const Rule& rule : entry.rules) {
      ++rules;
      if (rule.patterns.empty()) {
        std::string hint;
        for (const std::string& stranger : rule.strangers) {
          hint += (hint.empty() ? " (the library does not read " : ", ") + stranger;
        }
        if (!hint.empty()) hint += ")";
        report.Add(Severity::Warning, rule.at, "translator-unmatchable",
                   "this rule has no beginsWith, endsWith or contains pattern: it never "
                   "matches" + hint);
        continue;
      }
      if (stopped) continue;
      // Shadowed: each of its patterns is held by every part number that an earlier entry,
      // naming another file, already takes.
      std::vector<const Rule*> by;
      for (const Pattern& pattern : rule.patterns) {
        const Rule* found = nullptr;
        for (std::size_t earlier = 0; earlier < e && found == nullptr; ++earlier) {
          ++work;
          if (builder.entries[earlier].name == entry.name) continue;
          for (const Rule& other : builder.entries[earlier].rules) {
            for (const Pattern& outer : other.patterns) {
              if (Covers(outer, pattern, work)) found = &other;
            }
            if (found != nullptr) break;
          }
        }
        if (found == nullptr) break;
        by.push_back(found);
      }
      if (work > kShadowWork) {
        stopped = true;
        report.Add(Severity::Note, rule.at, "translator-shadowed",
                   "the translator is too large to check for shadowed rules past this one");
        continue;
      }
      if (by.size() != rule.patterns.size()) continue;
      Diagnostic& d = report.Add(Severity::Warning, rule.at, "translator-shadowed",
                                 "this rule of " + shown +
                                     " never decides: every part number it matches is "
                                     "matched first by an earlier entry");
      std::unordered_set<const Rule*> named;
      for (const Rule* earlier : by) {
        if (named.insert(earlier).second) d.notes.push_back({path, earlier->at, "matched first here"});
      }
    }
  }
  report.AddSummary(root, "entries: " + std::to_string(builder.entries.size()) +
                              ", rules: " + std::to_string(rules) +
                              ", entries whose per-part file exists: " + std::to_string(present));
}

}  // namespace VarelleCheck::Checker
