#include "model/Structure.h"

#include "model/Properties.h"
#include "base/Frames.h"

#include <utility>

namespace Orvane {

std::atomic<std::uint64_t> ContainerProperty::treeVersion{0};

ContainerProperty::ContainerProperty(const std::string& id, const std::string& name,
                                     const std::string& parentId,
                                     const std::vector<std::string>& childIds, PRUint32 flags,
                                     PropertyOwner* owner)
    : Property(id, name, parentId, flags, owner), childIds(childIds) {
  treeVersion.fetch_add(1, std::memory_order_relaxed);
  if (ContainerProperty* enclosing = EnclosingContainer()) enclosing->AddChildContainer(this);
}

PRInt32 ContainerProperty::ValueDescendants() const {
  const std::uint64_t version = treeVersion.load(std::memory_order_relaxed);
  if (frozen || totalAt == version) return total;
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

nsresult ContainerProperty::ListChildren(bool visibleOnly, bool skipEmptyBranches,
                                         hyIProperties** result) {
  return ReaderFrame([&] {
    std::vector<RefPtr<Property>> listed;
    // A detached container resolves no child and lists nothing.
    if (OwnerHold owner = Owner()) {
      for (const std::string& childId : childIds) {
        RefPtr<Property> child = owner->GetProperty(childId);
        if (!child) continue;
        // A container created before this one cannot lie inside it: listing it here could
        // close a cycle (a node naming itself or an ancestor), so the tree handed out never
        // loops. Value properties and later containers are listed as named.
        auto* container = dynamic_cast<ContainerProperty*>(child.get());
        if (container != nullptr && container->Serial() <= Serial()) continue;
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
