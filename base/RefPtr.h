// The library's one owning smart pointer for reference-counted components: the client
// header's reference, so the library and its hosts hold components the same way.
#pragma once

#include "VarelleClient.h"

#include <utility>

namespace Orvane {

template <class T>
using RefPtr = VarelleClient::Ref<T>;
using VarelleClient::QueryTo;

// A new object of class T, held with the reference its creation gave it.
template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args) {
  return RefPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace Orvane
