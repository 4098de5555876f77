// A button carrying an action string for the host (type 8).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"

#define HYIBUTTON_IID_STR "a8e6105a-297f-59fa-80c9-ea5f34426f2a"
#define HYIBUTTON_IID \
  { 0xa8e6105a, 0x297f, 0x59fa, { 0x80, 0xc9, 0xea, 0x5f, 0x34, 0x42, 0x6f, 0x2a } }

class hyIButton : public hyIProperty {
public:
  HY_DECLARE_IID(HYIBUTTON_IID)
  NS_IMETHOD GetAction(char** action) = 0;

protected:
  ~hyIButton() = default;
};
