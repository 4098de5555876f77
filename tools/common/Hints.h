// "Did you mean" hints, for both tools: the known name nearest to a misspelt one, by edit distance with a
// cut-off. Names are compared only with the distinct known names of a length close to the
// word's, and the work of one list is bounded, so a large file with many misspellings costs
// no more than a fixed number of comparisons.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace VarelleTools {

// The optimal-string-alignment distance of a and b (insertions, deletions, substitutions and
// swaps of two neighbours, each 1), letter case ignored; limit + 1 once it exceeds limit.
std::size_t EditDistance(const std::string& a, const std::string& b, std::size_t limit);

// The largest distance a hint may lie from a word of this length: 0 (letter case only) for
// up to 2 characters, 1 up to 4, else 2.
std::size_t HintLimit(std::size_t length);

class NameHints {
public:
  // The most comparisons of one list, over all its questions.
  static constexpr std::size_t kDefaultBudget = 2'000'000;
  // Names longer than this are neither hinted nor offered.
  static constexpr std::size_t kLongestName = 256;

  explicit NameHints(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // Adds a known name (again: no effect).
  void Add(const std::string& name);
  template <class Names>
  void AddAll(const Names& names) {
    for (const auto& name : names) Add(std::string(name));
  }

  // The known name nearest to word other than word itself, within HintLimit; "" when there
  // is none, or when the budget is spent. Ties go to fewer letter-case differences, then to
  // the shorter name, then to the one added first.
  std::string Nearest(const std::string& word);

  // Whether a question went unanswered for want of budget.
  bool Exhausted() const { return exhausted_; }

private:
  std::unordered_set<std::string> known_;
  // Names by length, in the order added.
  std::unordered_map<std::size_t, std::vector<std::string>> byLength_;
  std::size_t budget_;
  bool exhausted_ = false;
};

}  // namespace VarelleTools
