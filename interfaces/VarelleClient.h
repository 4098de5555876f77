// The client side of the component interfaces, for a host that uses the library: an owning
// reference to an interface pointer, a holder for the string blocks the library hands out, the
// reference counting of the host's own objects and a listener for the library's events.
// Header-only; it needs only the interface headers.
#pragma once

#include "hyIObjectEventListener.h"
#include "hyIStringEventListener.h"
#include "xpcom/Memory.h"
#include "xpcom/nsISupports.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace VarelleClient {

// Owns one reference to an interface pointer: AddRef on copy, Release when it goes.
template <class T>
class Ref {
public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  // Shares ownership: adds a reference to raw.
  explicit Ref(T* raw) noexcept : ptr_(raw) {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  Ref(const Ref& other) noexcept : Ref(other.ptr_) {}
  Ref(Ref&& other) noexcept : ptr_(other.Forget()) {}
  // Moves from a reference to a derived class.
  template <class U>
  Ref(Ref<U>&& other) noexcept : ptr_(other.Forget()) {}
  ~Ref() { Reset(); }
  Ref& operator=(Ref other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller already owns (a new object, an out-parameter).
  static Ref Adopt(T* raw) noexcept {
    Ref r;
    r.ptr_ = raw;
    return r;
  }
  // Gives the reference away without releasing it.
  T* Forget() noexcept {
    T* raw = ptr_;
    ptr_ = nullptr;
    return raw;
  }
  void Reset() noexcept {
    T* old = Forget();
    if (old != nullptr) old->Release();
  }
  // For a call that stores a new reference into an out-parameter: drops the current one first.
  T** Receive() noexcept {
    Reset();
    return &ptr_;
  }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

private:
  T* ptr_ = nullptr;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const U* b) {
  return a.get() == b;
}

// QueryInterface into a Ref; empty when source is null or does not answer I.
template <class I, class Source>
Ref<I> QueryTo(Source* source) {
  if (source == nullptr) return nullptr;
  void* raw = nullptr;
  if (NS_FAILED(source->QueryInterface(I::GetIID(), &raw))) return nullptr;
  return Ref<I>::Adopt(static_cast<I*>(raw));
}

template <class I, class Source>
Ref<I> QueryTo(const Ref<Source>& source) {
  return QueryTo<I>(source.get());
}

// A string block received from the library, freed with QM_HY_NS_Free.
class HostString {
public:
  HostString() = default;
  ~HostString() { QM_HY_NS_Free(text_); }
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  // For a call that stores a new block into an out-parameter: frees the current one first.
  char** Out() {
    QM_HY_NS_Free(text_);
    text_ = nullptr;
    return &text_;
  }
  const char* get() const { return text_; }
  bool IsNull() const { return text_ == nullptr; }
  std::string str() const { return text_ != nullptr ? std::string(text_) : std::string(); }

private:
  char* text_ = nullptr;
};

// Reference counting and QueryInterface for a host's own object that answers Interface and
// its bases up to nsISupports (Bases lists the ones in between). It starts with the one
// reference its creation gives; the count is atomic, as the library may call from any thread.
// Its destructor is virtual, so the last Release deletes the most derived object. A class
// written straight on an interface (whose destructors are protected and not virtual, as the
// interface layout is fixed) that deletes itself in Release draws -Wdelete-non-virtual-dtor
// unless it is final: derive from this instead.
template <class Interface, class... Bases>
class Object : public Interface {
public:
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    if (iid.Equals(Interface::GetIID()) || (iid.Equals(Bases::GetIID()) || ...) ||
        iid.Equals(nsISupports::GetIID())) {
      AddRef();
      *result = static_cast<Interface*>(this);
      return NS_OK;
    }
    *result = nullptr;
    return NS_ERROR_NO_INTERFACE;
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++count_; }
  NS_IMETHOD_(nsrefcnt) Release() override {
    const nsrefcnt n = --count_;
    if (n == 0) delete this;
    return n;
  }

protected:
  Object() = default;
  virtual ~Object() = default;

private:
  std::atomic<nsrefcnt> count_{1};
};

// A host's listener for one of the library's events (hyIObjectEventListener with nsISupports*,
// hyIStringEventListener with const char*), handing each event to a callback. An exception
// from the callback stays on the host's side: the library sees NS_ERROR_FAILURE.
template <class Interface, class Arg>
class Listener : public Object<Interface> {
public:
  // A new listener, held by the reference its creation gives it.
  static Ref<Listener> Make(std::function<void(Arg)> onEvent) {
    return Ref<Listener>::Adopt(new Listener(std::move(onEvent)));
  }

  NS_IMETHOD OnEvent(Arg arg) override {
    try {
      onEvent_(arg);
      return NS_OK;
    } catch (...) {
      return NS_ERROR_FAILURE;
    }
  }

protected:
  explicit Listener(std::function<void(Arg)> onEvent) : onEvent_(std::move(onEvent)) {}

private:
  std::function<void(Arg)> onEvent_;
};

using ObjectListener = Listener<hyIObjectEventListener, nsISupports*>;
using StringListener = Listener<hyIStringEventListener, const char*>;

// One subscription of a listener to one of the library's events, undone when it goes. An
// event the set did not give (empty) is left alone.
template <class Event, class ListenerType>
class Subscription {
public:
  Subscription(Ref<Event> event, Ref<ListenerType> listener)
      : event_(std::move(event)), listener_(std::move(listener)) {
    if (event_) event_->Subscribe(listener_.get());
  }
  ~Subscription() {
    if (event_) event_->Unsubscribe(listener_.get());
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

private:
  Ref<Event> event_;
  Ref<ListenerType> listener_;
};

}  // namespace VarelleClient
