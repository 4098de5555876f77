#include "model/Property.h"

#include "model/Structure.h"
#include "base/Frames.h"
#include "base/HostString.h"
#include "base/ObjectBlocks.h"

#include <utility>
#include <vector>

namespace Orvane {

Property::Property(std::string_view id, std::string_view name, std::string_view parentId,
                   PRUint32 flags, PropertyOwner* owner, Property* parent)
    : id(ObjectBlocks::Keep(id)),
      name(ObjectBlocks::Keep(name)),
      parentId(ObjectBlocks::Keep(parentId)),
      disabled((flags & kFlagDisabled) != 0),
      readOnly((flags & kFlagReadOnly) != 0),
      visible((flags & kFlagVisible) != 0),
      noDefault((flags & kFlagNoDefault) != 0),
      owner(owner),
      parent(owner != nullptr ? parent : nullptr),
      serial(owner != nullptr ? owner->Counts().NextSerial() : 0) {}

Property::~Property() = default;

void* Property::operator new(std::size_t size) { return ObjectBlocks::Allocate(size); }

void Property::operator delete(void* object) noexcept { ObjectBlocks::Free(object); }

nsresult Property::GetId(char** result) { return ReadField(result, id); }

nsresult Property::GetName(char** result) { return ReadField(result, name); }

nsresult Property::SetName(const char* text) {
  return WriterFrame(*this, [&] {
    name = KeptText::Copy(text);
    return NS_OK;
  });
}

nsresult Property::GetDisabled(PRBool* result) {
  return ReaderFrame([&] {
    *result = IsDisabled() ? PR_TRUE : PR_FALSE;
    return NS_OK;
  });
}

nsresult Property::SetDisabled(PRBool value) {
  // The host's switch: only the own flag, silently, and never a value reset.
  return WriterFrame(*this, [&] {
    disabled = (value & 1) != 0;
    NoteChange();
    return NS_OK;
  });
}

nsresult Property::GetReadOnly(PRBool* result) { return ReadField(result, readOnly); }

nsresult Property::GetVisible(PRBool* result) { return ReadField(result, visible); }

nsresult Property::SetVisible(PRBool value) {
  return WriterFrame(*this, [&] {
    visible = value == 1;
    return NS_OK;
  });
}

nsresult Property::GetNoDefault(PRBool* result) { return ReadField(result, noDefault); }

nsresult Property::GetExplicitlySet(PRBool* result) { return ReadField(result, explicitlySet); }

nsresult Property::GetParent(hyIProperty** result) {
  return ReaderFrame([&] {
    RefPtr<Property> parent = LookUpParent();
    *result = parent ? static_cast<hyIProperty*>(parent.Forget()) : nullptr;
    return NS_OK;
  });
}

nsresult Property::GetType(PRInt32* result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  return ReaderFrame([&] {
    *result = TypeCode();
    return NS_OK;
  });
}

void Property::SetDisabledState(bool state, bool notify) {
  RefPtr<Property> keepAlive(this);
  if (std::optional<std::string> text = ResetBeforeDisable(state)) {
    if (OwnerHold hold = Owner()) hold->EvaluateRules(id, *text, true);
  }
  SetDisabledFlag(state, notify);
}

void Property::SetDisabledFlag(bool state, bool notify) {
  VARELLE_ASSERT_LOCKED_UNLESS(Unpublished());
  disabled = state;
  NoteChange();
  if (!notify) return;
  if (OwnerHold hold = Owner()) hold->OnDisableStatusChanged(id);
}

Property* Property::ParentThrough(const OwnerHold& hold) const {
  if (!hold) return nullptr;
  if (parent == nullptr && !parentId.empty()) parent = hold->GetProperty(parentId).get();
  return parent;
}

RefPtr<Property> Property::LookUpParent() const {
  OwnerHold hold = Owner();
  return RefPtr<Property>(ParentThrough(hold));
}

// Both walks up the parent chain are loops over kept parent pointers, under one hold of the
// owner: a database may nest deeper than the host's stack would allow recursion to go, and
// a step costs no lookup once the chain is known.
// The effective state is kept on the way, valid while nothing that rules read has changed
// (the owner's change count), so that asking every property of a deep chain costs its
// length, not its length times its depth.
bool Property::IsDisabled() {
  if (disabled) return true;
  OwnerHold hold = Owner();
  if (!hold) return false;
  const std::uint64_t now = hold->Counts().Changes();
  if (disabledKnownAt == now) return disabledKnown;
  std::vector<Property*> below{this};
  bool result = false;
  for (Property* ancestor = ParentThrough(hold); ancestor != nullptr;
       ancestor = ancestor->ParentThrough(hold)) {
    if (ancestor->disabled) {
      result = true;
      break;
    }
    if (ancestor->disabledKnownAt == now) {
      result = ancestor->disabledKnown;
      break;
    }
    below.push_back(ancestor);
  }
  for (Property* p : below) {
    p->disabledKnown = result;
    p->disabledKnownAt = now;
  }
  return result;
}

ContainerProperty* Property::EnclosingContainer() {
  // Along the parents already known first, without holding the owner: a property built with
  // its parent at hand (and every ancestor built so) costs no lookup and no count here.
  Property* known = this;
  while (known->parent != nullptr) {
    known = known->parent;
    if (ContainerProperty* container = known->AsContainer()) return container;
  }
  if (known->parentId.empty()) return nullptr;
  OwnerHold hold = Owner();
  for (Property* ancestor = known->ParentThrough(hold); ancestor != nullptr;
       ancestor = ancestor->ParentThrough(hold)) {
    if (ContainerProperty* container = ancestor->AsContainer()) return container;
  }
  return nullptr;
}

void Property::CountInAncestors() {
  GrowTree();
  if (ContainerProperty* container = EnclosingContainer()) container->CountValueChild();
}

}  // namespace Orvane
