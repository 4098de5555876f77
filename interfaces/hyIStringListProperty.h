// A text with a list of suggested values (type 2).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIStringProperty.h"

#define HYISTRINGLISTPROPERTY_IID_STR "d04f8123-8169-5e7b-9e43-c0ccd111c918"
#define HYISTRINGLISTPROPERTY_IID \
  { 0xd04f8123, 0x8169, 0x5e7b, { 0x9e, 0x43, 0xc0, 0xcc, 0xd1, 0x11, 0xc9, 0x18 } }

class hyIStringListProperty : public hyIStringProperty {
public:
  HY_DECLARE_IID(HYISTRINGLISTPROPERTY_IID)
  NS_IMETHOD GetValueCount(PRInt32* count) = 0;
  NS_IMETHOD GetValueAt(PRInt32 index, char** value) = 0;

protected:
  ~hyIStringListProperty() = default;
};
