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
    if (PropertyOwner* owner = Owner()) {
      for (const std::string& childId : childIds) {
        RefPtr<Property> child = owner->GetProperty(childId);
        if (!child) continue;
        if (visibleOnly && !child->IsVisible()) continue;
        if (skipEmptyBranches) {
          auto* branch = dynamic_cast<ContainerProperty*>(child.get());
          if (branch != nullptr && branch->ValueDescendants() <= 0) continue;
        }
        listed.push_back(std::move(child));
      }
    }
    *result = new Properties(std::move(listed));
    return NS_OK;
  });
}

}  // namespace Orvane
