// A host's listener for string events.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"

#define HYISTRINGEVENTLISTENER_IID_STR "ad1fe3f2-d1af-5969-9636-1e6602343417"
#define HYISTRINGEVENTLISTENER_IID \
  { 0xad1fe3f2, 0xd1af, 0x5969, { 0x96, 0x36, 0x1e, 0x66, 0x02, 0x34, 0x34, 0x17 } }

class hyIStringEventListener : public nsISupports {
public:
  HY_DECLARE_IID(HYISTRINGEVENTLISTENER_IID)
  NS_IMETHOD OnEvent(const char* text) = 0;

protected:
  ~hyIStringEventListener() = default;
};
