// A text with a list of choices (type 3).
// Calling convention: every method is NS_IMETHOD, __stdcall on 32-bit Windows (the callee pops
// its arguments and `this`); its slots follow the base interface's in declaration order
// (xpcom/nscore.h).
#pragma once

#include "hyIStringProperty.h"

#define HYICHOICELISTPROPERTY_IID_STR "edf28e9a-5f2d-501d-b2e7-905e00f0f04a"
#define HYICHOICELISTPROPERTY_IID \
  { 0xedf28e9a, 0x5f2d, 0x501d, { 0xb2, 0xe7, 0x90, 0x5e, 0x00, 0xf0, 0xf0, 0x4a } }

class hyIChoiceListProperty : public hyIStringProperty {
public:
  HY_DECLARE_IID(HYICHOICELISTPROPERTY_IID)
  NS_IMETHOD GetValueCount(PRInt32* count) = 0;
  NS_IMETHOD GetValueAt(PRInt32 index, char** value) = 0;

protected:
  ~hyIChoiceListProperty() = default;
};
