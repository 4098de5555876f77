// A map from texts to small values that keeps no copy of its keys: each key is a view into a
// text that the caller keeps alive, unchanged and in place, for as long as the index lives
// (the id of a property the same owner holds, say). Open addressing with linear probing in
// one array, so that a lookup costs one hash and, most often, one comparison, and an entry
// costs no allocation of its own. The array may have any size (a hash is mapped onto it by a
// multiplication), so that a reserved index is three quarters full rather than up to twice
// as large as that. Entries are only added, never removed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane {

template <class Value, class Hash = std::hash<std::string_view>>
class ViewIndex {
public:
  // The value under key, or null.
  const Value* Find(std::string_view key) const {
    if (slots_.empty() || key.size() > kMostKeyBytes) return nullptr;
    const std::uint32_t hash = HashOf(key);
    for (std::size_t at = Home(hash, slots_.size());; at = Next(at)) {
      const Slot& slot = slots_[at];
      if (slot.key == nullptr) return nullptr;
      if (Matches(slot, key, hash)) return &slot.value;
    }
  }

  // Adds key with value unless key is there already; tells whether it added. The key's
  // text must outlive the index. A key longer than kMostKeyBytes is not added.
  bool TryAdd(std::string_view key, Value value) {
    if (key.size() > kMostKeyBytes) return false;
    if ((size_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint32_t hash = HashOf(key);
    for (std::size_t at = Home(hash, slots_.size());; at = Next(at)) {
      Slot& slot = slots_[at];
      if (slot.key == nullptr) {
        slot.key = key.data() != nullptr ? key.data() : "";
        slot.length = static_cast<std::uint32_t>(key.size());
        slot.hash = hash;
        slot.value = std::move(value);
        ++size_;
        return true;
      }
      if (Matches(slot, key, hash)) return false;
    }
  }

  // Makes room for that many more entries without a rehash on the way.
  void Reserve(std::size_t more) {
    const std::size_t wanted = std::max<std::size_t>(16, (size_ + more) * 4 / 3 + 1);
    if (wanted > slots_.size()) Rehash(wanted);
  }

  std::size_t Size() const { return size_; }

  // Calls f(key, value) for every entry, in no particular order.
  template <class F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (slot.key != nullptr) f(std::string_view(slot.key, slot.length), slot.value);
    }
  }

  // Keys are bounded by the 32-bit length each slot keeps.
  static constexpr std::size_t kMostKeyBytes = 0xFFFFFFFFu;

private:
  struct Slot {
    const char* key = nullptr;  // null: a free slot
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    Value value{};
  };

  // The low 32 bits of the hash are kept and compared; their high bits place the key.
  static std::uint32_t HashOf(std::string_view key) {
    return static_cast<std::uint32_t>(Hash()(key));
  }
  static std::size_t Home(std::uint32_t hash, std::size_t capacity) {
    return static_cast<std::size_t>((std::uint64_t{hash} * capacity) >> 32);
  }
  std::size_t Next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }

  static bool Matches(const Slot& slot, std::string_view key, std::uint32_t hash) {
    return slot.hash == hash && slot.length == key.size() &&
           (key.empty() || std::memcmp(slot.key, key.data(), key.size()) == 0);
  }

  // Moves every entry into a new array of capacity slots; the old one stays as it was when
  // the allocation fails.
  void Rehash(std::size_t capacity) {
    std::vector<Slot> grown(capacity);
    for (Slot& slot : slots_) {
      if (slot.key == nullptr) continue;
      std::size_t at = Home(slot.hash, capacity);
      while (grown[at].key != nullptr) at = at + 1 == capacity ? 0 : at + 1;
      grown[at] = std::move(slot);
    }
    slots_.swap(grown);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace Orvane
