// The root interface of every component.
#pragma once

#include "xpcom/nsID.h"

#define NSISUPPORTS_IID_STR "00000000-0000-0000-c000-000000000046"
#define NSISUPPORTS_IID \
  { 0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } }

class nsISupports {
public:
  HY_DECLARE_IID(NSISUPPORTS_IID)
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) = 0;
  NS_IMETHOD_(nsrefcnt) AddRef() = 0;
  NS_IMETHOD_(nsrefcnt) Release() = 0;

protected:
  // Protected, so code that holds only an interface pointer cannot delete the object and has to
  // give up its reference through Release.
  ~nsISupports() = default;
};
