// The parser's UTF-16 text as narrow strings in the local code page (see XMLChTranscoder.h),
// and what XML 1.0 can carry.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>

namespace Orvane::XMLText {

// The parser's text (a name, a value, a message or a path) in the local code page.
std::string ToString(const XMLCh* text);
// Appends what ToString gives for text (NUL-terminated) to out.
void AppendString(const XMLCh* text, std::string& out);
// Appends length characters of text to out when they are all ASCII, which reads the same
// in the local code page, and tells whether it did; out is unchanged otherwise.
bool AppendAscii(const XMLCh* text, std::size_t length, std::string& out);
// The index in text (NUL-terminated) of its first character that XML 1.0 cannot carry; npos
// when it carries them all: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to
// U+FFFD, and U+10000 to U+10FFFF as surrogate pairs. The writer would refuse the others
// (control characters, U+FFFE, U+FFFF, a surrogate without its partner).
std::size_t FirstCharacterXmlRefuses(const XMLCh* text);

}  // namespace Orvane::XMLText
