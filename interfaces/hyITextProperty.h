// A caption without a value (type 7).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"

#define HYITEXTPROPERTY_IID_STR "d75505ed-38f0-56fd-b97b-30e0ea44c319"
#define HYITEXTPROPERTY_IID \
  { 0xd75505ed, 0x38f0, 0x56fd, { 0xb9, 0x7b, 0x30, 0xe0, 0xea, 0x44, 0xc3, 0x19 } }

class hyITextProperty : public hyIProperty {
public:
  HY_DECLARE_IID(HYITEXTPROPERTY_IID)

protected:
  ~hyITextProperty() = default;
};
