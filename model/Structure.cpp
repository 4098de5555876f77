#include "model/Structure.h"

#include "model/Properties.h"
#include "base/Frames.h"
#include "base/ObjectBlocks.h"
#include "base/StrongComponents.h"

#include <unordered_map>
#include <utility>

namespace Orvane {

static_assert(alignof(Node) <= ObjectBlocks::kAlignment &&
                  alignof(Group) <= ObjectBlocks::kAlignment,
              "Property's operator new gives pieces of ObjectBlocks, aligned for these");

ContainerProperty::ContainerProperty(std::string_view id, std::string_view name,
                                     std::string_view parentId, KeptList childIds, PRUint32 flags,
                                     PropertyOwner* owner, Property* parent)
    : Property(id, name, parentId, flags, owner, parent), childIds(std::move(childIds.texts)) {
  GrowTree();
  if (ContainerProperty* enclosing = EnclosingContainer()) enclosing->AddChildContainer(this);
}

PRInt32 ContainerProperty::ValueDescendants() const {
  if (frozen) return total;
  const std::uint64_t version = TreeVersion();
  if (totalAt == version) return total;
  // Sums bottom up over the containers beneath, on a work list: an entry is expanded once,
  // then summed once its containers are.
  struct Open {
    const ContainerProperty* container;
    bool expanded;
  };
  std::vector<Open> work{{this, false}};
  while (!work.empty()) {
    Open& top = work.back();
    const ContainerProperty* container = top.container;
    if (container->frozen || container->totalAt == version) {
      work.pop_back();
      continue;
    }
    if (!top.expanded) {
      top.expanded = true;
      for (const RefPtr<ContainerProperty>& child : container->childContainers) {
        work.push_back({child.get(), false});
      }
      continue;
    }
    PRInt32 sum = container->ownValues;
    for (const RefPtr<ContainerProperty>& child : container->childContainers) sum += child->total;
    container->total = sum;
    container->totalAt = version;
    work.pop_back();
  }
  return total;
}

void ContainerProperty::OnDetach() {
  if (frozen) return;
  total = ValueDescendants();
  frozen = true;
  // Detached from here on, the containers beneath keep their own counts.
  childContainers.clear();
}

bool ContainerProperty::ListsContainerAt(std::size_t position,
                                         const ContainerProperty& child) const {
  if (child.Serial() > Serial()) return true;
  return position < earlier.size() && earlier[position] == Earlier::kListed;
}

void ContainerProperty::DecideEarlierListings(const std::vector<ContainerProperty*>& containers) {
  // Most trees list no earlier container at all: one pass over the listings, without the
  // graph, finds whether any is still undecided.
  bool anyUndecided = false;
  for (std::size_t from = 0; from < containers.size() && !anyUndecided; ++from) {
    const ContainerProperty& container = *containers[from];
    OwnerHold owner = container.Owner();
    if (!owner) continue;
    const std::vector<KeptText>& ids = container.childIds;
    for (std::size_t position = 0; position < ids.size(); ++position) {
      if (position < container.earlier.size() &&
          container.earlier[position] != Earlier::kUndecided) {
        continue;
      }
      RefPtr<Property> child = owner->GetProperty(ids[position]);
      const ContainerProperty* inner = child ? child->AsContainer() : nullptr;
      if (inner != nullptr && inner->Serial() <= container.Serial()) {
        anyUndecided = true;
        break;
      }
    }
  }
  if (!anyUndecided) return;

  std::unordered_map<const ContainerProperty*, std::size_t> indexOf;
  std::vector<ContainerProperty*> byIndex;
  indexOf.reserve(containers.size());
  byIndex.reserve(containers.size());
  for (ContainerProperty* container : containers) {
    if (indexOf.emplace(container, byIndex.size()).second) byIndex.push_back(container);
  }

  // The listings between these containers that are or may be listed; the undecided ones are
  // remembered to be decided.
  struct Undecided {
    std::size_t from;
    std::size_t position;
    std::size_t to;
  };
  std::vector<std::vector<std::size_t>> edges(byIndex.size());
  std::vector<Undecided> undecided;
  for (std::size_t from = 0; from < byIndex.size(); ++from) {
    ContainerProperty& container = *byIndex[from];
    OwnerHold owner = container.Owner();
    if (!owner) continue;
    const std::vector<KeptText>& ids = container.childIds;
    for (std::size_t position = 0; position < ids.size(); ++position) {
      RefPtr<Property> child = owner->GetProperty(ids[position]);
      ContainerProperty* inner = child ? child->AsContainer() : nullptr;
      if (inner == nullptr) continue;
      auto found = indexOf.find(inner);
      if (found == indexOf.end()) continue;  // not in this tree: stays undecided, unlisted
      if (inner->Serial() <= container.Serial()) {
        const Earlier state =
            position < container.earlier.size() ? container.earlier[position] : Earlier::kUndecided;
        if (state == Earlier::kLeftOut) continue;
        if (state == Earlier::kUndecided) undecided.push_back({from, position, found->second});
      }
      edges[from].push_back(found->second);
    }
  }
  if (undecided.empty()) return;

  // A listing lies on a loop exactly when both ends are in one component.
  const std::vector<std::size_t> component = StrongComponents(
      byIndex.size(), [&](std::size_t node) { return edges[node].size(); },
      [&](std::size_t node, std::size_t k) { return edges[node][k]; });
  for (const Undecided& listing : undecided) {
    ContainerProperty& container = *byIndex[listing.from];
    container.earlier.resize(container.childIds.size(), Earlier::kUndecided);
    container.earlier[listing.position] =
        component[listing.from] == component[listing.to] ? Earlier::kLeftOut : Earlier::kListed;
  }
}

nsresult ContainerProperty::ListChildren(bool visibleOnly, bool skipEmptyBranches,
                                         hyIProperties** result) {
  return ReaderFrame([&] {
    std::vector<RefPtr<Property>> listed;
    // A detached container resolves no child and lists nothing.
    if (OwnerHold owner = Owner()) {
      for (std::size_t position = 0; position < childIds.size(); ++position) {
        RefPtr<Property> child = owner->GetProperty(childIds[position]);
        if (!child) continue;
        // A container is left out where its listing would close a loop, so the tree handed
        // out never loops. Value properties are listed as named.
        ContainerProperty* container = child->AsContainer();
        if (container != nullptr && !ListsContainerAt(position, *container)) continue;
        if (visibleOnly && !child->IsVisible()) continue;
        if (skipEmptyBranches && container != nullptr && container->ValueDescendants() <= 0) {
          continue;
        }
        listed.push_back(std::move(child));
      }
    }
    *result = new Properties(std::move(listed));
    return NS_OK;
  });
}

}  // namespace Orvane
