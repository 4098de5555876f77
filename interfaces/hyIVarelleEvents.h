// The property set's two string events.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIStringEvent.h"

#define HYIVARELLEEVENTS_IID_STR "ed7ab876-9e85-5b53-a60b-279ef14368d0"
#define HYIVARELLEEVENTS_IID \
  { 0xed7ab876, 0x9e85, 0x5b53, { 0xa6, 0x0b, 0x27, 0x9e, 0xf1, 0x43, 0x68, 0xd0 } }

class hyIVarelleEvents : public nsISupports {
public:
  HY_DECLARE_IID(HYIVARELLEEVENTS_IID)
  NS_IMETHOD GetDisableStatusChangedEvent(hyIStringEvent** event) = 0;
  NS_IMETHOD GetPropertyValueChangedEvent(hyIStringEvent** event) = 0;

protected:
  ~hyIVarelleEvents() = default;
};
