// Reads a property set through its interfaces into a flat list, as a host would.
#pragma once

#include "hyIVarelle.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace VarelleHost {

// What one property answers, read once.
struct PropertyView {
  std::string id, name, type;
  bool disabled = false, readOnly = false, visible = false, noDefault = false, explicitlySet = false;
  bool hasValue = false;
  std::string value;          // as text
  bool quoted = false;        // string kinds
  bool hasBounds = false;
  PRInt32 lower = 0, upper = 0;
  std::vector<std::string> choices;
  std::string action;
};

// What p answers: what every kind answers, then the kind's own values.
PropertyView ReadProperty(hyIProperty* p);

// One entry of the tree in pre-order: what the listing gave, at its depth below the set
// (the set's nodes are at depth 0). A container already printed, or being printed above
// (a cycle), is entered once more as a reference and not descended into again.
struct TreeEntry {
  PropertyView view;
  std::size_t depth = 0;
  bool container = false;   // a node or group: it has a children list, perhaps empty
  bool shownAbove = false;  // a container listed again
};
using Tree = std::vector<TreeEntry>;

// The value text of each property by id.
using ValueMap = std::map<std::string, std::string>;

// The set's tree; all lists hidden properties too (GetChildren instead of GetVisibleChildren).
Tree ReadSet(hyIVarelle* set, bool all);

// The value of every entry that holds one, by id; the first entry of an id wins.
ValueMap ValuesOf(const Tree& tree);

}  // namespace VarelleHost
