#include "Kernova/Component.h"

#include "Kernova/Implements.h"

#include <mutex>

namespace LeakDetection {
namespace {
std::atomic<long> liveObjects{0};
}

PossiblyLeakyObject::PossiblyLeakyObject() { ++liveObjects; }
PossiblyLeakyObject::PossiblyLeakyObject(const PossiblyLeakyObject&) { ++liveObjects; }
PossiblyLeakyObject::~PossiblyLeakyObject() { --liveObjects; }

long LiveObjectCount() { return liveObjects.load(); }

}  // namespace LeakDetection

extern "C" long Kernova_LiveObjectCount() { return LeakDetection::LiveObjectCount(); }

namespace Kernfold {

// The weak reference of one component. The component and the weak reference each hold one
// reference to it; the referent pointer is cleared, under the mutex, before the component
// is deleted, and QueryReferent only revives a component whose count is still above zero.
// It is a control block, not a component, and is not counted among the live objects.
class WeakReference final : public nsIWeakReference {
public:
  explicit WeakReference(Component* referent) : referent_(referent) {}

  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    return QITable<WeakReference, nsIWeakReference, nsISupports>::Query(this, iid, result);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++refCount_; }
  NS_IMETHOD_(nsrefcnt) Release() override {
    nsrefcnt count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

  NS_IMETHOD QueryReferent(const nsID& iid, void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    Component* strong = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (referent_ != nullptr && referent_->TryAddRef()) strong = referent_;
    }
    if (strong == nullptr) {
      *result = nullptr;
      return NS_ERROR_NULL_POINTER;
    }
    nsresult rv = strong->QueryInterface(iid, result);
    strong->Release();
    return rv;
  }

  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    referent_ = nullptr;
  }

private:
  std::mutex mutex_;
  Component* referent_;
  std::atomic<nsrefcnt> refCount_{1};
};

Component::Component() = default;

Component::~Component() {
  WeakReference* weak = weak_.load();
  if (weak != nullptr) weak->Release();
}

nsresult Component::QueryInterface(const nsID& iid, void** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  if (iid.Equals(nsISupports::GetIID()) || iid.Equals(nsISupportsWeakReference::GetIID())) {
    // The component view serves both: nsISupportsWeakReference begins with nsISupports.
    nsISupportsWeakReference* view = this;
    view->AddRef();
    *result = view;
    return NS_OK;
  }
  *result = nullptr;
  return NS_ERROR_NO_INTERFACE;
}

nsrefcnt Component::AddRef() { return ++refCount_; }

nsrefcnt Component::Release() {
  nsrefcnt count = --refCount_;
  if (count == 0) {
    // No weak reference may hand the object out from here on.
    WeakReference* weak = weak_.load();
    if (weak != nullptr) weak->Detach();
    delete static_cast<LeakDetection::PossiblyLeakyObject*>(this);
  }
  return count;
}

bool Component::TryAddRef() {
  nsrefcnt count = refCount_.load();
  while (count != 0) {
    if (refCount_.compare_exchange_weak(count, count + 1)) return true;
  }
  return false;
}

nsresult Component::GetWeakReference(nsIWeakReference** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  WeakReference* weak = weak_.load();
  if (weak == nullptr) {
    auto* fresh = new WeakReference(this);
    if (weak_.compare_exchange_strong(weak, fresh)) {
      weak = fresh;
    } else {
      fresh->Release();  // another thread installed one first
    }
  }
  weak->AddRef();
  *result = weak;
  return NS_OK;
}

bool Component::IsImplementationValid() { return valid_.load(); }

void Component::AboutToDestruct() { valid_.store(false); }

}  // namespace Kernfold
