// Random bytes from the operating system's own source, for secrets such as a session token.
// Part of the OS layer's one interface (os/Os.h), with one implementation per platform:
// getrandom, else /dev/urandom, on POSIX systems; rand_s (RtlGenRandom) on Windows.
#pragma once

#include <cstddef>
#include <string>

namespace Os {

// Fills buffer with size random bytes. False, with the system's reason in error, when the
// source fails; the buffer is then not to be used.
bool RandomBytes(void* buffer, std::size_t size, std::string& error);

}  // namespace Os
