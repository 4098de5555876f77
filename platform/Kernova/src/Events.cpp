/*
 * Implements the object and string events that call back subscribed listeners. CreateIEvent hands
 * out a concrete event whose shared base, Event, passes Subscribe, Unsubscribe and Teardown to one
 * ListenerList. Raise goes through the same list, which copies its entries under the mutex and
 * calls OnEvent with the mutex released.
 */
#include "Kernova/Events.h"
#include "Kernova/Implements.h"

#include "xpcom/Memory.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Kernfold {
namespace {

// Listener list shared by both event kinds. Each entry holds one reference. A raise walks a
// snapshot and calls each listener only while it is still subscribed, so a listener may
// unsubscribe itself or another one from inside OnEvent.
template <class Listener>
class ListenerList {
public:
  ~ListenerList() { Clear(); }

  // A listener subscribed twice holds two entries, is called twice per raise and needs two
  // Unsubscribe calls.
  nsresult Subscribe(Listener* listener) {
    if (listener == nullptr) return NS_ERROR_NULL_POINTER;
    listener->AddRef();
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.push_back(listener);
    return NS_OK;
  }

  nsresult Unsubscribe(Listener* listener) {
    Listener* removed = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find(listeners_.begin(), listeners_.end(), listener);
      if (it == listeners_.end()) return NS_ERROR_FAILURE;
      removed = *it;
      listeners_.erase(it);
    }
    // Released outside the lock, because a last Release may run a destructor that calls back into
    // this event, and the mutex is not recursive.
    removed->Release();
    return NS_OK;
  }

  void Clear() {
    std::vector<Listener*> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Emptying the list in one step also makes a raise in progress skip the listeners it has not
      // reached yet.
      dropped.swap(listeners_);
    }
    for (Listener* l : dropped) l->Release();
  }

  template <class Arg>
  void Raise(Arg arg) {
    std::vector<Listener*> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      snapshot = listeners_;
      // These references keep each listener alive until the raise ends, even if it is unsubscribed
      // meanwhile. One added during the raise first hears the next.
      for (Listener* l : snapshot) l->AddRef();
    }
    for (Listener* l : snapshot) {
      bool subscribed;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        subscribed = std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end();
      }
      if (subscribed) l->OnEvent(arg);
    }
    for (Listener* l : snapshot) l->Release();
  }

private:
  std::mutex mutex_;
  std::vector<Listener*> listeners_;
};

template <class Interface, class Listener, class Arg>
class Event : public Implements<Event<Interface, Listener, Arg>, Interface> {
public:
  NS_IMETHOD Teardown() override {
    listeners_.Clear();
    return NS_OK;
  }
  NS_IMETHOD Subscribe(Listener* listener) override { return listeners_.Subscribe(listener); }
  NS_IMETHOD Unsubscribe(Listener* listener) override { return listeners_.Unsubscribe(listener); }

protected:
  ListenerList<Listener> listeners_;
};

class ObjectEvent final : public Event<hyIObjectEvent, hyIObjectEventListener, nsISupports*> {
public:
  NS_IMETHOD Raise(nsISupports* subject) override {
    listeners_.Raise(subject);
    return NS_OK;
  }
};

class StringEvent final : public Event<hyIStringEvent, hyIStringEventListener, const char*> {
public:
  NS_IMETHOD Raise(char* block) override {
    // The block is ours from here on, also if a listener throws.
    struct Owned {
      char* block;
      ~Owned() { QM_HY_NS_Free(block); }
    } owned{block};
    // The block is freed once the last listener returns, so a listener that keeps the text must
    // copy it.
    listeners_.Raise(static_cast<const char*>(block));
    return NS_OK;
  }
};

}  // namespace

// The component's count starts at one, and that is the caller's reference. On an error *result is
// left untouched.
nsresult CreateIEvent(nsISupports* outer, hyIObjectEvent** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  if (outer != nullptr) return NS_ERROR_INVALID_ARG;
  *result = new ObjectEvent();
  return NS_OK;
}

nsresult CreateIEvent(nsISupports* outer, hyIStringEvent** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  if (outer != nullptr) return NS_ERROR_INVALID_ARG;
  *result = new StringEvent();
  return NS_OK;
}

}  // namespace Kernfold
