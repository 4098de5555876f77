#include "xml/XMLText.h"

#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <memory>

namespace Orvane::XMLText {

std::string ToString(const XMLCh* text) {
  std::string narrow;
  AppendString(text, narrow);
  return narrow;
}

void AppendString(const XMLCh* text, std::string& out) {
  if (text == nullptr) return;
  if (AppendAscii(text, std::char_traits<XMLCh>::length(text), out)) return;
  struct NarrowReleaser {
    void operator()(char* narrow) const { xercesc::XMLString::release(&narrow); }
  };
  std::unique_ptr<char, NarrowReleaser> narrow(xercesc::XMLString::transcode(text));
  if (narrow != nullptr) out.append(narrow.get());
}

bool AppendAscii(const XMLCh* text, std::size_t length, std::string& out) {
  // ASCII reads the same in every local code page the library runs under: it is copied as it
  // is, a piece at a time, and only other text goes through the parser's transcoder, which
  // costs far more.
  const std::size_t start = out.size();
  char piece[256];
  while (length > 0) {
    const std::size_t count = std::min(length, sizeof piece);
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] >= 0x80) {
        out.resize(start);
        return false;
      }
      piece[i] = static_cast<char>(text[i]);
    }
    out.append(piece, count);
    text += count;
    length -= count;
  }
  return true;
}

std::size_t FirstCharacterXmlRefuses(const XMLCh* text) {
  if (text == nullptr) return std::string::npos;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const XMLCh unit = text[i];
    if (unit < 0x20) {
      if (unit != '\t' && unit != '\n' && unit != '\r') return i;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return i;
      ++i;  // a pair: a character from U+10000 on
    } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF) {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace Orvane::XMLText
