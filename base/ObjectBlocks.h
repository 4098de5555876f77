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
#pragma once

#include <atomic>
#include <cstddef>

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

  // The blocks still in use, in this module: for the tests.
  static long LiveBlocks();

private:
  struct Block;
  void* Carve(std::size_t size);
  void LetGoOfBlock() noexcept;

  std::size_t blockBytes_;
  Block* block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t carved_ = 0;  // pieces carved from block_
};

}  // namespace Orvane
