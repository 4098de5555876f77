// Memory for strings handed across interfaces: the receiver frees them with QM_HY_NS_Free.
#pragma once

#include "xpcom/nscore.h"

#include <cstddef>

extern "C" {
// A block of size bytes, or null when the allocation fails.
QM_XPCOM_API void* QM_HY_NS_Alloc(std::size_t size);
// Frees a block from QM_HY_NS_Alloc; null is accepted.
QM_XPCOM_API void QM_HY_NS_Free(void* block);

// Test controls: make the next count allocations fail; count of blocks not yet freed; the size
// a live block was asked for (0 for null).
QM_XPCOM_API void QM_HY_NS_FailNextAllocations(int count);
QM_XPCOM_API long QM_HY_NS_OutstandingAllocations();
QM_XPCOM_API std::size_t QM_HY_NS_BlockSize(const void* block);
}
