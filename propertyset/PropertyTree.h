// The tree of one property set: it owns the property objects, answers lookups by id, knows
// each child's first parent, and detaches every property when it goes, so that properties the
// host still holds never reach a set that is gone.
#pragma once

#include "base/RefPtr.h"
#include "base/ViewIndex.h"
#include "model/Property.h"
#include "model/Structure.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane {

class PropertyTree {
public:
  PropertyTree() = default;
  // Detaches every property under the component lock, which every property call holds while
  // it uses its way back, so that a call running on another thread finishes first.
  ~PropertyTree();
  PropertyTree(const PropertyTree&) = delete;
  PropertyTree& operator=(const PropertyTree&) = delete;

  // The property with that id, or empty. Ids compare byte for byte.
  RefPtr<Property> Get(std::string_view id) const { return RefPtr<Property>(Find(id)); }
  // The same without a reference: the tree holds the property while it lives.
  Property* Find(std::string_view id) const {
    const IdSlot* found = byId.Find(id);
    return found != nullptr ? found->property : nullptr;
  }
  bool Has(std::string_view id) const { return Find(id) != nullptr; }
  // Whether nothing was ever added.
  bool Empty() const { return all.empty(); }
  // The id of the first node or group that named id as a child, or "". The view holds while
  // the tree holds that container.
  std::string_view ParentOf(std::string_view id) const;
  // Fetches ahead of time what adding the property id will look at (its id slot, and the
  // slot of its first parent), and what naming child as a child will: for the reader, which
  // knows the entries that come next.
  void PrefetchEntry(std::string_view id) const {
    byId.Prefetch(id);
    childParents.Prefetch(id);
  }
  void PrefetchChild(std::string_view child) const {
    childParents.Prefetch(child);
    byId.Prefetch(child);
  }
  // Records the children of a node or group; a child keeps the first parent that named it.
  void NameChildren(const std::string& parentId, const std::vector<std::string>& childIds);
  // The same for a container added to this tree (Add), from its own id and child ids, which
  // the tree keeps as they are rather than copying them.
  void NameChildrenOf(const ContainerProperty& container);

  // Registers a new property: the first object under an id is the one found; value
  // properties are also kept in creation order, duplicates included, and top-level nodes in
  // theirs. The tree holds every object added, found by id or not, until it goes.
  void Add(const RefPtr<Property>& property, bool isValueProperty);
  void AddRootNode(const RefPtr<Node>& node);
  // Decides the listings of earlier nodes and groups that the last additions brought
  // (ContainerProperty::DecideEarlierListings); run once a file has been read into the tree.
  void DecideListings();
  // Makes room for that many more properties (of which that many nodes and groups, and that
  // many value properties) and named children at once, so that the indexes and lists are not
  // rebuilt again and again while a file is read.
  void Reserve(std::size_t properties, std::size_t children, std::size_t containers = 0,
               std::size_t valueCount = 0);

  // Marks the tree as reachable by other threads. Until then the thread that builds it changes
  // it without the component lock; from then on every change (the mutators above, and the
  // detaching when it goes) checks that the caller holds the lock.
  void Publish() { published = true; }
  bool Published() const { return published; }

  const std::vector<RefPtr<Property>>& ValueProperties() const { return valueProperties; }
  const std::vector<RefPtr<Node>>& RootNodes() const { return rootNodes; }
  // Every registered property, in id order.
  std::vector<RefPtr<Property>> InIdOrder() const;

private:
  // An object found by its own id.
  struct IdSlot {
    Property* property = nullptr;
    std::uint32_t hash = 0;
    bool Free() const { return property == nullptr; }
    std::string_view Key() const { return property->Id(); }
  };
  // A child id, found as the position in its parent's child ids.
  struct ChildSlot {
    const ContainerProperty* parent = nullptr;
    std::uint32_t position = 0;
    std::uint32_t hash = 0;
    bool Free() const { return parent == nullptr; }
    std::string_view Key() const { return parent->ChildIds()[position]; }
  };

  // Every object added, in creation order: it holds them, so the indexes below may keep
  // views of their ids and child ids.
  std::vector<RefPtr<Property>> all;
  // Id to the first object added under it.
  SlotIndex<IdSlot> byId;
  std::vector<RefPtr<Property>> valueProperties;
  std::vector<RefPtr<Node>> rootNodes;
  // The nodes and groups found by id, in creation order; byId holds them.
  std::vector<ContainerProperty*> containers;
  // Child id to the first parent naming it; only looked up, never walked in order. A child
  // id is in one of the two: the containers in all name theirs in childParents, and what
  // NameChildren was given is copied into names, which namedParents views.
  SlotIndex<ChildSlot> childParents;
  ViewIndex<const std::string*> namedParents;
  // Whether a container was added that names a child already in the tree, or itself: only
  // then may a listing of an earlier container wait for DecideListings.
  bool listsEarlier = false;
  void NoteEarlierListings(const ContainerProperty& container);
  std::deque<std::string> names;
  bool published = false;
};

}  // namespace Orvane
