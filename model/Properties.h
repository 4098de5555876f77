// The read-only, ordered collection in which listings reach the host. It is a snapshot: it
// holds one reference to each entry and never changes after construction.
#pragma once

#include "Kernova/Component.h"
#include "hyIProperties.h"
#include "model/Property.h"
#include "base/RefPtr.h"

#include <vector>

namespace Orvane {

class Properties final : public hyIProperties, public Kernfold::Component {
public:
  explicit Properties(std::vector<RefPtr<Property>> items);

  nsresult QueryInterface(const nsID& iid, void** result) override;
  nsrefcnt AddRef() override { return Component::AddRef(); }
  nsrefcnt Release() override { return Component::Release(); }

  // hyIProperties
  nsresult GetCount(PRInt32* count) override;
  nsresult GetItem(PRInt32 index, hyIProperty** item) override;

  const std::vector<RefPtr<Property>>& Items() const { return items; }

private:
  ~Properties() override = default;

  std::vector<RefPtr<Property>> items;
};

}  // namespace Orvane
