#include "propertyset/PropertyTree.h"

#include "base/ComponentLock.h"
#include "base/LockCheck.h"
#include "model/Model.h"

#include <algorithm>

namespace Orvane {

PropertyTree::~PropertyTree() {
  ComponentLockGuard lock;
  for (auto& entry : byId) entry.second->Detach();
  for (auto& node : rootNodes) node->Detach();
  for (auto& property : valueProperties) property->Detach();
  byId.clear();
  rootNodes.clear();
  valueProperties.clear();
}

RefPtr<Property> PropertyTree::Get(const std::string& id) const {
  auto it = byId.find(id);
  return it != byId.end() ? it->second : RefPtr<Property>();
}

std::string PropertyTree::ParentOf(const std::string& id) const {
  auto it = parentIds.find(id);
  return it != parentIds.end() ? *it->second : std::string();
}

void PropertyTree::NameChildren(const std::string& parentId,
                                const std::vector<std::string>& childIds) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  // The name is kept before any child points at it, and let go when none does.
  parentNames.push_back(parentId);
  const std::string* parent = &parentNames.back();
  bool named = false;
  for (const std::string& child : childIds) named |= parentIds.try_emplace(child, parent).second;
  if (!named) parentNames.pop_back();
}

void PropertyTree::Reserve(std::size_t properties, std::size_t children) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  byId.reserve(byId.size() + properties);
  parentIds.reserve(parentIds.size() + children);
}

void PropertyTree::Add(const RefPtr<Property>& property, bool isValueProperty) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  const bool registered = byId.emplace(property->Id(), property).second;
  if (ContainerProperty* container = property->AsContainer(); registered && container != nullptr) {
    containers.push_back(container);
  }
  property->NoteChange();  // a rule target or a parent may exist from now on
  if (isValueProperty) valueProperties.push_back(property);
}

void PropertyTree::AddRootNode(const RefPtr<Node>& node) {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  rootNodes.push_back(node);
}

void PropertyTree::DecideListings() {
  VARELLE_ASSERT_LOCKED_UNLESS(!published);
  // A top-level node whose id an earlier entry took is reached through GetNodes all the same.
  std::vector<ContainerProperty*> reached = containers;
  for (const RefPtr<Node>& node : rootNodes) {
    auto it = byId.find(node->Id());
    if (it == byId.end() || it->second.get() != node.get()) reached.push_back(node.get());
  }
  ContainerProperty::DecideEarlierListings(reached);
}

std::vector<RefPtr<Property>> PropertyTree::InIdOrder() const {
  std::vector<RefPtr<Property>> all;
  all.reserve(byId.size());
  for (const auto& entry : byId) all.push_back(entry.second);
  std::sort(all.begin(), all.end(),
            [](const RefPtr<Property>& a, const RefPtr<Property>& b) { return a->Id() < b->Id(); });
  return all;
}

}  // namespace Orvane
