// The set the sweeps work on: the sample installation's Cortex-M set with its flash-programmer
// node, requested from the manager as a host does or built directly, a walk over its tree
// through the interfaces, and a listing of everything a host can read of it.
#pragma once

#include "CountingNew.h"
#include "Kernova/LeakDetection.h"
#include "hyIProperty.h"
#include "hyIVarelle.h"
#include "hyIVarelleManager.h"
#include "base/RefPtr.h"
#include "propertyset/Varelle.h"
#include "xml/ReserveMemoryManager.h"
#include "xpcom/Memory.h"

#include <cstddef>
#include <string>
#include <vector>

namespace AllocationTests {

using Orvane::RefPtr;
using Strings = std::vector<std::string>;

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

// The set's name and target, its tree from the nodes down (depth first, every child) with each
// property's flags (disabled, visible, read-only, explicitly set), value, bounds and items, and
// the value properties with whether the set finds each by its id: one line each.
Strings Listing(hyIVarelle* set);

// The arguments of a direct construction of the sample set, made before any allocation is
// counted.
struct SampleArguments {
  std::string name;
  std::string target = kSampleFamily;
  hyOptionsMap options = {{kSampleOptionNames[0], kSampleOptionValues[0]}};
  std::string path;
  SampleArguments();
};

// The sample set built as the manager builds it, without the manager.
RefPtr<Orvane::Varelle> BuildSampleDirectly(const SampleArguments& args);

// Components, string blocks and operator-new blocks alive now.
struct LiveCounts {
  long components = LeakDetection::LiveObjectCount();
  long blocks = QM_HY_NS_OutstandingAllocations();
  long operatorNew = LiveOperatorNewBlocks();
  long reserve = static_cast<long>(Orvane::ReserveMemoryManager::ReserveBlocksLive());
};

// What was made since before and is still alive; empty when nothing.
std::string LeftAlive(const LiveCounts& before);

// A result code as the host guide writes it ("0x8007000E").
std::string ResultText(nsresult rv);
// The first line of a text, without its line end.
std::string FirstLine(const std::string& text);

}  // namespace AllocationTests
