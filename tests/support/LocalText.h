// Narrow text as the library takes and gives it: in the local code page, UTF-8 on Linux and
// the ANSI code page on Windows. The tests run under Wine in an English locale, whose ANSI
// code page is Windows-1252, so each text is written in both forms.
#pragma once

#include <string>

namespace TestSupport {

inline std::string Local(const char* utf8, const char* windows1252) {
#ifdef _WIN32
  (void)utf8;
  return windows1252;
#else
  (void)windows1252;
  return utf8;
#endif
}

}  // namespace TestSupport
