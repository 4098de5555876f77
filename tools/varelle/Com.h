// Small helpers of the reference host for holding component references and string blocks.
#pragma once

#include "xpcom/Memory.h"
#include "xpcom/nsISupports.h"

#include <atomic>
#include <string>
#include <utility>

namespace VarelleHost {

// Owns one reference to an interface pointer.
template <class T>
class Ref {
public:
  Ref() = default;
  ~Ref() { Reset(); }
  // Takes a reference of its own, so that each copy can release once in its destructor.
  Ref(const Ref& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  // The parameter is a copy that already holds its reference. After the swap it carries the old
  // pointer, which its destructor releases, so assigning a Ref to itself leaves the count
  // unchanged.
  Ref& operator=(Ref other) {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  void Reset() {
    if (ptr_ != nullptr) ptr_->Release();
    ptr_ = nullptr;
  }
  // Lets go of the held reference first, because the callee overwrites the pointer and the old
  // reference would leak. What the callee stores is released by this object later.
  T** Out() {
    Reset();
    return &ptr_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  template <class I>
  Ref<I> Query() const {
    Ref<I> result;
    // The reference that QueryInterface adds is the one result owns, so no AddRef follows here.
    if (ptr_ != nullptr) ptr_->QueryInterface(I::GetIID(), result.OutVoid());
    return result;
  }

private:
  T* ptr_ = nullptr;
};

// A string block received from the library.
class Text {
public:
  Text() = default;
  ~Text() { QM_HY_NS_Free(text_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  char** Out() {
    QM_HY_NS_Free(text_);
    text_ = nullptr;
    return &text_;
  }
  std::string str() const { return text_ != nullptr ? text_ : ""; }

private:
  char* text_ = nullptr;
};

// Reference counting for the host's own listener objects.
template <class Interface>
class HostObject : public Interface {
public:
  virtual ~HostObject() = default;
  nsresult QueryInterface(const nsID& iid, void** result) override {
    if (iid.Equals(Interface::GetIID()) || iid.Equals(nsISupports::GetIID())) {
      AddRef();
      *result = static_cast<Interface*>(this);
      return NS_OK;
    }
    *result = nullptr;
    return NS_ERROR_NO_INTERFACE;
  }
  nsrefcnt AddRef() override { return ++count_; }
  nsrefcnt Release() override {
    // The count is copied out because count_ no longer exists after the delete.
    nsrefcnt n = --count_;
    if (n == 0) delete this;
    return n;
  }

private:
  // Starts at 1 because the creator already holds a reference; one Release without an AddRef
  // destroys the object.
  std::atomic<nsrefcnt> count_{1};
};

}  // namespace VarelleHost
