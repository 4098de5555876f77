/*
 * Finds the known name closest to a word. Known names are stored in buckets by length, and a
 * lookup visits only the buckets whose length can lie within the word's limit, running a cut-off
 * edit distance on each name there. One comparison budget is shared by all lookups of an object
 * and is not refilled.
 */
#include "Hints.h"

#include <algorithm>
#include <cctype>

namespace VarelleTools {
namespace {

// The cast matters: tolower is undefined for a negative char other than EOF.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Compares position by position, so a shift counts too: "abcd" and "bcd" give 3 + 1 = 4. It only
// breaks ties.
std::size_t CaseDifferences(const std::string& a, const std::string& b) {
  std::size_t differences = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) ++differences;
  }
  return differences + std::max(a.size(), b.size()) - std::min(a.size(), b.size());
}

}  // namespace

std::size_t EditDistance(const std::string& a, const std::string& b, std::size_t limit) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  const std::size_t over = limit + 1;
  if ((n > m ? n - m : m - n) > limit) return over;
  // Three rows of the table: two back (for swaps), the last, and the one being filled.
  std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    std::size_t smallest = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
      std::size_t cell = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      // With "form" and "from", i = j = 3 takes before[1] + 1 = 1, where two substitutions would
      // cost 2.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1])) {
        cell = std::min(cell, before[j - 2] + 1);
      }
      row[j] = cell;
      // A later swap may skip this row, but it starts from the row before, whose cells are at
      // least smallest - 1, and adds 1, so the cut-off holds.
      smallest = std::min(smallest, cell);
    }
    // Every path through this row already costs more than the limit.
    if (smallest > limit) return over;
    // Rotates the buffers; row then holds stale cells, which the next pass overwrites.
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[m], over);
}

std::size_t HintLimit(std::size_t length) {
  if (length <= 2) return 0;
  if (length <= 4) return 1;
  return 2;
}

void NameHints::Add(const std::string& name) {
  if (name.empty() || name.size() > kLongestName || !known_.insert(name).second) return;
  byLength_[name.size()].push_back(name);
}

std::string NameHints::Nearest(const std::string& word) {
  if (word.empty() || word.size() > kLongestName) return {};
  const std::size_t limit = HintLimit(word.size());
  std::string best;
  std::size_t bestDistance = limit + 1;
  std::size_t bestCase = 0;
  // A 5-letter word has limit 2, so lengths 3 to 7 are tried.
  const std::size_t shortest = word.size() > limit ? word.size() - limit : 1;
  for (std::size_t length = shortest; length <= word.size() + limit; ++length) {
    auto bucket = byLength_.find(length);
    if (bucket == byLength_.end()) continue;
    for (const std::string& name : bucket->second) {
      if (name == word) continue;
      // Drops even a match already found, since a nearer name might remain unvisited.
      if (budget_ == 0) {
        exhausted_ = true;
        return {};
      }
      --budget_;
      const std::size_t distance = EditDistance(word, name, limit);
      if (distance > limit) continue;
      const std::size_t caseDifferences = CaseDifferences(word, name);
      // Strict comparisons keep the earlier name on a full tie.
      if (distance < bestDistance || (distance == bestDistance && caseDifferences < bestCase)) {
        best = name;
        bestDistance = distance;
        bestCase = caseDifferences;
      }
    }
  }
  return best;
}

}  // namespace VarelleTools
