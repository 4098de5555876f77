// Memory running out in a call of the parser library reaches the caller as std::bad_alloc:
// for the parses, and for the documents the library builds and writes.
#pragma once

#include "xml/ReserveMemoryManager.h"

#include <xercesc/util/OutOfMemoryException.hpp>

#include <cstdint>
#include <new>

namespace Orvane {

// Runs a call of the parser library so that its exception for memory running out reaches the
// caller as std::bad_alloc.
template <class Call>
auto OrBadAlloc(Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const xercesc::OutOfMemoryException&) {
    throw std::bad_alloc();
  }
}

// Runs a parse so that memory running out reaches the caller as std::bad_alloc, never as a
// refused document: the parser library's own exception for it, and any use of the memory
// reserve on the way, after which nothing that was read is trusted (discard lets it go).
template <class Parse, class Discard>
bool TranslatingMemoryFailures(Parse&& parse, Discard&& discard) {
  const std::uint64_t reserveUses = ReserveMemoryManager::ReserveUses();
  const bool parsed = OrBadAlloc(parse);
  if (ReserveMemoryManager::ReserveUses() != reserveUses) {
    discard();
    throw std::bad_alloc();
  }
  return parsed;
}

}  // namespace Orvane
