// An event whose argument is a component. Listeners run in subscription order on the raising
// thread; the event holds a reference to each; Teardown drops them all.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIObjectEventListener.h"

#define HYIOBJECTEVENT_IID_STR "5fb4b04d-7722-5597-9d4e-d47c9336e9a0"
#define HYIOBJECTEVENT_IID \
  { 0x5fb4b04d, 0x7722, 0x5597, { 0x9d, 0x4e, 0xd4, 0x7c, 0x93, 0x36, 0xe9, 0xa0 } }

class hyIObjectEvent : public nsISupports {
public:
  HY_DECLARE_IID(HYIOBJECTEVENT_IID)
  NS_IMETHOD Raise(nsISupports* subject) = 0;
  NS_IMETHOD Teardown() = 0;
  NS_IMETHOD Subscribe(hyIObjectEventListener* listener) = 0;
  // A raise running on another thread may still reach the listener once after Unsubscribe
  // has returned: the event holds the listener for that call, but what the listener points to
  // must stay valid until its reference is released.
  NS_IMETHOD Unsubscribe(hyIObjectEventListener* listener) = 0;

protected:
  ~hyIObjectEvent() = default;
};
