// Base of every component object: atomic reference count starting at one, weak references,
// a validity flag and the QueryInterface fallback for nsISupports and nsISupportsWeakReference.
#pragma once

#include "Kernova/LeakDetection.h"
#include "xpcom/nsIWeakReference.h"

#include <atomic>

namespace Kernfold {

class WeakReference;

class KERNOVA_API Component : public LeakDetection::PossiblyLeakyObject,
                              public nsISupportsWeakReference {
public:
  Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override;

  // nsISupports, answered for the component view: nsISupports and nsISupportsWeakReference.
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override;
  NS_IMETHOD_(nsrefcnt) AddRef() override;
  NS_IMETHOD_(nsrefcnt) Release() override;

  NS_IMETHOD GetWeakReference(nsIWeakReference** result) override;

  // True until AboutToDestruct has been called.
  virtual bool IsImplementationValid();
  // Marks the component invalid; writers refuse to change it from then on.
  virtual void AboutToDestruct();

  // Adds a reference only while the count is above zero; used by weak references.
  bool TryAddRef();

private:
  std::atomic<nsrefcnt> refCount_{1};
  std::atomic<bool> valid_{true};
  std::atomic<WeakReference*> weak_{nullptr};
};

}  // namespace Kernfold
