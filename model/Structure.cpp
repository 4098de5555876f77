#include "model/Structure.h"

#include "model/Properties.h"
#include "shell/Frames.h"

#include <utility>

namespace Orvane {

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
