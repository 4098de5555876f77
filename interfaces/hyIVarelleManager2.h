// The manager's second view, beyond hyIVarelleManager: property sets built from a database
// file anywhere, not only in the installation's database directory. The manager answers it
// through QueryInterface; a host that knows only hyIVarelleManager sees no difference.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow nsISupports's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "xpcom/nsISupports.h"
#include "hyIVarelle.h"
#include "hyOptionsMap.h"

#define HYIVARELLEMANAGER2_IID_STR "ad49332e-ea41-43cf-847f-33ba3b67d029"
#define HYIVARELLEMANAGER2_IID \
  { 0xad49332e, 0xea41, 0x43cf, { 0x84, 0x7f, 0x33, 0xba, 0x3b, 0x67, 0xd0, 0x29 } }

class hyIVarelleManager2 : public nsISupports {
public:
  HY_DECLARE_IID(HYIVARELLEMANAGER2_IID)
  // As GetPropertySetFromDatabase, but the database is the file at path (absolute, or
  // relative to the working directory) and its folder is the database directory: per-part
  // files, the translator, the serial file and DTDs are read from there, each inside it.
  // The schemas are the installation's. The set is cached under name + "/" + the file's
  // resolved path; the flash-programmer properties are built when the file is named
  // PropertiesDB.xml. A path naming no readable regular file, or a database that fails to
  // build, gives NS_ERROR_FAILURE with a message naming the path on standard error.
  NS_IMETHOD GetPropertySetFromPath(const char* name, const char* isa, const char* path,
                                    const hyOptionsMap& options, hyIVarelle** result) = 0;

protected:
  ~hyIVarelleManager2() = default;
};
