// The read-only, ordered collection in which listings reach the host. It is a snapshot: it
// holds one reference to each entry and never changes after construction.
#pragma once

#include "base/Implements.h"
#include "base/RefPtr.h"
#include "hyIProperties.h"
#include "model/Property.h"

#include <vector>

namespace Orvane {

class Properties final : public Implements<Properties, hyIProperties> {
public:
  explicit Properties(std::vector<RefPtr<Property>> items);

  // hyIProperties
  NS_IMETHOD GetCount(PRInt32* count) override;
  NS_IMETHOD GetItem(PRInt32 index, hyIProperty** item) override;

  const std::vector<RefPtr<Property>>& Items() const { return items; }

private:
  ~Properties() override = default;

  std::vector<RefPtr<Property>> items;
};

}  // namespace Orvane
