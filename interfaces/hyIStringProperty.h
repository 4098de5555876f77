// A text setting (type 4); the list interfaces extend it.
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIProperty.h"

#define HYISTRINGPROPERTY_IID_STR "835ddcda-b095-5866-a49c-a7113244a4e5"
#define HYISTRINGPROPERTY_IID \
  { 0x835ddcda, 0xb095, 0x5866, { 0xa4, 0x9c, 0xa7, 0x11, 0x32, 0x44, 0xa4, 0xe5 } }

class hyIStringProperty : public hyIProperty {
public:
  HY_DECLARE_IID(HYISTRINGPROPERTY_IID)
  NS_IMETHOD GetValue(char** value) = 0;
  NS_IMETHOD SetValue(const char* value) = 0;

protected:
  ~hyIStringProperty() = default;
};
