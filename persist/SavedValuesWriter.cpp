#include "persist/SavedValuesWriter.h"

#include "xml/MemoryFailures.h"
#include "xml/XMLChTranscoder.h"

#include <cstddef>
#include <new>
#include <utility>

namespace Orvane {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";

enum class Place { Text, Attribute };

// The reference the serialiser writes for an ASCII character, or null for one written as it
// is: & < > and carriage return in element text; & < " tab, line feed and carriage return in
// attribute values.
const char* Escape(unsigned code, Place place) {
  switch (code) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return place == Place::Text ? "&gt;" : nullptr;
    case '"': return place == Place::Attribute ? "&quot;" : nullptr;
    case '\r': return "&#xD;";
    case '\n': return place == Place::Attribute ? "&#xA;" : nullptr;
    case '\t': return place == Place::Attribute ? "&#x9;" : nullptr;
    default: return nullptr;
  }
}

bool IsAscii(const std::string& narrow) {
  for (const char c : narrow) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII reads the same in every local code page: it is written as it is, in runs between the
// characters that need a reference.
void AppendAscii(std::string& out, const std::string& narrow, Place place) {
  const char* run = narrow.data();
  const char* const end = run + narrow.size();
  for (const char* c = run; c != end; ++c) {
    const char* reference = Escape(static_cast<unsigned char>(*c), place);
    if (reference == nullptr) continue;
    out.append(run, static_cast<std::size_t>(c - run));
    out.append(reference);
    run = c + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

// Other text is read by the parser's transcoder, as the document was built, and written as
// UTF-8; a surrogate pair is one character of four bytes.
void AppendWide(std::string& out, const std::string& narrow, Place place) {
  const XMLChTranscoder wide = OrBadAlloc([&] { return XMLChTranscoder(narrow); });
  const XMLCh* text = wide.Get();
  if (text == nullptr) return;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const unsigned unit = text[i];
    if (unit < 0x80) {
      if (const char* reference = Escape(unit, place)) {
        out.append(reference);
      } else {
        out.push_back(static_cast<char>(unit));
      }
      continue;
    }
    char32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    char bytes[4];
    std::size_t count = 0;
    if (code < 0x800) {
      bytes[count++] = static_cast<char>(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
      bytes[count++] = static_cast<char>(0xE0 | (code >> 12));
      bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    } else {
      bytes[count++] = static_cast<char>(0xF0 | (code >> 18));
      bytes[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    out.append(bytes, count);
  }
}

void AppendEscaped(std::string& out, const std::string& narrow, Place place) {
  if (IsAscii(narrow)) {
    AppendAscii(out, narrow, place);
  } else {
    AppendWide(out, narrow, place);
  }
}

// Whether the closing tag of the entry follows the value's end tag on its line, and with how
// much indentation. The serialiser writes the entry's closing tag on a line of its own unless
// the value is whitespace alone holding a line break: that break stands for the new line,
// and the characters from the last line feed (or, without one, the last carriage return) to
// the end count as indentation already written, two to a level.
const char* EntryEnd(const std::string& value) {
  constexpr const char* kOwnLine = "</curValue>\n  </property>\n";
  std::size_t lineFeed = std::string::npos, carriageReturn = std::string::npos;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\n': lineFeed = i; break;
      case '\r': carriageReturn = i; break;
      case ' ':
      case '\t': break;
      default: return kOwnLine;
    }
  }
  const std::size_t lastBreak = lineFeed != std::string::npos ? lineFeed : carriageReturn;
  if (lastBreak == std::string::npos) return kOwnLine;
  const std::size_t levelsWritten = (value.size() - lastBreak) / 2;
  return levelsWritten == 0 ? "</curValue>  </property>\n" : "</curValue></property>\n";
}

}  // namespace

SavedValuesWriter::SavedValuesWriter()
    : text(kDeclaration), reserveUses(ReserveMemoryManager::ReserveUses()) {}

void SavedValuesWriter::Add(const std::string& id, const std::string* value) {
  text.append(entries ? "\n  <property id=\"" : "<PropertyValues>\n\n  <property id=\"");
  entries = true;
  AppendEscaped(text, id, Place::Attribute);
  if (value == nullptr) {
    text.append("\"/>\n");
    return;
  }
  text.append("\">\n    <curValue>");
  AppendEscaped(text, *value, Place::Text);
  text.append(EntryEnd(*value));
}

std::string SavedValuesWriter::Finish() {
  // The parser library's reserve served a conversion: memory ran out on the way, and the text
  // is not trusted, as a parse that used it is not.
  if (ReserveMemoryManager::ReserveUses() != reserveUses) throw std::bad_alloc();
  text.append(entries ? "\n</PropertyValues>\n" : "<PropertyValues/>\n");
  return std::move(text);
}

}  // namespace Orvane
