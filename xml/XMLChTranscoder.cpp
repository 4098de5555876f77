/*
 * Converts narrow strings to the parser's UTF-16 form and measures text in the local code page.
 * The constructors all end in the first one, whose transcoded buffer the object owns until its
 * destructor releases it. LocalTextLength checks bytes without converting them, while NarrowOffset
 * converts a prefix back and counts its bytes.
 */
#include "xml/XMLChTranscoder.h"

#include "os/Os.h"

#include <xercesc/util/XMLString.hpp>

#include <cstring>
#include <memory>

namespace Orvane {

XMLChTranscoder::XMLChTranscoder(const char* narrow) : text(xercesc::XMLString::transcode(narrow)) {}

XMLChTranscoder::XMLChTranscoder(const std::string& narrow) : XMLChTranscoder(narrow.c_str()) {}

// A length at or past the end takes the whole string without a copy. The shortened copy is a
// temporary that lives until the delegated constructor has transcoded it.
XMLChTranscoder::XMLChTranscoder(const std::string& narrow, std::size_t length)
    : XMLChTranscoder(length < narrow.size() ? narrow.substr(0, length).c_str() : narrow.c_str()) {}

XMLChTranscoder::~XMLChTranscoder() { xercesc::XMLString::release(&text); }

std::size_t LocalTextLength(const std::string& narrow) {
  // Text in a code page other than UTF-8 (Windows' ANSI one) is taken whole.
  if (!Os::NarrowEncodingIsUtf8()) return narrow.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(narrow.data());
  const std::size_t size = narrow.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    }
    // A continuation byte, a lead byte no character begins with, or a sequence cut short.
    bool utf8 = length != 0 && size - i >= length;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    for (std::size_t k = 1; utf8 && k < length; ++k) {
      utf8 = (bytes[i + k] & 0xC0) == 0x80;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // E0 80 AF has the right shape but gives 0x2F, below the least 0x800 for three bytes, so the
    // count ends before it.
    if (!utf8 || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) break;
    i += length;
  }
  return i;
}

// text must hold at least index code units, since that many are copied to give the transcoder a
// terminated string.
std::size_t NarrowOffset(const XMLCh* text, std::size_t index) {
  struct NarrowReleaser {
    void operator()(char* narrow) const { xercesc::XMLString::release(&narrow); }
  };
  const std::basic_string<XMLCh> before(text, index);
  std::unique_ptr<char, NarrowReleaser> narrow(xercesc::XMLString::transcode(before.c_str()));
  return narrow != nullptr ? std::strlen(narrow.get()) : 0;
}

}  // namespace Orvane
