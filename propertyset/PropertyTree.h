// The tree of one property set: it owns the property objects, answers lookups by id, knows
// each child's first parent, and detaches every property when it goes, so that properties the
// host still holds never reach a set that is gone.
#pragma once

#include "base/RefPtr.h"
#include "model/Property.h"
#include "model/Structure.h"

#include <deque>
#include <string>
#include <unordered_map>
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
  RefPtr<Property> Get(const std::string& id) const;
  bool Has(const std::string& id) const { return byId.count(id) != 0; }
  // The first node or group that named id as a child, or "".
  std::string ParentOf(const std::string& id) const;
  // Records the children of a node or group; a child keeps the first parent that named it.
  void NameChildren(const std::string& parentId, const std::vector<std::string>& childIds);

  // Registers a new property: the first object under an id is the one found; value
  // properties are also kept in creation order, duplicates included, and top-level nodes in
  // theirs.
  void Add(const RefPtr<Property>& property, bool isValueProperty);
  void AddRootNode(const RefPtr<Node>& node);
  // Decides the listings of earlier nodes and groups that the last additions brought
  // (ContainerProperty::DecideEarlierListings); run once a file has been read into the tree.
  void DecideListings();
  // Makes room for that many more properties and named children at once, so that the maps
  // are not rebuilt again and again while a file is read.
  void Reserve(std::size_t properties, std::size_t children);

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
  // Every property once through byId; value properties and top-level nodes once more.
  std::unordered_map<std::string, RefPtr<Property>> byId;
  std::vector<RefPtr<Property>> valueProperties;
  std::vector<RefPtr<Node>> rootNodes;
  // The nodes and groups found by id, in creation order; byId holds them.
  std::vector<ContainerProperty*> containers;
  // Child id to the first parent naming it; only looked up, never walked in order. Each
  // parent id is held once, in parentNames, for all the children it named first.
  std::unordered_map<std::string, const std::string*> parentIds;
  std::deque<std::string> parentNames;
  bool published = false;
};

}  // namespace Orvane
