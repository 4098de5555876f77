#include "SourceLines.h"

#include "os/OpenFile.h"

#include <algorithm>
#include <vector>

namespace VarelleCheck::Checker {
namespace {

// Columns count characters: a byte that continues a UTF-8 sequence starts none.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// How much of a long line is shown around the column.
constexpr std::size_t kShownBefore = 80;
constexpr std::size_t kShownAfter = 80;

}  // namespace

void SourceLines::Want(const std::string& file, std::uint64_t line) {
  if (!file.empty() && line > 0) wanted_[file].insert(line);
}

void SourceLines::Read() {
  for (const auto& [file, wanted] : wanted_) {
    // Opened as the library opens a file: without waiting, a regular file only.
    Os::ReadableFile in;
    if (!Os::OpenReadableFile(file, {}, in)) continue;
    auto& kept = lines_[file];
    const std::uint64_t last = *wanted.rbegin();
    std::uint64_t line = 1;
    bool keep = wanted.count(line) != 0;
    std::string text;
    std::vector<char> block(64 * 1024);
    std::uint64_t offset = 0;
    bool atEnd = false;
    while (line <= last && !atEnd) {
      std::uint32_t failure = 0;
      const std::int64_t read = in.ReadAt(offset, block.data(), block.size(), failure);
      atEnd = read <= 0;
      const std::size_t got = read > 0 ? static_cast<std::size_t>(read) : 0;
      offset += got;
      for (std::size_t i = 0; i < got && line <= last; ++i) {
        const char c = block[i];
        if (c == '\n') {
          if (keep) {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            kept.emplace(line, std::move(text));
          }
          text.clear();
          ++line;
          keep = wanted.count(line) != 0;
        } else if (keep && text.size() < kLongestLine) {
          text += c;
        }
      }
    }
    // The last line needs no line break.
    if (keep && line <= last && (!text.empty() || atEnd)) kept.emplace(line, std::move(text));
  }
}

const std::string* SourceLines::Line(const std::string& file, std::uint64_t line) const {
  auto found = lines_.find(file);
  if (found == lines_.end()) return nullptr;
  auto text = found->second.find(line);
  return text == found->second.end() ? nullptr : &text->second;
}

std::string SourceLines::Excerpt(const std::string& file, Position at) const {
  const std::string* line = Line(file, at.line);
  if (line == nullptr || at.column == 0) return {};
  // The byte where the column's character starts.
  std::size_t caret = 0;
  for (std::uint64_t column = 1; caret < line->size(); ++caret) {
    if (!StartsCharacter((*line)[caret])) continue;
    if (column == at.column) break;
    ++column;
  }
  // A column past the line's end (just after its last character) is shown there.
  std::size_t from = caret > kShownBefore ? caret - kShownBefore : 0;
  while (from > 0 && !StartsCharacter((*line)[from])) --from;
  std::size_t to = std::min(line->size(), caret + kShownAfter);
  while (to < line->size() && !StartsCharacter((*line)[to])) ++to;
  const std::string number = std::to_string(at.line);
  std::string shown = from > 0 ? "..." : "";
  std::string under(shown.size(), ' ');
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char byte = static_cast<unsigned char>((*line)[i]);
    const char c = byte < 0x20 && byte != '\t' ? ' ' : static_cast<char>(byte);
    shown += c == 0x7f ? ' ' : c;
    if (i < caret && StartsCharacter(c)) under += c == '\t' ? '\t' : ' ';
  }
  if (to < line->size()) shown += "...";
  const std::string gutter(number.size() + 1, ' ');
  return " " + number + " | " + shown + "\n" + gutter + " | " + under + "^\n";
}

}  // namespace VarelleCheck::Checker
