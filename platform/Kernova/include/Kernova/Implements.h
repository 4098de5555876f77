// The component boilerplate of the component-utility library, written once.
//   QITable<Self, IFoo, IBar>::Query(self, iid, result)
// answers from the table of Self's views IFoo and IBar, with offsets measured from the object
// pointer passed in, so the same pointer is handed to the runtime. A class that derives from
//   Implements<Self, IFoo, IBar>
// gets the component base (reference count, weak references, validity) and QueryInterface over
// the table of its views, then the component view. It writes only its own methods.
#pragma once

#include "Kernova/Component.h"
#include "xpcom/TableDrivenQI.h"

#include <array>
#include <cstdint>

namespace Kernfold {

template <class Self, class... Views>
struct QITable {
  static const QITableEntry* Get(Self* self) {
    static const std::array<QITableEntry, sizeof...(Views) + 1> table = {
        {{&Views::GetIID(), Offset<Views>(self)}..., {nullptr, 0}}};
    return table.data();
  }

  static nsresult Query(Self* self, const nsID& iid, void** result) {
    return QM_HY_NS_TableDrivenQI(self, Get(self), iid, result);
  }

private:
  template <class View>
  static std::int32_t Offset(Self* self) {
    return static_cast<std::int32_t>(reinterpret_cast<char*>(static_cast<View*>(self)) -
                                     reinterpret_cast<char*>(self));
  }
};

// QueryInterface of a class that adds Views to a Base which already answers some: the table
// of the new views first, then Base's own answer.
template <class Self, class Base, class... Views>
nsresult QueryViews(Self* self, const nsID& iid, void** result) {
  const nsresult rv = QITable<Self, Views...>::Query(self, iid, result);
  return NS_SUCCEEDED(rv) ? rv : self->Base::QueryInterface(iid, result);
}

template <class Self, class... Interfaces>
class Implements : public Interfaces..., public Component {
public:
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    return QueryViews<Self, Component, Interfaces...>(static_cast<Self*>(this), iid, result);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return Component::AddRef(); }
  NS_IMETHOD_(nsrefcnt) Release() override { return Component::Release(); }

protected:
  Implements() = default;
  ~Implements() override = default;
};

}  // namespace Kernfold
