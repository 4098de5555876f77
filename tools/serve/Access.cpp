/*
 * Makes the session's token and reads what a request presents: its Host header is held against the
 * bound port, its cookie header searched for the token's value.
 */
#include "Access.h"

#include "os/Random.h"

#include <cstddef>

namespace VarelleServe {

std::string NewToken(std::string& error) {
  unsigned char bytes[32];
  if (!Os::RandomBytes(bytes, sizeof bytes, error)) return {};
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    // High half first, so the byte 0x3f gives "3f".
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool SameSecret(const std::string& a, const std::string& b) {
  // The length is not secret (every token has 64 digits); the contents are compared whole.
  if (a.size() != b.size()) return false;
  // OR never clears a bit, so this ends as 0 only when all pairs of bytes are equal.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

bool HostAllowed(const std::string& host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

std::string TokenFromCookie(const std::string& cookieHeader) {
  std::size_t at = 0;
  const std::string name = kTokenCookie;
  while (at < cookieHeader.size()) {
    std::size_t end = cookieHeader.find(';', at);
    if (end == std::string::npos) end = cookieHeader.size();
    std::size_t start = at;
    while (start < end && cookieHeader[start] == ' ') ++start;
    // The '=' is compared too, so a longer cookie name that merely begins with this one does not
    // match.
    if (cookieHeader.compare(start, name.size() + 1, name + "=") == 0) {
      std::size_t valueEnd = end;
      while (valueEnd > start && cookieHeader[valueEnd - 1] == ' ') --valueEnd;
      return cookieHeader.substr(start + name.size() + 1, valueEnd - start - name.size() - 1);
    }
    at = end + 1;
  }
  return {};
}

}  // namespace VarelleServe
