// A group inside a node (type 6).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"
#include "hyIProperties.h"

#define HYIGROUP_IID_STR "4c8ab0e5-43d7-5627-a026-38af2e8cd498"
#define HYIGROUP_IID \
  { 0x4c8ab0e5, 0x43d7, 0x5627, { 0xa0, 0x26, 0x38, 0xaf, 0x2e, 0x8c, 0xd4, 0x98 } }

class hyIGroup : public hyIProperty {
public:
  HY_DECLARE_IID(HYIGROUP_IID)
  NS_IMETHOD GetVisibleChildren(hyIProperties** children) = 0;
  NS_IMETHOD GetChildren(hyIProperties** children) = 0;

protected:
  ~hyIGroup() = default;
};
