// The twelve methods that every property answers. Strings come back in fresh blocks that the
// caller frees with QM_HY_NS_Free; booleans are 32-bit integers.
#pragma once

#include "xpcom/nsISupports.h"

#define HYIPROPERTY_IID_STR "94b2e5ad-d568-5217-aeeb-8f107ccc26de"
#define HYIPROPERTY_IID \
  { 0x94b2e5ad, 0xd568, 0x5217, { 0xae, 0xeb, 0x8f, 0x10, 0x7c, 0xcc, 0x26, 0xde } }

class hyIProperty : public nsISupports {
public:
  HY_DECLARE_IID(HYIPROPERTY_IID)
  virtual nsresult GetId(char** id) = 0;
  virtual nsresult GetName(char** name) = 0;
  virtual nsresult SetName(const char* name) = 0;
  virtual nsresult GetDisabled(PRBool* disabled) = 0;
  virtual nsresult SetDisabled(PRBool disabled) = 0;
  virtual nsresult GetReadOnly(PRBool* readOnly) = 0;
  virtual nsresult GetVisible(PRBool* visible) = 0;
  virtual nsresult SetVisible(PRBool visible) = 0;
  virtual nsresult GetNoDefault(PRBool* noDefault) = 0;
  virtual nsresult GetExplicitlySet(PRBool* explicitlySet) = 0;
  virtual nsresult GetParent(hyIProperty** parent) = 0;
  virtual nsresult GetType(PRInt32* type) = 0;

protected:
  ~hyIProperty() = default;
};
