// The base of every object in a property tree: identity, display name, parent id, the state
// flags and the non-counted pointer to the set that owns the tree. The twelve hyIProperty
// methods are implemented here once; PropertyView makes every further interface view of a
// concrete class answer them through this one implementation.
#pragma once

#include "Kernova/Component.h"
#include "base/Implements.h"
#include "hyIProperty.h"
#include "model/PropertyOwner.h"
#include "base/KeptText.h"
#include "base/LockCheck.h"
#include "base/RefPtr.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane {

// Type codes reported by GetType.
enum PropertyType : PRInt32 {
  kBooleanType = 0,
  kNumericType = 1,
  kStringListType = 2,
  kChoiceListType = 3,
  kStringType = 4,
  kNodeType = 5,
  kGroupType = 6,
  kTextType = 7,
  kButtonType = 8,
};

// Bits of the construction flag word; higher bits are ignored.
enum PropertyFlag : PRUint32 {
  kFlagDisabled = 1,
  kFlagReadOnly = 2,
  kFlagVisible = 4,
  kFlagNoDefault = 8,
};

class ContainerProperty;

// The hyIProperty methods, in the interface's order, as X(method, parameters, arguments): the
// one list from which Property declares them and PropertyView forwards every further view's
// slots to them. A method the interface gains is added here (and implemented in
// Property.cpp); one left out leaves Property and every view abstract, so nothing builds.
// The list declares nothing new: the slots are hyIProperty's, in its header's order.
#define VARELLE_PROPERTY_METHODS(X)                             \
  X(GetId, (char** id), (id))                                   \
  X(GetName, (char** name), (name))                             \
  X(SetName, (const char* name), (name))                        \
  X(GetDisabled, (PRBool* disabled), (disabled))                \
  X(SetDisabled, (PRBool disabled), (disabled))                 \
  X(GetReadOnly, (PRBool* readOnly), (readOnly))                \
  X(GetVisible, (PRBool* visible), (visible))                   \
  X(SetVisible, (PRBool visible), (visible))                    \
  X(GetNoDefault, (PRBool* noDefault), (noDefault))             \
  X(GetExplicitlySet, (PRBool* explicitlySet), (explicitlySet)) \
  X(GetParent, (hyIProperty** parent), (parent))                \
  X(GetType, (PRInt32* type), (type))

class Property : public Implements<Property, hyIProperty> {
public:
  // The texts are kept in the text store of the build whose scope is active
  // (base/ObjectBlocks.h), else copied. parent, when the caller has it at hand, is the owner's
  // object under parentId (the first registered under it); without it the parent is looked up
  // through the owner when first needed.
  Property(std::string_view id, std::string_view name, std::string_view parentId, PRUint32 flags,
           PropertyOwner* owner, Property* parent = nullptr);

  // hyIProperty, implemented in Property.cpp.
#define VARELLE_DECLARE_PROPERTY_METHOD(method, parameters, arguments) \
  NS_IMETHOD method parameters override;
  VARELLE_PROPERTY_METHODS(VARELLE_DECLARE_PROPERTY_METHOD)
#undef VARELLE_DECLARE_PROPERTY_METHOD

  // The objects a build makes come from that build's blocks (base/ObjectBlocks.h), and go
  // with them once the last of a block's objects is let go; elsewhere from the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* object) noexcept;

  virtual PRInt32 TypeCode() const = 0;
  // The rule engine's way to enable or disable the property; notifies the owner when asked.
  // Runs the two steps below: the reset that disabling may bring, with the evaluation of the
  // rules it makes due, then the flag.
  void SetDisabledState(bool disabled, bool notify);
  // First step of a change of the disabled state: a Boolean that resets on disable returns to
  // its default. Returns the value text when the rules of this property are due for
  // evaluation as a result; the caller evaluates them before the second step.
  virtual std::optional<std::string> ResetBeforeDisable(bool /*disabled*/) { return std::nullopt; }
  // Second step: the own flag, reported to the owner when notify is set.
  void SetDisabledFlag(bool disabled, bool notify);

  // The value as a saved-values text holds it; none for a property without a value.
  virtual std::optional<std::string> SavedText() const { return std::nullopt; }
  // Returns the value to its default, as restoring the defaults does; nothing without a value.
  virtual void RestoreDefault() {}

  std::string_view Id() const { return id; }
  std::string_view Name() const { return name; }
  std::string_view ParentId() const { return parentId; }
  // Effective state: the own flag or that of any ancestor.
  bool IsDisabled();
  bool OwnDisabled() const { return disabled; }
  bool IsVisible() const { return visible; }
  bool IsReadOnly() const { return readOnly; }
  bool IsNoDefault() const { return noDefault; }
  bool IsExplicitlySet() const { return explicitlySet; }
  void SetExplicitlySet(bool value) { explicitlySet = value; }

  // Cuts the way back to the owner, which is going away. From then on the property has no
  // parent and no children, raises nothing and evaluates no rule, and its writers answer
  // HY_ERROR_COMPONENT_INVALID: a change taken with NS_OK would be one that no set can ever
  // save. Called under the component lock, which every reader of the owner holds too.
  void Detach() {
    VARELLE_ASSERT_LOCKED_UNLESS(Unpublished());
    OnDetach();
    owner = nullptr;
    parent = nullptr;
    detached.store(true);
  }
  // False once detached, so that the writer frames refuse the host's changes.
  bool IsImplementationValid() override {
    return !detached.load() && Implements::IsImplementationValid();
  }
  // The node or group view of this property, or null; cheaper than a cast in tree walks.
  virtual ContainerProperty* AsContainer() { return nullptr; }
  // The owner, held for the caller's scope; empty when detached or going away.
  OwnerHold Owner() const { return OwnerHold(owner); }
  // The owner is still being built, by the calling thread alone: the state of the property
  // may change without the component lock.
  bool Unpublished() const { return owner != nullptr && !owner->Published(); }

  // Creation order of the owner's properties: a container created before another cannot be
  // inside it. 0 for a property made without an owner.
  std::uint64_t Serial() const { return serial; }

  // Counts a change of state that rule evaluation reads in the owner's counts (TreeCounts);
  // nothing without an owner, whose properties no rule reads.
  void NoteChange() {
    if (owner != nullptr) owner->Counts().NoteChange();
  }

protected:
  ~Property() override;

  // Counts this value property in every enclosing node and group; the value classes call it
  // last in their constructors.
  void CountInAncestors();
  // The nearest enclosing node or group, through the owner; null when there is none.
  ContainerProperty* EnclosingContainer();
  // The owner's tree version (TreeCounts::Version), grown by every property constructed into
  // it; 0 without an owner.
  std::uint64_t TreeVersion() const { return owner != nullptr ? owner->Counts().Version() : 0; }
  void GrowTree() {
    if (owner != nullptr) owner->Counts().Grow();
  }
  virtual void OnDetach() {}

private:
  // The parent through the owner; empty for a top-level or detached property. The first
  // successful lookup is kept: the owner never replaces an object under an id, and clears
  // the kept pointer when it detaches the property.
  Property* ParentThrough(const OwnerHold& hold) const;
  RefPtr<Property> LookUpParent() const;

  // The flags sit side by side, so that a property object takes no padding between them.
  KeptText id;
  KeptText name;  // SetName gives it an own copy
  KeptText parentId;
  bool explicitlySet = false;
  bool disabled;
  bool readOnly;
  bool visible;
  bool noDefault;
  // The effective disabled state of an enabled property, as last worked out, and (below,
  // disabledKnownAt) the change count it holds for.
  bool disabledKnown = false;
  // Set by Detach; read by the writer frames before they take the component lock.
  std::atomic<bool> detached{false};
  PropertyOwner* owner;
  mutable Property* parent = nullptr;  // not owned: the owner holds it
  std::uint64_t disabledKnownAt = ~std::uint64_t(0);
  std::uint64_t serial;
};

// Adds the interface View as a further view of Base (Property or one of its descendants):
// the nsISupports and hyIProperty slots of the new view, and of every view already in Base,
// go to the one implementation in Property, and QueryInterface consults View's table before
// Base's.
template <class Base, class View>
class PropertyView : public Base, public View {
public:
  using Base::Base;

  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    return QueryViews<PropertyView, Base, View>(this, iid, result);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return Kernfold::Component::AddRef(); }
  NS_IMETHOD_(nsrefcnt) Release() override { return Kernfold::Component::Release(); }

  // Every hyIProperty slot of the views, to Property's one implementation.
#define VARELLE_FORWARD_PROPERTY_METHOD(method, parameters, arguments) \
  NS_IMETHOD method parameters override { return Property::method arguments; }
  VARELLE_PROPERTY_METHODS(VARELLE_FORWARD_PROPERTY_METHOD)
#undef VARELLE_FORWARD_PROPERTY_METHOD

protected:
  ~PropertyView() override = default;
};

}  // namespace Orvane
