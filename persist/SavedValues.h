// Saved property values: the explicitly set values of a tree as an XML text with the root
// "PropertyValues", and restoring them from one.
#pragma once

#include "base/RefPtr.h"
#include "persist/SavedValuesWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvane {

class Property;
class PropertyOwner;

// (id, value text) pairs, in document order.
using SavedValues = std::vector<std::pair<std::string, std::string>>;

// The explicitly set values of these value properties that the host may edit, in order.
std::string SaveValuesText(const std::vector<RefPtr<Property>>& valueProperties);
// The explicitly set values at and beneath start, depth first and flat, read-only ones too;
// an empty document without a start.
std::string SaveSubtreeText(PropertyOwner& tree, Property* start);
// The entries of those two texts, given to output as they are found (a value that cannot be
// saved already left out and reported).
void SaveValuesTo(const std::vector<RefPtr<Property>>& valueProperties,
                  SavedValuesOutput& output);
void SaveSubtreeTo(PropertyOwner& tree, Property* start, SavedValuesOutput& output);
// The entries of a saved-values text. A refused text throws BuildError with the reason (the
// parser's report, with line and column, where it has one). Memory running out throws
// std::bad_alloc instead: the text is not refused for it.
SavedValues ReadSavedValues(const char* text, const std::string& schemasDirectory);
// Applies the entries through each property's own change step, marking them explicitly set
// when mark is set; with mark off, properties set explicitly already are left alone. Called
// inside the set's writer frame. Memory running out in a step throws std::bad_alloc, the
// entries before it applied.
void ApplySavedValues(PropertyOwner& tree, const SavedValues& saved, bool mark);

}  // namespace Orvane
