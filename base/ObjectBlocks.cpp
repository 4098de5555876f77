#include "base/ObjectBlocks.h"

#include <algorithm>
#include <new>

namespace Orvane {

namespace {

// The blocks in use, for the tests.
std::atomic<long> liveBlocks{0};

thread_local ObjectBlocks* active = nullptr;

constexpr std::size_t kHeader = ObjectBlocks::kAlignment;
constexpr std::size_t kMostBlockBytes = 256u << 10;
constexpr std::size_t kFewestBlockBytes = 4u << 10;
// A block's count starts this high while it is being carved, so that pieces let go meanwhile
// never bring it to zero; the carver takes it back down to the pieces carved when it lets go.
constexpr std::size_t kCarving = ~std::size_t(0) / 2;

std::size_t RoundUp(std::size_t size) {
  return (size + ObjectBlocks::kAlignment - 1) / ObjectBlocks::kAlignment *
         ObjectBlocks::kAlignment;
}

}  // namespace

struct ObjectBlocks::Block {
  std::atomic<std::size_t> uses{kCarving};
};
static_assert(sizeof(void*) <= kHeader, "a piece's header holds its block");

ObjectBlocks::ObjectBlocks(std::size_t expectedBytes)
    : blockBytes_(RoundUp(std::clamp(expectedBytes, kFewestBlockBytes, kMostBlockBytes))) {}

ObjectBlocks::~ObjectBlocks() { LetGoOfBlock(); }

ObjectBlocks::Scope::Scope(ObjectBlocks& blocks) : previous_(active) { active = &blocks; }

ObjectBlocks::Scope::~Scope() { active = previous_; }

void* ObjectBlocks::Allocate(std::size_t size) {
  if (active != nullptr) return active->Carve(size);
  char* base = static_cast<char*>(::operator new(kHeader + size));
  *reinterpret_cast<Block**>(base) = nullptr;
  return base + kHeader;
}

void* ObjectBlocks::Carve(std::size_t size) {
  const std::size_t piece = kHeader + RoundUp(size);
  if (block_ == nullptr || static_cast<std::size_t>(end_ - next_) < piece) {
    const std::size_t bytes = std::max(blockBytes_, RoundUp(sizeof(Block)) + piece);
    // Allocated before the old block is let go: a failure changes nothing.
    void* memory = ::operator new(bytes);
    Block* block = new (memory) Block;
    ++liveBlocks;
    LetGoOfBlock();
    block_ = block;
    next_ = static_cast<char*>(memory) + RoundUp(sizeof(Block));
    end_ = static_cast<char*>(memory) + bytes;
  }
  char* base = next_;
  next_ += piece;
  ++carved_;
  *reinterpret_cast<Block**>(base) = block_;
  return base + kHeader;
}

void ObjectBlocks::LetGoOfBlock() noexcept {
  if (block_ == nullptr) return;
  Block* block = block_;
  const std::size_t carved = carved_;
  block_ = nullptr;
  next_ = end_ = nullptr;
  carved_ = 0;
  // The count becomes the pieces carved and still in use.
  if (block->uses.fetch_sub(kCarving - carved, std::memory_order_acq_rel) == kCarving - carved) {
    block->~Block();
    ::operator delete(block);
    --liveBlocks;
  }
}

void ObjectBlocks::Free(void* piece) noexcept {
  if (piece == nullptr) return;
  char* base = static_cast<char*>(piece) - kHeader;
  Block* block = *reinterpret_cast<Block**>(base);
  if (block == nullptr) {
    ::operator delete(base);
    return;
  }
  if (block->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(block);
    --liveBlocks;
  }
}

long ObjectBlocks::LiveBlocks() { return liveBlocks.load(); }

}  // namespace Orvane
