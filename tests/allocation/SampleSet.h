// The set both sweeps work on: the sample installation's Cortex-M set with its
// flash-programmer node, requested from the manager as a host does, and a walk over its tree
// through the interfaces.
#pragma once

#include "hyIProperty.h"
#include "hyIVarelle.h"
#include "hyIVarelleManager.h"
#include "base/RefPtr.h"

#include <cstddef>
#include <string>
#include <vector>

namespace AllocationTests {

using Orvane::RefPtr;

extern const char* const kSampleIsa;     // "Cortex_M4"
extern const char* const kSampleFamily;  // what the manager makes of it
// The part-number option that brings in the flash step, the translator and the per-part file.
extern const char* kSampleOptionNames[1];
extern const char* kSampleOptionValues[1];
// The settings the flash step adds.
extern const std::vector<std::string> kFlashSettings;

// The manager, through the export.
RefPtr<hyIVarelleManager> Manager();

// GetPropertySetWithOptions for the sample set under that name.
nsresult RequestSampleSet(hyIVarelleManager& manager, const char* name, RefPtr<hyIVarelle>& set);

// Every property reachable from the set's nodes, depth first through every child (not only the
// visible ones), with its depth; a null entry of a collection comes as a null property. The
// walk stops after maxEntries, and cut tells whether it did.
struct WalkEntry {
  RefPtr<hyIProperty> property;
  std::size_t depth;
};
std::vector<WalkEntry> WalkTree(hyIVarelle* set, std::size_t maxEntries, bool& cut);

}  // namespace AllocationTests
