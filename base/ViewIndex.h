// Maps from texts to small values that keep no copy of their keys: each key is a view into a
// text that the caller keeps alive, unchanged and in place, for as long as the index lives
// (the id of a property the same owner holds, say). Open addressing with linear probing in
// one array, so that a lookup costs one hash and, most often, one comparison, and an entry
// costs no allocation of its own. The array may have any size (a hash is mapped onto it by a
// multiplication), so that a reserved index is three quarters full rather than up to twice
// as large as that. Entries are only added, never removed. Hash is the hash of a key (a
// parameter so that the tests can make every key collide).
//
// SlotIndex holds slots of the caller's type, which find their own key (from the object they
// point to, say), so that a slot holds no more than that: a Slot default-constructs free and
// has a member `std::uint32_t hash`, `bool Free() const` and `std::string_view Key() const`.
// ViewIndex is the plain form, whose slots hold the key's view beside the value.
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

template <class Slot, class Hash = std::hash<std::string_view>>
class SlotIndex {
public:
  // The slot of key, or null.
  const Slot* Find(std::string_view key) const {
    if (slots_.empty() || key.size() > kMostKeyBytes) return nullptr;
    const std::uint32_t hash = HashOf(key);
    for (std::size_t at = Home(hash, slots_.size());; at = Next(at)) {
      const Slot& slot = slots_[at];
      if (slot.Free()) return nullptr;
      if (Matches(slot, key, hash)) return &slot;
    }
  }

  // Adds the slot, whose key is key, unless key is there already; tells whether it added. A
  // key longer than kMostKeyBytes is not added.
  bool TryAdd(std::string_view key, Slot added) {
    if (key.size() > kMostKeyBytes) return false;
    if ((size_ + 1) * 4 > slots_.size() * 3) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint32_t hash = HashOf(key);
    for (std::size_t at = Home(hash, slots_.size());; at = Next(at)) {
      Slot& slot = slots_[at];
      if (slot.Free()) {
        slot = std::move(added);
        slot.hash = hash;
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

  // Asks the processor to fetch the slot where a look-up or addition of key begins, so that a
  // caller who knows its next keys ahead of time does not wait for memory at each of them.
  void Prefetch(std::string_view key) const {
    if (slots_.empty() || key.size() > kMostKeyBytes) return;
    __builtin_prefetch(&slots_[Home(HashOf(key), slots_.size())], 1);
  }

  // Calls f(slot) for every entry, in no particular order.
  template <class F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (!slot.Free()) f(slot);
    }
  }

  // Keys are bounded by the 32-bit lengths the plain slots keep.
  static constexpr std::size_t kMostKeyBytes = 0xFFFFFFFFu;

private:
  // The low 32 bits of the hash are kept and compared; their high bits place the key.
  static std::uint32_t HashOf(std::string_view key) {
    return static_cast<std::uint32_t>(Hash()(key));
  }
  static std::size_t Home(std::uint32_t hash, std::size_t capacity) {
    return static_cast<std::size_t>((std::uint64_t{hash} * capacity) >> 32);
  }
  std::size_t Next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }

  static bool Matches(const Slot& slot, std::string_view key, std::uint32_t hash) {
    if (slot.hash != hash) return false;
    const std::string_view own = slot.Key();
    return own.size() == key.size() &&
           (key.empty() || std::memcmp(own.data(), key.data(), key.size()) == 0);
  }

  // Moves every entry into a new array of capacity slots; the old one stays as it was when
  // the allocation fails.
  void Rehash(std::size_t capacity) {
    std::vector<Slot> grown(capacity);
    for (Slot& slot : slots_) {
      if (slot.Free()) continue;
      std::size_t at = Home(slot.hash, capacity);
      while (!grown[at].Free()) at = at + 1 == capacity ? 0 : at + 1;
      grown[at] = std::move(slot);
    }
    slots_.swap(grown);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// The plain form: a slot holds the key's view (its text must outlive the index) and a value.
template <class Value, class Hash = std::hash<std::string_view>>
class ViewIndex {
public:
  // The value under key, or null.
  const Value* Find(std::string_view key) const {
    const Slot* slot = index_.Find(key);
    return slot != nullptr ? &slot->value : nullptr;
  }

  // Adds key with value unless key is there already; tells whether it added.
  bool TryAdd(std::string_view key, Value value) {
    if (key.size() > kMostKeyBytes) return false;
    Slot slot;
    slot.key = key.data() != nullptr ? key.data() : "";
    slot.length = static_cast<std::uint32_t>(key.size());
    slot.value = std::move(value);
    return index_.TryAdd(key, std::move(slot));
  }

  void Reserve(std::size_t more) { index_.Reserve(more); }
  std::size_t Size() const { return index_.Size(); }
  void Prefetch(std::string_view key) const { index_.Prefetch(key); }

  // Calls f(key, value) for every entry, in no particular order.
  template <class F>
  void ForEach(F&& f) const {
    index_.ForEach([&](const Slot& slot) { f(slot.Key(), slot.value); });
  }

  static constexpr std::size_t kMostKeyBytes = 0xFFFFFFFFu;

private:
  struct Slot {
    const char* key = nullptr;  // null: a free slot
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    Value value{};

    bool Free() const { return key == nullptr; }
    std::string_view Key() const { return std::string_view(key, length); }
  };

  SlotIndex<Slot, Hash> index_;
};

}  // namespace Orvane
