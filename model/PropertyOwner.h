// What a property needs of the property set that owns it. The set implements this; the model
// knows nothing else about it. A property holds its owner without a reference and is detached
// (owner set to null) when the set is destroyed.
#pragma once

#include "base/RefPtr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Orvane {

class Property;

// The counts that the properties of one owner share: every change of state that rule
// evaluation reads (equal counts before and after mean nothing changed), the creation order,
// and the growth of the tree (a kept sum of the value properties beneath a container holds
// while it is equal). Each owner has its own, so that two sets on two threads share none.
class TreeCounts {
public:
  std::uint64_t Changes() const { return changes.load(std::memory_order_relaxed); }
  void NoteChange() { changes.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t NextSerial() { return serials.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t Version() const { return version.load(std::memory_order_relaxed); }
  void Grow() { version.fetch_add(1, std::memory_order_relaxed); }

private:
  std::atomic<std::uint64_t> changes{0};
  std::atomic<std::uint64_t> serials{0};
  std::atomic<std::uint64_t> version{0};
};

class PropertyOwner {
public:
  // The property with that id with one added reference, or empty when none has it.
  virtual RefPtr<Property> GetProperty(std::string_view id) = 0;
  // Change notifications; they raise the host's events.
  virtual void OnPropertyChanged(Property* property) = 0;
  virtual void OnPropertyValueChanged(std::string_view id) = 0;
  virtual void OnDisableStatusChanged(std::string_view id) = 0;
  // Re-evaluates the enable/disable rules whose source is that property.
  virtual void EvaluateRules(std::string_view sourceId, const std::string& valueText,
                             bool notify) = 0;

  // A counted owner adds a reference only while its count is above zero: an owner whose last
  // reference is gone is being destroyed and must not be revived by a property still in use
  // on another thread. Owners that are not counted keep the default.
  virtual bool TryAddOwnerRef() { return true; }
  virtual void ReleaseOwnerRef() {}

  // Whether other threads may reach this owner's properties. From then on their state is
  // changed only under the component lock (base/LockCheck.h); before, the thread building the
  // owner is the only one that sees them and changes them without it.
  virtual bool Published() const { return true; }

  // The counts of this owner's properties.
  TreeCounts& Counts() { return counts; }
  const TreeCounts& Counts() const { return counts; }

protected:
  ~PropertyOwner() = default;

private:
  TreeCounts counts;
};

// The owner as a property may use it: held for the scope, or empty when there is none or it is
// going away.
class OwnerHold {
public:
  explicit OwnerHold(PropertyOwner* owner) noexcept
      : owner_(owner != nullptr && owner->TryAddOwnerRef() ? owner : nullptr) {}
  ~OwnerHold() {
    if (owner_ != nullptr) owner_->ReleaseOwnerRef();
  }
  OwnerHold(OwnerHold&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
  OwnerHold(const OwnerHold&) = delete;
  OwnerHold& operator=(const OwnerHold&) = delete;
  OwnerHold& operator=(OwnerHold&&) = delete;

  PropertyOwner* operator->() const noexcept { return owner_; }
  PropertyOwner* get() const noexcept { return owner_; }
  explicit operator bool() const noexcept { return owner_ != nullptr; }

private:
  PropertyOwner* owner_;
};

}  // namespace Orvane
