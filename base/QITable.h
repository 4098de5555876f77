// Interface tables for QM_HY_NS_TableDrivenQI, one per class, declared in one line:
//   QITable<Self, IFoo, IBar>::Query(this, iid, result)
// consults the table of Self's views IFoo and IBar. Offsets are measured from the object
// pointer passed in, so the same pointer is handed to the runtime.
#pragma once

#include "xpcom/TableDrivenQI.h"

#include <array>

namespace Orvane {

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

}  // namespace Orvane
