/*
 * Compares identifiers by value and converts them to and from their registry text. Parsing moves
 * one position through the text with small helpers that stop at the first mismatch. The result
 * gathers in a local identifier, which replaces the object only after the whole text has matched.
 */
#include "xpcom/nsID.h"

#include <cstdio>
#include <cstring>

bool nsID::Equals(const nsID& other) const {
  return m0 == other.m0 && m1 == other.m1 && m2 == other.m2 &&
         std::memcmp(m3, other.m3, sizeof m3) == 0;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `digits` hex digits from text at pos.
bool ReadHex(const char* text, std::size_t& pos, int digits, std::uint32_t& out) {
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    // The closing NUL is not a hex digit, so text that is too short fails here before anything
    // past its end is read.
    int d = HexDigit(text[pos]);
    if (d < 0) return false;
    // Each digit shifts the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31.
    value = (value << 4) | static_cast<std::uint32_t>(d);
    ++pos;
  }
  out = value;
  return true;
}

bool Expect(const char* text, std::size_t& pos, char c) {
  if (text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

bool nsID::Parse(const char* text) {
  if (text == nullptr) return false;
  std::size_t pos = 0;
  const bool braced = text[0] == '{';
  if (braced) ++pos;
  nsID id{};
  std::uint32_t v = 0;
  if (!ReadHex(text, pos, 8, v)) return false;
  id.m0 = v;
  if (!Expect(text, pos, '-') || !ReadHex(text, pos, 4, v)) return false;
  id.m1 = static_cast<std::uint16_t>(v);
  if (!Expect(text, pos, '-') || !ReadHex(text, pos, 4, v)) return false;
  id.m2 = static_cast<std::uint16_t>(v);
  if (!Expect(text, pos, '-')) return false;
  for (int i = 0; i < 8; ++i) {
    // The fourth dash stands after the second of these eight bytes.
    if (i == 2 && !Expect(text, pos, '-')) return false;
    if (!ReadHex(text, pos, 2, v)) return false;
    id.m3[i] = static_cast<std::uint8_t>(v);
  }
  if (braced && !Expect(text, pos, '}')) return false;
  if (text[pos] != '\0') return false;
  *this = id;
  return true;
}

std::string nsID::ToString() const {
  // 32 digits, 4 dashes and the closing NUL make 37.
  char buffer[37];
  std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(m0), static_cast<unsigned>(m1), static_cast<unsigned>(m2),
                m3[0], m3[1], m3[2], m3[3], m3[4], m3[5], m3[6], m3[7]);
  return buffer;
}
