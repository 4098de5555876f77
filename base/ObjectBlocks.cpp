#include "base/ObjectBlocks.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Orvane {

namespace {

// The blocks and text chunks in use, for the tests.
std::atomic<long> liveBlocks{0};
std::atomic<long> liveTextChunks{0};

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

// The text chunks of one ObjectBlocks, counted by its blocks and by the ObjectBlocks itself.
struct ObjectBlocks::TextStore {
  struct Chunk {
    Chunk* next;
  };
  std::atomic<std::size_t> uses{1};
  Chunk* chunks = nullptr;

  void Release() noexcept {
    if (uses.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    for (Chunk* chunk = chunks; chunk != nullptr;) {
      Chunk* next = chunk->next;
      ::operator delete(chunk);
      --liveTextChunks;
      chunk = next;
    }
    delete this;
  }
};

struct ObjectBlocks::Block {
  std::atomic<std::size_t> uses{kCarving};
  TextStore* store;  // one count of it, let go with the block

  explicit Block(TextStore* store) : store(store) {
    store->uses.fetch_add(1, std::memory_order_relaxed);
  }
  // Frees the block whose last use has gone, then lets go of its count on the store.
  static void Free(Block* block) noexcept {
    TextStore* store = block->store;
    block->~Block();
    ::operator delete(block);
    --liveBlocks;
    store->Release();
  }
};
static_assert(sizeof(void*) <= kHeader, "a piece's header holds its block");

ObjectBlocks::ObjectBlocks(std::size_t expectedBytes)
    : blockBytes_(RoundUp(std::clamp(expectedBytes, kFewestBlockBytes, kMostBlockBytes))),
      store_(new TextStore) {}

ObjectBlocks::~ObjectBlocks() {
  LetGoOfBlock();
  store_->Release();
}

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
    Block* block = new (memory) Block(store_);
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
    Block::Free(block);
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
  if (block->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) Block::Free(block);
}

KeptText ObjectBlocks::Keep(std::string_view text) {
  if (text.empty()) return KeptText();
  if (active == nullptr) return KeptText::Copy(text);
  return active->Store(text);
}

std::vector<KeptText> ObjectBlocks::KeepAll(const std::vector<std::string>& texts) {
  std::vector<KeptText> kept;
  kept.reserve(texts.size());
  for (const std::string& text : texts) kept.push_back(Keep(text));
  return kept;
}

KeptText ObjectBlocks::Store(std::string_view text) {
  using Chunk = TextStore::Chunk;
  const std::size_t size = text.size();
  char* at = nullptr;
  if (static_cast<std::size_t>(textEnd_ - textNext_) >= size) {
    at = textNext_;
    textNext_ += size;
  } else {
    // A text longer than a quarter of a chunk gets a chunk of its own, so that the room left
    // in the current one is not given up for it. Allocated before anything changes.
    const bool alone = size > blockBytes_ / 4;
    const std::size_t bytes = sizeof(Chunk) + (alone ? size : blockBytes_);
    Chunk* chunk = static_cast<Chunk*>(::operator new(bytes));
    chunk->next = store_->chunks;
    store_->chunks = chunk;
    ++liveTextChunks;
    at = reinterpret_cast<char*>(chunk + 1);
    if (!alone) {
      textNext_ = at + size;
      textEnd_ = at + blockBytes_;
    }
  }
  std::memcpy(at, text.data(), size);
  return KeptText::Viewing(at, size);
}

long ObjectBlocks::LiveBlocks() { return liveBlocks.load(); }

long ObjectBlocks::LiveTextChunks() { return liveTextChunks.load(); }

}  // namespace Orvane
