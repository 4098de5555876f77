// Weak references: a non-owning handle that yields a strong reference while the object lives.
#pragma once

#include "xpcom/nsISupports.h"

#define NSIWEAKREFERENCE_IID_STR "32d1a3e0-6f5b-4c1e-9a2a-0b8f4d7c3e11"
#define NSIWEAKREFERENCE_IID \
  { 0x32d1a3e0, 0x6f5b, 0x4c1e, { 0x9a, 0x2a, 0x0b, 0x8f, 0x4d, 0x7c, 0x3e, 0x11 } }

#define NSISUPPORTSWEAKREFERENCE_IID_STR "7b6c4e21-93a4-4f0d-8e55-2c1d9b0a6f37"
#define NSISUPPORTSWEAKREFERENCE_IID \
  { 0x7b6c4e21, 0x93a4, 0x4f0d, { 0x8e, 0x55, 0x2c, 0x1d, 0x9b, 0x0a, 0x6f, 0x37 } }

class nsIWeakReference : public nsISupports {
public:
  HY_DECLARE_IID(NSIWEAKREFERENCE_IID)
  // A new strong reference to the referent's view iid, or a failure once the referent is gone.
  NS_IMETHOD QueryReferent(const nsID& iid, void** result) = 0;

protected:
  ~nsIWeakReference() = default;
};

class nsISupportsWeakReference : public nsISupports {
public:
  HY_DECLARE_IID(NSISUPPORTSWEAKREFERENCE_IID)
  NS_IMETHOD GetWeakReference(nsIWeakReference** result) = 0;

protected:
  ~nsISupportsWeakReference() = default;
};
