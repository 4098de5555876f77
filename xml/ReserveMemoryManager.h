// The XML parser's memory manager. The parser library cannot survive an allocation failure in
// many of its paths (its clean-up after one crashes or leaks), so it never sees one: a request
// the heap refuses is served from a fixed reserve instead, and the loader, seeing the reserve
// used, ends its parse and fails with std::bad_alloc once the parser has cleaned up normally.
#pragma once

#include <xercesc/framework/MemoryManager.hpp>

#include <cstdint>

namespace Orvane {

class ReserveMemoryManager final : public xercesc::MemoryManager {
public:
  // The one instance, made on first use; the parser is initialised with it, so it is
  // destroyed only after the parser's termination.
  static ReserveMemoryManager& Instance();
  // How many requests the reserve has served on the calling thread since it started. A parse
  // compares the count before and after on its own thread, so only its own uses fail it.
  static std::uint64_t ReserveUses();
  // How many blocks from the reserve are still in use; the reserve is whole again at 0.
  static std::size_t ReserveBlocksLive();

  xercesc::MemoryManager* getExceptionMemoryManager() override { return this; }
  void* allocate(XMLSize_t size) override;
  void deallocate(void* block) override;

private:
  ReserveMemoryManager() = default;
};

}  // namespace Orvane
