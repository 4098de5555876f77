// Holds the parser's (UTF-16) form of a narrow string for as long as a call needs it.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>

namespace Orvane {

class XMLChTranscoder {
public:
  // Converts from the local code page with the parser's transcoder.
  explicit XMLChTranscoder(const char* narrow);
  explicit XMLChTranscoder(const std::string& narrow);
  virtual ~XMLChTranscoder();

  XMLChTranscoder(const XMLChTranscoder&) = delete;
  XMLChTranscoder& operator=(const XMLChTranscoder&) = delete;

  const XMLCh* Get() const { return text; }
  operator const XMLCh*() const { return text; }

private:
  XMLCh* text = nullptr;
};

}  // namespace Orvane
