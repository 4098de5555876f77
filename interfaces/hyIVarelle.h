// A property set: the tree of one debug target.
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
  virtual nsresult GetName(char** name) = 0;
  virtual nsresult GetTarget(char** target) = 0;
  virtual nsresult GetNodes(hyIProperties** nodes) = 0;
  virtual nsresult GetProperty(const char* id, hyIProperty** property) = 0;
  virtual nsresult SaveValues(char** text) = 0;
  virtual nsresult SavePropertyValues(const char* id, char** text) = 0;
  virtual nsresult LoadValues(const char* text) = 0;
  virtual nsresult LoadDefaultValues(const char* text) = 0;
  virtual nsresult RestoreDefaults() = 0;
  virtual nsresult GetPropertyChangedEvent(hyIObjectEvent** event) = 0;

protected:
  ~hyIVarelle() = default;
};
