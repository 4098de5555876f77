// The call frames of every interface method. Each takes the body as a callable returning an
// nsresult, releases what it took on every way out, and turns an escaping exception into a
// result code, so no exception crosses an interface method into the host.
#pragma once

#include "Kernova/Component.h"
#include "hyResultCodes.h"
#include "Kernova/PriorityMutex.h"
#include "base/ComponentLock.h"
#include "base/HostString.h"

#include <mutex>
#include <new>

namespace Orvane {

namespace detail {
template <class Body>
nsresult Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return NS_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return NS_ERROR_FAILURE;
  }
}
}  // namespace detail

// Reader frame: the component lock for the whole call.
template <class Body>
nsresult ReaderFrame(Body&& body) noexcept {
  return detail::Guarded([&]() -> nsresult {
    ComponentLockGuard lock;
    return body();
  });
}

// Event frame: the global priority mutex and the validity check, no component lock.
template <class Body>
nsresult EventFrame(Kernfold::Component& component, Body&& body) noexcept {
  return detail::Guarded([&]() -> nsresult {
    std::lock_guard<Threads::PriorityMutex> global(Kernfold::GlobalMutex::Instance());
    if (!component.IsImplementationValid()) return HY_ERROR_COMPONENT_INVALID;
    return body();
  });
}

// Writer frame: the global priority mutex, the validity check, then the component lock.
template <class Body>
nsresult WriterFrame(Kernfold::Component& component, Body&& body) noexcept {
  return EventFrame(component, [&]() -> nsresult {
    ComponentLockGuard lock;
    return body();
  });
}

// The host's form of a field: a fresh string block, a 0/1 flag, a number.
inline char* ToHost(std::string_view text) { return CopyToHost(text); }
inline PRBool ToHost(bool flag) { return flag ? PR_TRUE : PR_FALSE; }
inline PRInt32 ToHost(PRInt32 number) { return number; }

// A reader that answers one field: the field is read inside the reader frame.
template <class Out, class Field>
nsresult ReadField(Out* out, const Field& field) noexcept {
  return ReaderFrame([&]() -> nsresult {
    *out = ToHost(field);
    return NS_OK;
  });
}

}  // namespace Orvane
