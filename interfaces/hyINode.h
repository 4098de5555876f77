// A node of the tree (type 5).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"
#include "hyIProperties.h"

#define HYINODE_IID_STR "5eb8cd2c-0357-5e4e-8f0b-186bd3f6cfc6"
#define HYINODE_IID \
  { 0x5eb8cd2c, 0x0357, 0x5e4e, { 0x8f, 0x0b, 0x18, 0x6b, 0xd3, 0xf6, 0xcf, 0xc6 } }

class hyINode : public hyIProperty {
public:
  HY_DECLARE_IID(HYINODE_IID)
  NS_IMETHOD GetVisibleChildren(hyIProperties** children) = 0;
  NS_IMETHOD GetChildren(hyIProperties** children) = 0;

protected:
  ~hyINode() = default;
};
