/*
 * Marks symbols as exported when KERNOVA_BUILD is defined, imported otherwise.
 */
#pragma once

#include "xpcom/nscore.h"

#ifdef KERNOVA_BUILD
#  define KERNOVA_API QM_EXPORT
#else
#  define KERNOVA_API QM_IMPORT
#endif
