// Documents that hand the parser's callers exactly as many characters as a parse may hand on
// (XMLLoader's text budget: four times the document's size plus 16 MiB), or one more: by
// attribute defaults copied into each element, or by entity references. The tests of the
// library and of the checker read the same ones.
#pragma once

#include <cstdint>
#include <string>

namespace TestSupport {

enum class BudgetSource { AttributeDefault, Entity };

// The text budget of a document of that many bytes.
inline std::uint64_t TextBudget(std::uint64_t bytes) { return 4 * bytes + (16u << 20); }

// A document whose text handed on is TextBudget(its size) + over characters (over is 0 or 1):
// count elements <p/> each carrying a default of length characters, or <p>&e;</p> with an
// entity of that length, then a run of filler characters; a comment inside the document type
// (read, never handed on) sets the size so that the sum lands where asked.
inline std::string BudgetDocument(BudgetSource source, std::uint64_t over,
                                  std::size_t length = 100000) {
  const std::string declaration =
      source == BudgetSource::AttributeDefault
          ? "<!ATTLIST p a CDATA \"" + std::string(length, 'x') + "\">"
          : "<!ENTITY e \"" + std::string(length, 'x') + "\">";
  const std::string element = source == BudgetSource::AttributeDefault ? "<p/>" : "<p>&e;</p>";
  auto build = [&](std::size_t count, std::size_t comment, std::size_t filler) {
    std::string text = "<!DOCTYPE r [<!--" + std::string(comment, 'c') + "-->" + declaration +
                       "]><r>";
    for (std::size_t i = 0; i < count; ++i) text += element;
    return text + "<t>" + std::string(filler, 'y') + "</t></r>";
  };
  // Enough elements to pass the budget without filler; the filler (+1 handed on, +1 byte)
  // and the comment (+1 byte) then bring the excess down by 3 and 4 per character.
  const std::size_t count =
      static_cast<std::size_t>(TextBudget(build(0, 0, 0).size()) / (length - 4 * element.size())) + 2;
  const std::uint64_t handed = std::uint64_t{count} * length;
  const std::int64_t excess =
      static_cast<std::int64_t>(handed) -
      static_cast<std::int64_t>(TextBudget(build(count, 0, 0).size())) -
      static_cast<std::int64_t>(over);
  for (std::int64_t comment = 0; comment < 3; ++comment) {
    const std::int64_t rest = excess - 4 * comment;
    if (rest >= 0 && rest % 3 == 0) {
      return build(count, static_cast<std::size_t>(comment), static_cast<std::size_t>(rest / 3));
    }
  }
  return std::string();  // not reached: 3 and 4 reach every excess from 6 on
}

}  // namespace TestSupport
