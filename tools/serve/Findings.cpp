/*
 * Runs the checker in this process on the database file and reads its JSON output back. It then
 * scans the same file again for the lines where entries start, and gives each finding in that file
 * the id of the entry its line falls in.
 */
#include "Findings.h"

#include "Commands.h"
#include "DatabaseModel.h"
#include "XmlScan.h"

#include <algorithm>
#include <sstream>

namespace VarelleServe {

std::string EntryAt(const std::vector<std::pair<std::uint64_t, std::string>>& entries, std::uint64_t line) {
  const auto after = std::upper_bound(entries.begin(), entries.end(), line,
                                      [](std::uint64_t l, const auto& entry) { return l < entry.first; });
  return after == entries.begin() ? std::string() : std::prev(after)->second;
}

Json FindingsFor(const std::string& readPath, const std::string& shownPath,
                 const VarelleCheck::SetRequest& request) {
  VarelleCheck::Arguments args{"--json"};
  if (request.generic) {
    args.push_back("--all-targets");
  } else {
    args.push_back("--isa");
    args.push_back(request.isa);
  }
  for (const auto& option : request.options) {
    args.push_back("--option");
    args.push_back(option.first + "=" + option.second);
  }
  // Ends the options, so that a path beginning with a dash is still read as a file.
  args.push_back("--");
  args.push_back(readPath);
  std::ostringstream out, err;
  VarelleCheck::RunCheck(args, out, err);
  Json findings = Json::array();
  const Json all = Json::parse(out.str(), nullptr, false);
  // The parse was told not to throw: broken output arrives here as a discarded value and becomes
  // one finding with the checker's error text.
  if (all.is_discarded() || !all.is_array()) {
    findings.push_back({{"id", ""}, {"at", shownPath}, {"severity", "error"}, {"code", "check"},
                        {"message", "the checker gave no findings: " + err.str()}});
    return {{"findings", findings}};
  }
  // Where each entry starts, in document order.
  VarelleCheck::Checker::Database db;
  VarelleCheck::Checker::DatabaseBuilder builder(db);
  VarelleCheck::Checker::ScanFile({readPath, "", "", ""}, &builder);
  std::vector<std::pair<std::uint64_t, std::string>> entries;
  for (const auto& entry : db.entries) {
    if (entry.hasId) entries.emplace_back(entry.at.line, entry.id);
  }
  // The binary search in EntryAt needs ascending lines.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const Json& d : all) {
    if (d.value("code", "") == "summary") continue;
    const std::string file = d.value("file", "");
    const std::uint64_t line = d.value("line", std::uint64_t(0));
    // A finding in another file keeps that file's name and gets no entry id.
    const bool here = file == readPath;
    findings.push_back({{"id", here ? EntryAt(entries, line) : std::string()},
                        {"at", (here ? shownPath : file) + ":" + std::to_string(line)},
                        {"severity", d.value("severity", "")},
                        {"code", d.value("code", "")},
                        {"message", d.value("message", "")}});
  }
  return {{"findings", findings}};
}

}  // namespace VarelleServe
