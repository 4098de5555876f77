// Strings handed to the host: fresh blocks from QM_HY_NS_Alloc that the host frees.
#pragma once

#include "xpcom/Memory.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Orvane {

// A copy of text in a block of length + 1 bytes; null when the allocation fails.
inline char* CopyToHost(std::string_view text) {
  auto* block = static_cast<char*>(QM_HY_NS_Alloc(text.size() + 1));
  if (block == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

}  // namespace Orvane
