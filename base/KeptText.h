// A text an object keeps: either a view into the text store of the build that made the object
// (ObjectBlocks::Keep), which lives as long as any block of that build, or the object's own
// heap copy when it was made outside a build. It frees only what it owns; a copy of an owned
// text owns a copy of the bytes, a copy of a view views the same bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane {

class KeptText {
public:
  KeptText() noexcept = default;
  // An owned heap copy of text (none for an empty text). Throws std::bad_alloc.
  static KeptText Copy(std::string_view text) {
    KeptText kept;
    if (!text.empty()) {
      char* bytes = new char[text.size()];
      std::memcpy(bytes, text.data(), text.size());
      kept.data_ = bytes;
      kept.sizeAndOwned_ = text.size() | kOwned;
    }
    return kept;
  }

  KeptText(const KeptText& other) : KeptText(other.Owned() ? Copy(other.View()) : other.Share()) {}
  KeptText(KeptText&& other) noexcept : data_(other.data_), sizeAndOwned_(other.sizeAndOwned_) {
    other.data_ = nullptr;
    other.sizeAndOwned_ = 0;
  }
  KeptText& operator=(KeptText other) noexcept {
    std::swap(data_, other.data_);
    std::swap(sizeAndOwned_, other.sizeAndOwned_);
    return *this;
  }
  ~KeptText() {
    if (Owned()) delete[] data_;
  }

  std::string_view View() const noexcept { return {data_, sizeAndOwned_ & ~kOwned}; }
  operator std::string_view() const noexcept { return View(); }
  std::size_t size() const noexcept { return sizeAndOwned_ & ~kOwned; }
  bool empty() const noexcept { return size() == 0; }
  // Whether the bytes are this text's own heap copy rather than a view into a store.
  bool Owned() const noexcept { return (sizeAndOwned_ & kOwned) != 0; }

private:
  friend class ObjectBlocks;
  static constexpr std::size_t kOwned = ~(~std::size_t(0) >> 1);

  // A view of bytes that outlive it (a build's text store).
  static KeptText Viewing(const char* data, std::size_t size) noexcept {
    KeptText kept;
    kept.data_ = data;
    kept.sizeAndOwned_ = size;
    return kept;
  }
  KeptText Share() const noexcept { return Viewing(data_, sizeAndOwned_); }

  const char* data_ = nullptr;
  std::size_t sizeAndOwned_ = 0;  // the length, and kOwned for an own copy
};

// Texts handed to an object whole, each already kept (ObjectBlocks::Keep). A type of its own,
// so that a constructor taking it never competes with one taking a braced list of strings.
struct KeptList {
  explicit KeptList(std::vector<KeptText> texts) : texts(std::move(texts)) {}
  std::vector<KeptText> texts;
};

inline bool operator==(const KeptText& a, std::string_view b) { return a.View() == b; }
inline bool operator!=(const KeptText& a, std::string_view b) { return a.View() != b; }

}  // namespace Orvane
