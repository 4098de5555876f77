// A Boolean setting (type 0).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"

#define HYIBOOLEANPROPERTY_IID_STR "e07e5ace-17f9-5318-bfb1-4f94afb2b300"
#define HYIBOOLEANPROPERTY_IID \
  { 0xe07e5ace, 0x17f9, 0x5318, { 0xbf, 0xb1, 0x4f, 0x94, 0xaf, 0xb2, 0xb3, 0x00 } }

class hyIBooleanProperty : public hyIProperty {
public:
  HY_DECLARE_IID(HYIBOOLEANPROPERTY_IID)
  NS_IMETHOD GetValue(PRInt32* value) = 0;
  NS_IMETHOD SetValue(PRInt32 value) = 0;

protected:
  ~hyIBooleanProperty() = default;
};
