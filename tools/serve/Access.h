// Who may talk to the live sheet's server: a request must name the server by the address it
// listens on (127.0.0.1:PORT or localhost:PORT, so that a page of another site whose name is
// made to point at this machine is refused) and carry the session's token, in the query or in
// the cookie the first visit sets.
#pragma once

#include <string>

namespace VarelleServe {

// The cookie that carries the token after the first visit.
constexpr const char* kTokenCookie = "varelle_token";

// A fresh token of 256 bits from the OS's random source, as 64 hex digits; "" with the
// reason in error when the source fails.
std::string NewToken(std::string& error);

// Whether a and b are equal, in a time that does not depend on where they first differ.
bool SameSecret(const std::string& a, const std::string& b);

// Whether the Host header names this server on port.
bool HostAllowed(const std::string& host, int port);

// The token value of the cookie header (NAME=VALUE pairs separated by ';'); "" when absent.
std::string TokenFromCookie(const std::string& cookieHeader);

}  // namespace VarelleServe
