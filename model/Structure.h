// The inner vertices of a property tree. A node or group holds the ids of its children, not
// the children, and resolves them through the owner each time the host asks for a listing.
#pragma once

#include "hyIGroup.h"
#include "hyINode.h"
#include "hyIProperties.h"
#include "base/KeptText.h"
#include "base/ObjectBlocks.h"
#include "model/Property.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Orvane {

// What Node and Group share: the child ids, the count of value properties beneath, and the
// one listing algorithm, parameterised by its two filters.
class ContainerProperty : public Property {
public:
  const std::vector<KeptText>& ChildIds() const { return childIds; }
  // Number of value properties constructed beneath, at any depth.
  PRInt32 ValueDescendants() const;
  // What the constructors beneath report: a value property whose nearest enclosing container
  // this is, and a container directly inside this one. Each costs constant time; the total
  // beneath is summed when it is asked for and kept until the tree grows again, so that
  // building a tree costs its size, not its size times its depth.
  void CountValueChild() { ++ownValues; }
  void AddChildContainer(ContainerProperty* child) { childContainers.emplace_back(child); }

  ContainerProperty* AsContainer() override { return this; }

  // Whether this container lists child, found at that position of its child ids, as far as
  // loops go: a node or group created after this one always; one created before (or this
  // one itself) only once DecideEarlierListings has found that the listing closes no loop.
  bool ListsContainerAt(std::size_t position, const ContainerProperty& child) const;

  // Decides every listing of an earlier container (or of the container itself) not decided
  // yet, among the containers of one tree: it is listed unless it lies on a loop of the
  // listings that are or may be listed (those of later containers, those listed already and
  // the undecided ones), and left out for good otherwise. A decision is never revised, so a
  // tree that grows (a later file read into the set) keeps every listing it handed out. The
  // listings never loop: every loop steps back to an earlier container at least once, such a
  // step is listed only where it lies on no loop, and a container created later than all
  // the others brings no loop before its own steps back are decided. Costs the number of
  // listings, on work lists.
  static void DecideEarlierListings(const std::vector<ContainerProperty*>& containers);

protected:
  // The child ids are kept as the other texts are (base/ObjectBlocks.h).
  ContainerProperty(std::string_view id, std::string_view name, std::string_view parentId,
                    KeptList childIds, PRUint32 flags, PropertyOwner* owner,
                    Property* parent = nullptr);
  ~ContainerProperty() override = default;

  // The count is fixed as it stands, and the containers beneath are let go.
  void OnDetach() override;

  // A new collection of the children that the owner knows, in child-id order, leaving out
  // hidden ones when visibleOnly is set and nodes or groups with no value property beneath
  // when skipEmptyBranches is set. Reader frame included.
  nsresult ListChildren(bool visibleOnly, bool skipEmptyBranches, hyIProperties** result);

private:
  enum class Earlier : std::uint8_t { kUndecided, kListed, kLeftOut };

  std::vector<KeptText> childIds;
  // The decision on each position whose child is an earlier container; empty until the
  // first decision, and undecided positions are not listed.
  std::vector<Earlier> earlier;
  // The containers whose nearest enclosing container this is. Held: they never hold this one,
  // and a container the host keeps after its set has gone still answers its count.
  std::vector<RefPtr<ContainerProperty>> childContainers;
  PRInt32 ownValues = 0;
  mutable PRInt32 total = 0;
  // The owner's tree version the total was summed at (TreeVersion): good while it is equal.
  mutable std::uint64_t totalAt = ~std::uint64_t(0);
  bool frozen = false;
};

// Node and Group differ only in interface, type code and whether their listings leave out
// empty branches.
template <class Interface, PropertyType Code, bool SkipsEmptyBranches>
class ContainerView : public PropertyView<ContainerProperty, Interface> {
public:
  ContainerView(std::string_view id, std::string_view name, std::string_view parentId,
                KeptList childIds, PRUint32 flags, PropertyOwner* owner, Property* parent = nullptr)
      : PropertyView<ContainerProperty, Interface>(id, name, parentId, std::move(childIds), flags,
                                                   owner, parent) {}
  // The same with the child ids as strings, kept here.
  ContainerView(std::string_view id, std::string_view name, std::string_view parentId,
                const std::vector<std::string>& childIds, PRUint32 flags, PropertyOwner* owner,
                Property* parent = nullptr)
      : ContainerView(id, name, parentId, KeptList(ObjectBlocks::KeepAll(childIds)), flags, owner,
                      parent) {}

  NS_IMETHOD GetVisibleChildren(hyIProperties** children) override {
    return this->ListChildren(true, SkipsEmptyBranches, children);
  }
  NS_IMETHOD GetChildren(hyIProperties** children) override {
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
