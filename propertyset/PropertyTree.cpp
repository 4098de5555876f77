#include "propertyset/PropertyTree.h"

#include "base/ComponentLock.h"
#include "base/LockCheck.h"
#include "model/Model.h"

#include <algorithm>

namespace Orvane {

namespace {

// Makes sure a push_back cannot fail, growing as push_back would.
template <class T>
void RoomForOneMore(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(list.size() < 8 ? 8 : list.size() * 2);
}

}  // namespace

PropertyTree::~PropertyTree() {
  ComponentLockGuard lock;
  // Every value property and every node found by id is in all; a top-level node may have
  // been given without being added.
  for (auto& property : all) property->Detach();
  for (auto& node : rootNodes) node->Detach();
  // The indexes view the objects' ids: they go first.
  byId = SlotIndex<IdSlot>();
  childParents = SlotIndex<ChildSlot>();
  namedParents = ViewIndex<const std::string*>();
  containers.clear();
  rootNodes.clear();
  valueProperties.clear();
  all.clear();
}

std::string_view PropertyTree::ParentOf(std::string_view id) const {
  if (const ChildSlot* child = childParents.Find(id)) return child->parent->Id();
  const std::string* const* named = namedParents.Find(id);
  return named != nullptr ? std::string_view(**named) : std::string_view();
}

void PropertyTree::NameChildren(const std::string& parentId,
                                const std::vector<std::string>& childIds) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  // The names are kept, in place, before any key views them.
  const std::string* parent = nullptr;
  for (const std::string& child : childIds) {
    if (childParents.Find(child) != nullptr || namedParents.Find(child) != nullptr) continue;
    if (parent == nullptr) parent = &names.emplace_back(parentId);
    namedParents.TryAdd(names.emplace_back(child), parent);
  }
}

void PropertyTree::NameChildrenOf(const ContainerProperty& container) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  const std::vector<KeptText>& children = container.ChildIds();
  for (std::size_t position = 0; position < children.size(); ++position) {
    if (namedParents.Size() != 0 && namedParents.Find(children[position]) != nullptr) continue;
    ChildSlot slot;
    slot.parent = &container;
    slot.position = static_cast<std::uint32_t>(position);
    childParents.TryAdd(children[position], slot);
  }
}

void PropertyTree::Reserve(std::size_t properties, std::size_t children,
                           std::size_t containerCount, std::size_t valueCount) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  all.reserve(all.size() + properties);
  containers.reserve(containers.size() + containerCount);
  valueProperties.reserve(valueProperties.size() + valueCount);
  byId.Reserve(properties);
  childParents.Reserve(children);
}

void PropertyTree::Add(const RefPtr<Property>& property, bool isValueProperty) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  all.push_back(property);
  // Room for the entries below first, so that a failed allocation leaves nothing half added.
  if (isValueProperty) RoomForOneMore(valueProperties);
  ContainerProperty* container = property->AsContainer();
  if (container != nullptr) RoomForOneMore(containers);
  IdSlot slot;
  slot.property = property.get();
  const bool registered = byId.TryAdd(property->Id(), slot);
  if (registered && container != nullptr) containers.push_back(container);
  if (container != nullptr) NoteEarlierListings(*container);
  property->NoteChange();  // a rule target or a parent may exist from now on
  if (isValueProperty) valueProperties.push_back(property);
}

void PropertyTree::AddRootNode(const RefPtr<Node>& node) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  rootNodes.push_back(node);
  NoteEarlierListings(*node);
}

void PropertyTree::NoteEarlierListings(const ContainerProperty& container) {
  // A child created before its container is in the tree already (or is the container).
  if (listsEarlier) return;
  for (const KeptText& child : container.ChildIds()) {
    if (child.View() == container.Id() || Find(child) != nullptr) {
      listsEarlier = true;
      return;
    }
  }
}

void PropertyTree::DecideListings() {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  // No container ever named a child that existed before it: no listing is undecided, and the
  // pass over every listing would find none.
  if (!listsEarlier) return;
  // A top-level node whose id an earlier entry took is reached through GetNodes all the same.
  std::vector<ContainerProperty*> reached = containers;
  for (const RefPtr<Node>& node : rootNodes) {
    if (Find(node->Id()) != node.get()) reached.push_back(node.get());
  }
  ContainerProperty::DecideEarlierListings(reached);
}

std::vector<RefPtr<Property>> PropertyTree::InIdOrder() const {
  std::vector<RefPtr<Property>> sorted;
  sorted.reserve(byId.Size());
  byId.ForEach([&](const IdSlot& slot) { sorted.emplace_back(slot.property); });
  std::sort(sorted.begin(), sorted.end(),
            [](const RefPtr<Property>& a, const RefPtr<Property>& b) { return a->Id() < b->Id(); });
  return sorted;
}

}  // namespace Orvane
