// Table-driven QueryInterface: a list of (identifier, view offset) pairs ending with a null pair.
#pragma once

#include "xpcom/nsISupports.h"

struct QITableEntry {
  const nsID* iid;        // null ends the table
  std::int32_t offset;    // offset of the interface view from the object's start
};

// On a match stores the object advanced by the offset with one added reference and
// returns NS_OK; otherwise stores null and returns NS_ERROR_NO_INTERFACE.
extern "C" QM_XPCOM_API nsresult QM_HY_NS_TableDrivenQI(void* object, const QITableEntry* table,
                                                         const nsID& iid, void** result);
