// The locking contract, checked by the code: the state that the component lock protects (a
// set's tree, its rules, its properties' values and flags) is changed only by the thread that
// holds the lock, or by the one thread that builds an object no other thread can see yet.
// A breach is a programming error, not an input: it names the function and aborts. The check
// is one thread-local read and one load of the lock's owner. It is on where VARELLE_CHECK_LOCKS
// is defined (every build with the tests); without it the macros compile to nothing.
#pragma once

#include "base/ComponentLock.h"

namespace Orvane {

// Writes "Varelle: <function> ran without the component lock" to standard error and aborts.
[[noreturn]] void ComponentLockNotHeld(const char* function) noexcept;

}  // namespace Orvane

#define VARELLE_LOCKED_FUNCTION __PRETTY_FUNCTION__

#if VARELLE_CHECK_LOCKS

// The calling thread holds the component lock.
#define VARELLE_ASSERT_LOCKED()                                                  \
  do {                                                                           \
    if (!::Orvane::ComponentLock::HeldByCurrentThread()) {                       \
      ::Orvane::ComponentLockNotHeld(VARELLE_LOCKED_FUNCTION);                   \
    }                                                                            \
  } while (false)

// The calling thread holds the component lock, or unpublished (evaluated only without the
// lock) says that the object is still being built and no other thread can reach it.
#define VARELLE_ASSERT_LOCKED_UNLESS(unpublished)                                \
  do {                                                                           \
    if (!::Orvane::ComponentLock::HeldByCurrentThread() && !(unpublished)) {     \
      ::Orvane::ComponentLockNotHeld(VARELLE_LOCKED_FUNCTION);                   \
    }                                                                            \
  } while (false)

#else

#define VARELLE_ASSERT_LOCKED() \
  do {                          \
  } while (false)
// Not evaluated: the operand only has to compile.
#define VARELLE_ASSERT_LOCKED_UNLESS(unpublished) \
  do {                                            \
    (void)sizeof(unpublished);                    \
  } while (false)

#endif
