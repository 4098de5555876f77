// The library's manager singleton, reached through NSCreateInstanceByContractID.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIVarelle.h"
#include "hyOptionsMap.h"

#define HYIVARELLEMANAGER_IID_STR "efa900a7-a4a6-5d12-a1b9-cfa39dc48e83"
#define HYIVARELLEMANAGER_IID \
  { 0xefa900a7, 0xa4a6, 0x5d12, { 0xa1, 0xb9, 0xcf, 0xa3, 0x9d, 0xc4, 0x8e, 0x83 } }

class hyIVarelleManager : public nsISupports {
public:
  HY_DECLARE_IID(HYIVARELLEMANAGER_IID)
  NS_IMETHOD CreateGenericPropertySet(hyIVarelle** result) = 0;
  NS_IMETHOD CreatePropertySet(const char* isa, hyIVarelle** result) = 0;
  NS_IMETHOD GetPropertySet(const char* name, const char* isa, hyIVarelle** result) = 0;
  NS_IMETHOD GetPropertySetWithOptions(const char* name, const char* isa, PRUint32 ignored, PRUint32 count, const char** optionNames, const char** optionValues, hyIVarelle** result) = 0;
  NS_IMETHOD GetPropertySetFromDatabase(const char* name, const char* isa, const char* databaseFile, const hyOptionsMap& options, hyIVarelle** result) = 0;
  NS_IMETHOD RemovePropertySet(const char* name) = 0;
  NS_IMETHOD GetDatabaseFileName(char** fileName) = 0;
  NS_IMETHOD SetDatabaseFileName(const char* fileName) = 0;

protected:
  ~hyIVarelleManager() = default;
};
