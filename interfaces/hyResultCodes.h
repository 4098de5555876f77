// The library's own result code, beside XPCOM's NS_OK and NS_ERROR_* codes.
#pragma once

#include "xpcom/nscore.h"

// A writer refused: the component was marked invalid (about to be destroyed).
#define HY_ERROR_COMPONENT_INVALID (static_cast<nsresult>(0x80780001u))
