// Small components for the platform tests: a probe that reports its destruction, and event
// listeners that run a callback.
#pragma once

#include "Kernova/Implements.h"
#include "hyIObjectEventListener.h"
#include "hyIStringEventListener.h"

#include <atomic>
#include <functional>
#include <thread>

namespace PlatformTest {

// The reference count of a live component, seen through AddRef and Release.
template <class T>
nsrefcnt RefCount(T* object) {
  nsrefcnt count = object->AddRef();
  object->Release();
  return count - 1;
}

class Probe final : public Kernfold::Component {
public:
  explicit Probe(std::atomic<int>* destroyed = nullptr, std::function<void(Probe*)> onDestroy = {})
      : destroyed_(destroyed), onDestroy_(std::move(onDestroy)) {}

private:
  ~Probe() override {
    if (onDestroy_) onDestroy_(this);
    if (destroyed_ != nullptr) ++*destroyed_;
  }

  std::atomic<int>* destroyed_;
  std::function<void(Probe*)> onDestroy_;
};

template <class Interface, class Arg>
class Listener final : public Kernfold::Implements<Listener<Interface, Arg>, Interface> {
public:
  using Callback = std::function<void(Listener*, Arg)>;
  explicit Listener(Callback onEvent = {}) : onEvent_(std::move(onEvent)) {}

  NS_IMETHOD OnEvent(Arg arg) override {
    thread = std::this_thread::get_id();
    if (onEvent_) onEvent_(this, arg);
    return NS_OK;
  }

  void SetCallback(Callback onEvent) { onEvent_ = std::move(onEvent); }

  std::thread::id thread;

private:
  ~Listener() override = default;
  Callback onEvent_;
};

using ObjectListener = Listener<hyIObjectEventListener, nsISupports*>;
using StringListener = Listener<hyIStringEventListener, const char*>;

// Starts two callables on two threads at the same moment and waits for both.
template <class A, class B>
void RunTogether(A&& a, B&& b) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  auto start = [&] {
    ++ready;
    while (!go.load()) std::this_thread::yield();
  };
  std::thread first([&] {
    start();
    a();
  });
  std::thread second([&] {
    start();
    b();
  });
  while (ready.load() < 2) std::this_thread::yield();
  go.store(true);
  first.join();
  second.join();
}

}  // namespace PlatformTest
