// 128-bit interface identifiers and their registry string form
// ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", braces optional when parsing).
#pragma once

#include "xpcom/nscore.h"

#include <string>

struct QM_XPCOM_API nsID {
  std::uint32_t m0;
  std::uint16_t m1;
  std::uint16_t m2;
  std::uint8_t m3[8];

  bool Equals(const nsID& other) const;
  bool operator==(const nsID& other) const { return Equals(other); }
  bool operator!=(const nsID& other) const { return !Equals(other); }

  // Parses the registry form; returns false (and leaves *this unchanged) on malformed text.
  bool Parse(const char* text);
  // Lower-case registry form without braces.
  std::string ToString() const;
};

typedef nsID nsIID;

// Gives an interface class its identifier: I::GetIID().
#define HY_DECLARE_IID(iidInit)            \
  static const nsID& GetIID() {            \
    static const nsID iid = iidInit;       \
    return iid;                            \
  }
