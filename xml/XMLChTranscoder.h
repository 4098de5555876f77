// Holds the parser's (UTF-16) form of a narrow string for as long as a call needs it.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>

namespace Orvane {

// What a narrow string holds: text (names, values, messages) or a path of the file system.
// Text is UTF-8 on every platform. A path is in the form the system's narrow file calls take:
// the local code page, which on Linux is UTF-8 as well and on Windows the ANSI code page.
enum class Narrow { Text, Path };

class XMLChTranscoder {
public:
  explicit XMLChTranscoder(const char* narrow, Narrow form = Narrow::Text);
  explicit XMLChTranscoder(const std::string& narrow, Narrow form = Narrow::Text);
  virtual ~XMLChTranscoder();

  XMLChTranscoder(const XMLChTranscoder&) = delete;
  XMLChTranscoder& operator=(const XMLChTranscoder&) = delete;

  const XMLCh* Get() const { return text; }
  operator const XMLCh*() const { return text; }

private:
  XMLCh* text = nullptr;
};

}  // namespace Orvane
