/*
 * Creates the manager through the export, requests one fixed sample set from it and flattens that
 * set's tree into a list. The manager comes first, then the request, and the set that the request
 * fills in goes to the walk, which finds children by asking each property for its node or group
 * interface. References handed out as raw pointers are adopted at once, so a RefPtr releases each
 * of them.
 */
#include "SampleSet.h"

#include "VarelleContract.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyIProperties.h"

extern "C" nsresult NSCreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                 const nsID& iid, void** result);

namespace AllocationTests {

const char* const kSampleIsa = "Cortex_M4";
const char* const kSampleFamily = "ARVENQ";
const char* kSampleOptionNames[1] = {"partnum"};
const char* kSampleOptionValues[1] = {"ARVQ2100F256"};
const std::vector<std::string> kFlashSettings = {"FlashVerboseMode", "FlashTimeoutValue",
                                                 "FlashDiagnostics", "FlashRAMBackup"};

RefPtr<hyIVarelleManager> Manager() {
  void* raw = nullptr;
  NSCreateInstanceByContractID(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw);
  return RefPtr<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
}

nsresult RequestSampleSet(hyIVarelleManager& manager, const char* name, RefPtr<hyIVarelle>& set) {
  return manager.GetPropertySetWithOptions(name, kSampleIsa, 0, 1, kSampleOptionNames,
                                           kSampleOptionValues, set.Receive());
}

namespace {

// Every entry of a collection, which is taken over.
std::vector<RefPtr<hyIProperty>> Items(hyIProperties* adopted) {
  std::vector<RefPtr<hyIProperty>> items;
  RefPtr<hyIProperties> collection = RefPtr<hyIProperties>::Adopt(adopted);
  PRInt32 count = 0;
  if (!collection || NS_FAILED(collection->GetCount(&count))) return items;
  for (PRInt32 i = 0; i < count; ++i) {
    // Starts as null in each round, so an entry that yields nothing is stored as a null pointer
    // and the later entries keep their index.
    hyIProperty* item = nullptr;
    collection->GetItem(i, &item);
    items.push_back(RefPtr<hyIProperty>::Adopt(item));
  }
  return items;
}

}  // namespace

std::vector<WalkEntry> WalkTree(hyIVarelle* set, std::size_t maxEntries, bool& cut) {
  std::vector<WalkEntry> entries;
  std::vector<WalkEntry> work;
  hyIProperties* nodes = nullptr;
  set->GetNodes(&nodes);
  std::vector<RefPtr<hyIProperty>> top = Items(nodes);
  // The stack gives back its last element first, so the roots go on in reverse: for A, B it holds
  // B, A and A is visited first.
  for (auto it = top.rbegin(); it != top.rend(); ++it) work.push_back({*it, 0});
  while (!work.empty() && entries.size() < maxEntries) {
    WalkEntry next = work.back();
    work.pop_back();
    hyIProperties* children = nullptr;
    if (auto node = Orvane::QueryTo<hyINode>(next.property.get())) {
      node->GetChildren(&children);
    } else if (auto group = Orvane::QueryTo<hyIGroup>(next.property.get())) {
      group->GetChildren(&children);
    }
    std::vector<RefPtr<hyIProperty>> below = Items(children);
    for (auto it = below.rbegin(); it != below.rend(); ++it) work.push_back({*it, next.depth + 1});
    entries.push_back(std::move(next));
  }
  // Work left over means the limit ended the walk; a tree of exactly maxEntries properties empties
  // the stack and is not cut.
  cut = !work.empty();
  return entries;
}

}  // namespace AllocationTests
