// A 32-bit signed number, optionally bounded (type 1).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"

#define HYINUMERICPROPERTY_IID_STR "992f335f-641c-51fb-bc66-e6cddd6f10b2"
#define HYINUMERICPROPERTY_IID \
  { 0x992f335f, 0x641c, 0x51fb, { 0xbc, 0x66, 0xe6, 0xcd, 0xdd, 0x6f, 0x10, 0xb2 } }

class hyINumericProperty : public hyIProperty {
public:
  HY_DECLARE_IID(HYINUMERICPROPERTY_IID)
  NS_IMETHOD GetValue(PRInt32* value) = 0;
  NS_IMETHOD SetValue(PRInt32 value) = 0;
  NS_IMETHOD GetHasBounds(PRBool* hasBounds) = 0;
  NS_IMETHOD GetLower(PRInt32* lower) = 0;
  NS_IMETHOD GetUpper(PRInt32* upper) = 0;

protected:
  ~hyINumericProperty() = default;
};
