// Holds the parser's (UTF-16) form of a narrow string for as long as a call needs it.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>

namespace Orvane {

// Narrow strings (names, values, ids, messages and paths alike) are in the local code page
// both ways, the parser's own transcoder converting them: the ANSI code page on Windows,
// UTF-8 on Linux.
class XMLChTranscoder {
public:
  explicit XMLChTranscoder(const char* narrow);
  explicit XMLChTranscoder(const std::string& narrow);
  // Holds the first length bytes of narrow only.
  XMLChTranscoder(const std::string& narrow, std::size_t length);
  virtual ~XMLChTranscoder();

  XMLChTranscoder(const XMLChTranscoder&) = delete;
  XMLChTranscoder& operator=(const XMLChTranscoder&) = delete;

  const XMLCh* Get() const { return text; }
  operator const XMLCh*() const { return text; }

private:
  XMLCh* text = nullptr;
};

// How many leading bytes of narrow the local code page reads as text. The ANSI code page
// reads every byte (one it maps to no character is its own business); UTF-8 stops at the
// first byte that is not UTF-8 (a stray or missing continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF).
std::size_t LocalTextLength(const std::string& narrow);

// The byte offset, in the local code page, of the character at index of text: the length of
// the narrow form of the characters before it.
std::size_t NarrowOffset(const XMLCh* text, std::size_t index);

}  // namespace Orvane
