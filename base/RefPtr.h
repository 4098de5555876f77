// The library's one owning smart pointer for reference-counted components.
#pragma once

#include "xpcom/nsISupports.h"

#include <cstddef>
#include <utility>

namespace Orvane {

template <class T>
class RefPtr {
public:
  RefPtr() noexcept = default;
  RefPtr(std::nullptr_t) noexcept {}
  // Shares ownership: adds a reference to raw.
  explicit RefPtr(T* raw) noexcept : ptr_(raw) {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  RefPtr(const RefPtr& other) noexcept : RefPtr(other.ptr_) {}
  RefPtr(RefPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U>
  RefPtr(RefPtr<U>&& other) noexcept : ptr_(other.Forget()) {}
  ~RefPtr() { Reset(); }

  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller already owns (a creation reference, an out-parameter).
  static RefPtr Adopt(T* raw) noexcept {
    RefPtr p;
    p.ptr_ = raw;
    return p;
  }

  void Reset() noexcept {
    T* old = ptr_;
    ptr_ = nullptr;
    if (old != nullptr) old->Release();
  }

  // Gives the reference away, for out-parameters.
  T* Forget() noexcept {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

  // For calls that store a new reference into an out-parameter: drops the current one first.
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

// A new object of class T, held with the reference its creation gave it.
template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args) {
  return RefPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

template <class T, class U>
bool operator==(const RefPtr<T>& a, const U* b) {
  return a.get() == b;
}

// QueryInterface into a RefPtr; empty when the object does not answer I.
template <class I, class Source>
RefPtr<I> QueryTo(Source* source) {
  if (source == nullptr) return nullptr;
  void* raw = nullptr;
  if (NS_FAILED(source->QueryInterface(I::GetIID(), &raw))) return nullptr;
  return RefPtr<I>::Adopt(static_cast<I*>(raw));
}

}  // namespace Orvane
