/*
 * Answers the host's count and index queries from a stored vector, running each inside a
 * ReaderFrame.
 */
#include "model/Properties.h"

#include "base/Frames.h"

#include <utility>

namespace Orvane {

Properties::Properties(std::vector<RefPtr<Property>> items) : items(std::move(items)) {}

nsresult Properties::GetCount(PRInt32* count) {
  return ReaderFrame([&] {
    *count = static_cast<PRInt32>(items.size());
    return NS_OK;
  });
}

nsresult Properties::GetItem(PRInt32 index, hyIProperty** item) {
  return ReaderFrame([&] {
    // With three items, 0 to 2 pass; -1 and 3 fail before *item is written.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return NS_ERROR_FAILURE;
    // Forget empties only this local copy, handing its reference to the caller; the vector keeps
    // its own.
    RefPtr<Property> entry = items[static_cast<std::size_t>(index)];
    *item = static_cast<hyIProperty*>(entry.Forget());
    return NS_OK;
  });
}

}  // namespace Orvane
