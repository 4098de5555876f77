// A property set: the tree of one debug target.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIProperties.h"
#include "hyIObjectEvent.h"

#define HYIVARELLE_IID_STR "34d9645c-9a83-5902-8932-0635d0c22269"
#define HYIVARELLE_IID \
  { 0x34d9645c, 0x9a83, 0x5902, { 0x89, 0x32, 0x06, 0x35, 0xd0, 0xc2, 0x22, 0x69 } }

class hyIVarelle : public nsISupports {
public:
  HY_DECLARE_IID(HYIVARELLE_IID)
  NS_IMETHOD GetName(char** name) = 0;
  NS_IMETHOD GetTarget(char** target) = 0;
  NS_IMETHOD GetNodes(hyIProperties** nodes) = 0;
  NS_IMETHOD GetProperty(const char* id, hyIProperty** property) = 0;
  NS_IMETHOD SaveValues(char** text) = 0;
  NS_IMETHOD SavePropertyValues(const char* id, char** text) = 0;
  NS_IMETHOD LoadValues(const char* text) = 0;
  NS_IMETHOD LoadDefaultValues(const char* text) = 0;
  NS_IMETHOD RestoreDefaults() = 0;
  NS_IMETHOD GetPropertyChangedEvent(hyIObjectEvent** event) = 0;

protected:
  ~hyIVarelle() = default;
};
