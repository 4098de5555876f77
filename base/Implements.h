// The component boilerplate, written once: a class names its interfaces and derives from
// Implements<Self, IFoo, IBar>, which gives it the component base (reference count, weak
// references, validity) and QueryInterface over the table of its views, then the component
// view. The class writes only its own methods.
#pragma once

#include "Kernova/Component.h"
#include "base/QITable.h"

namespace Orvane {

// QueryInterface of a class that adds Views to a Base which already answers some: the table
// of the new views first, then Base's own answer.
template <class Self, class Base, class... Views>
nsresult QueryViews(Self* self, const nsID& iid, void** result) {
  const nsresult rv = QITable<Self, Views...>::Query(self, iid, result);
  return NS_SUCCEEDED(rv) ? rv : self->Base::QueryInterface(iid, result);
}

template <class Self, class... Interfaces>
class Implements : public Interfaces..., public Kernfold::Component {
public:
  nsresult QueryInterface(const nsID& iid, void** result) override {
    return QueryViews<Self, Kernfold::Component, Interfaces...>(static_cast<Self*>(this), iid,
                                                                result);
  }
  nsrefcnt AddRef() override { return Component::AddRef(); }
  nsrefcnt Release() override { return Component::Release(); }

protected:
  Implements() = default;
  ~Implements() override = default;
};

}  // namespace Orvane
