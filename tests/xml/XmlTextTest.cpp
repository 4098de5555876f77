// What XML 1.0 can carry, in the parser's form of a text.
#include "xml/XMLText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What XML 1.0 cannot carry is found in the parser's (UTF-16) form of a text, whatever narrow
// form it came from.
TEST(Document, TheFirstCharacterXmlCannotCarryIsFoundInTheParsersForm) {
  const struct {
    const char* what;
    std::u16string text;
    std::size_t refused;  // its index; npos for none
  } cases[] = {
      {"plain", u"plain", std::string::npos},
      {"tab, line feed, carriage return", u"a\tb\nc\rd", std::string::npos},
      {"the ends of the ranges", u"\u0020\uD7FF\uE000\uFFFD", std::string::npos},
      {"a pair, U+10000", u"a\U00010000b", std::string::npos},
      {"a pair, U+10FFFF", u"a\U0010FFFF", std::string::npos},
      {"empty", u"", std::string::npos},
      {"U+0001", u"ab\u0001", 2},
      {"U+001F", u"\u001F", 0},
      {"U+FFFE", u"a\uFFFEb", 1},
      {"U+FFFF", u"ab\uFFFF", 2},
      {"a high surrogate alone", std::u16string(u"a") + char16_t(0xD800) + u"b", 1},
      {"a high surrogate at the end", std::u16string(u"ab") + char16_t(0xDBFF), 2},
      {"a high surrogate before U+E000", std::u16string(u"a") + char16_t(0xD800) + u"\uE000", 1},
      {"a low surrogate alone", std::u16string(u"a") + char16_t(0xDC00) + u"b", 1},
      {"two high surrogates", std::u16string(u"a") + char16_t(0xD800) + char16_t(0xD800) +
                                  char16_t(0xDC00), 1},
      {"the first of several", u"a\u0002\uFFFF", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Orvane::XMLText::FirstCharacterXmlRefuses(c.text.c_str()), c.refused) << c.what;
  }
}

}  // namespace
