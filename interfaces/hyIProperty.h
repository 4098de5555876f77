// The twelve methods that every property answers. Strings come back in fresh blocks that the
// caller frees with QM_HY_NS_Free; booleans are 32-bit integers.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"

#define HYIPROPERTY_IID_STR "94b2e5ad-d568-5217-aeeb-8f107ccc26de"
#define HYIPROPERTY_IID \
  { 0x94b2e5ad, 0xd568, 0x5217, { 0xae, 0xeb, 0x8f, 0x10, 0x7c, 0xcc, 0x26, 0xde } }

class hyIProperty : public nsISupports {
public:
  HY_DECLARE_IID(HYIPROPERTY_IID)
  NS_IMETHOD GetId(char** id) = 0;
  NS_IMETHOD GetName(char** name) = 0;
  NS_IMETHOD SetName(const char* name) = 0;
  NS_IMETHOD GetDisabled(PRBool* disabled) = 0;
  NS_IMETHOD SetDisabled(PRBool disabled) = 0;
  NS_IMETHOD GetReadOnly(PRBool* readOnly) = 0;
  NS_IMETHOD GetVisible(PRBool* visible) = 0;
  NS_IMETHOD SetVisible(PRBool visible) = 0;
  NS_IMETHOD GetNoDefault(PRBool* noDefault) = 0;
  NS_IMETHOD GetExplicitlySet(PRBool* explicitlySet) = 0;
  NS_IMETHOD GetParent(hyIProperty** parent) = 0;
  NS_IMETHOD GetType(PRInt32* type) = 0;

protected:
  ~hyIProperty() = default;
};
