// An event whose argument is a text. Raise takes the block over and frees it with
// QM_HY_NS_Free after the listeners have run.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIStringEventListener.h"

#define HYISTRINGEVENT_IID_STR "62b27d65-5081-5bca-bf93-8fb0bba8602a"
#define HYISTRINGEVENT_IID \
  { 0x62b27d65, 0x5081, 0x5bca, { 0xbf, 0x93, 0x8f, 0xb0, 0xbb, 0xa8, 0x60, 0x2a } }

class hyIStringEvent : public nsISupports {
public:
  HY_DECLARE_IID(HYISTRINGEVENT_IID)
  NS_IMETHOD Raise(char* block) = 0;
  NS_IMETHOD Teardown() = 0;
  NS_IMETHOD Subscribe(hyIStringEventListener* listener) = 0;
  // A raise running on another thread may still reach the listener once after Unsubscribe
  // has returned: the event holds the listener for that call, but what the listener points to
  // must stay valid until its reference is released.
  NS_IMETHOD Unsubscribe(hyIStringEventListener* listener) = 0;

protected:
  ~hyIStringEvent() = default;
};
