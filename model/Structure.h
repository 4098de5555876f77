// The inner vertices of a property tree. A node or group holds the ids of its children, not
// the children, and resolves them through the owner each time the host asks for a listing.
#pragma once

#include "hyIGroup.h"
#include "hyINode.h"
#include "hyIProperties.h"
#include "model/Property.h"

#include <string>
#include <vector>

namespace Orvane {

// What Node and Group share: the child ids, the count of value properties beneath, and the
// one listing algorithm, parameterised by its two filters.
class ContainerProperty : public Property {
public:
  const std::vector<std::string>& ChildIds() const { return childIds; }
  // Number of value properties constructed beneath, at any depth.
  PRInt32 ValueDescendants() const { return valueDescendants; }
  void IncrementValueDescendants() { ++valueDescendants; }

protected:
  ContainerProperty(const std::string& id, const std::string& name, const std::string& parentId,
                    const std::vector<std::string>& childIds, PRUint32 flags,
                    PropertyOwner* owner)
      : Property(id, name, parentId, flags, owner), childIds(childIds) {}
  ~ContainerProperty() override = default;

  // A new collection of the children that the owner knows, in child-id order, leaving out
  // hidden ones when visibleOnly is set and nodes or groups with no value property beneath
  // when skipEmptyBranches is set. Reader frame included.
  nsresult ListChildren(bool visibleOnly, bool skipEmptyBranches, hyIProperties** result);

private:
  std::vector<std::string> childIds;
  PRInt32 valueDescendants = 0;
};

// Node and Group differ only in interface, type code and whether their listings leave out
// empty branches.
template <class Interface, PropertyType Code, bool SkipsEmptyBranches>
class ContainerView : public PropertyView<ContainerProperty, Interface> {
public:
  ContainerView(const std::string& id, const std::string& name, const std::string& parentId,
                const std::vector<std::string>& childIds, PRUint32 flags, PropertyOwner* owner)
      : PropertyView<ContainerProperty, Interface>(id, name, parentId, childIds, flags, owner) {}

  nsresult GetVisibleChildren(hyIProperties** children) override {
    return this->ListChildren(true, SkipsEmptyBranches, children);
  }
  nsresult GetChildren(hyIProperties** children) override {
    return this->ListChildren(false, SkipsEmptyBranches, children);
  }

  PRInt32 TypeCode() const override { return Code; }

protected:
  ~ContainerView() override = default;
};

class Node final : public ContainerView<hyINode, kNodeType, true> {
public:
  using ContainerView::ContainerView;

private:
  ~Node() override = default;
};

class Group final : public ContainerView<hyIGroup, kGroupType, false> {
public:
  using ContainerView::ContainerView;

private:
  ~Group() override = default;
};

}  // namespace Orvane
