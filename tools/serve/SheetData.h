// The property sheet's data: a set's properties as the JSON objects the live page reads, one
// object per property, and the direct children of one node or group at a time, so that the
// page asks for a branch only when it is opened and a set of any size stays cheap to show.
#pragma once

#include "propertyset/Varelle.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace VarelleServe {

using Json = nlohmann::json;

// One property: id, name, kind (Boolean, Numeric, String, ChoiceList, StringList, Text,
// Button, node, group), disabled (its own flag or an enclosing node's), hidden, readOnly,
// explicit; value and default for a property with a value (a Boolean's as true or false);
// lower and upper for a Numeric with a range; choices for the two lists; action for a
// Button; for a node or group, hasChildren.
Json PropertyJson(Orvane::Property& property);

// The direct children of the node or group id, in the order the set lists them (hidden ones
// included, each marked), as an array of PropertyJson; "" gives the top-level nodes that hold
// a value property (hidden ones included, marked). False
// when id names no node or group of the set.
bool ChildrenJson(Orvane::Varelle& set, const std::string& id, Json& children);

// The number of properties with a value in the set, which decides whether the page opens the
// whole tree at first.
std::size_t ValueCount(const Orvane::Varelle& set);

// A JSON text as sent: texts that are not valid UTF-8 have their bad bytes replaced, so
// that no database text can make the dump fail.
std::string Dump(const Json& value);

}  // namespace VarelleServe
