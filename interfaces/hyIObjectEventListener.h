// A host's listener for object events.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"

#define HYIOBJECTEVENTLISTENER_IID_STR "63735ed3-9da2-531c-b852-bc8ca1a2a3cd"
#define HYIOBJECTEVENTLISTENER_IID \
  { 0x63735ed3, 0x9da2, 0x531c, { 0xb8, 0x52, 0xbc, 0x8c, 0xa1, 0xa2, 0xa3, 0xcd } }

class hyIObjectEventListener : public nsISupports {
public:
  HY_DECLARE_IID(HYIOBJECTEVENTLISTENER_IID)
  NS_IMETHOD OnEvent(nsISupports* subject) = 0;

protected:
  ~hyIObjectEventListener() = default;
};
