// Strings handed to the host: fresh blocks from QM_HY_NS_Alloc that the host frees.
#pragma once

#include "xpcom/Memory.h"

#include <cstring>
#include <string>

namespace Orvane {

// A copy of text in a block of length + 1 bytes; null when the allocation fails.
inline char* CopyToHost(const std::string& text) {
  auto* block = static_cast<char*>(QM_HY_NS_Alloc(text.size() + 1));
  if (block != nullptr) std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

}  // namespace Orvane
