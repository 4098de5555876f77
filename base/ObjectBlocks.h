// Memory for the many component objects that one build of a set makes, carved in order from a
// few large blocks instead of one heap allocation each: making one is a pointer bump, and
// letting a whole set go frees blocks, not objects one by one.
//
// Each piece starts with the address of its block (or null for a piece from the heap). A
// block counts the pieces still in use and goes with the last of them, whichever thread lets
// it go and however long after the set, so an object the host still holds keeps its block.
// Only while an ObjectBlocks::Scope lives on a thread do its allocations come from blocks;
// everywhere else a piece is one heap allocation, so an object made anywhere may be let go
// anywhere. Pieces are aligned for objects of at most kAlignment.
//
// The texts those objects keep (ids, names, child ids, list values) are copied into large text
// chunks of the same ObjectBlocks (Keep). Every block holds a count on that store, as does the
// ObjectBlocks while it lives, so the chunks go with the last block: an object that outlives its
// set keeps its texts as it keeps its block.
#pragma once

#include "base/KeptText.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane {

class ObjectBlocks {
public:
  static constexpr std::size_t kAlignment = 8;

  // Blocks of about expectedBytes (the room the objects of one build are expected to take),
  // within 4 KiB and 256 KiB each.
  explicit ObjectBlocks(std::size_t expectedBytes);
  // Lets go of the block being carved; it goes with its last piece.
  ~ObjectBlocks();
  ObjectBlocks(const ObjectBlocks&) = delete;
  ObjectBlocks& operator=(const ObjectBlocks&) = delete;

  // While it lives, Allocate on the calling thread carves from blocks.
  class Scope {
  public:
    explicit Scope(ObjectBlocks& blocks);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    ObjectBlocks* previous_;
  };

  // A piece of size bytes: from the blocks of the calling thread's scope, else from the heap.
  // Throws std::bad_alloc as operator new does.
  static void* Allocate(std::size_t size);
  // Lets a piece of Allocate go.
  static void Free(void* piece) noexcept;
  // The text for an object of the calling thread's scope: a view of a copy in that scope's
  // text store, which lives as long as any of its blocks; outside a scope an owned heap copy.
  // Only objects carved from the scope's blocks may keep such a view. Throws std::bad_alloc,
  // changing nothing.
  static KeptText Keep(std::string_view text);
  // Keep of each text, in order.
  static std::vector<KeptText> KeepAll(const std::vector<std::string>& texts);

  // The blocks and the text chunks still in use, in this module: for the tests.
  static long LiveBlocks();
  static long LiveTextChunks();

private:
  struct Block;
  struct TextStore;
  void* Carve(std::size_t size);
  void LetGoOfBlock() noexcept;
  KeptText Store(std::string_view text);

  std::size_t blockBytes_;
  TextStore* store_;
  char* textNext_ = nullptr;  // room left in the store's newest chunk
  char* textEnd_ = nullptr;
  Block* block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t carved_ = 0;  // pieces carved from block_
};

}  // namespace Orvane
