// A read-only ordered collection of properties.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIProperty.h"

#define HYIPROPERTIES_IID_STR "80359026-46e7-58b9-9687-11fbd4f1d430"
#define HYIPROPERTIES_IID \
  { 0x80359026, 0x46e7, 0x58b9, { 0x96, 0x87, 0x11, 0xfb, 0xd4, 0xf1, 0xd4, 0x30 } }

class hyIProperties : public nsISupports {
public:
  HY_DECLARE_IID(HYIPROPERTIES_IID)
  NS_IMETHOD GetCount(PRInt32* count) = 0;
  NS_IMETHOD GetItem(PRInt32 index, hyIProperty** item) = 0;

protected:
  ~hyIProperties() = default;
};
