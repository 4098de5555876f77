/*
 * Fetches the sample set through the exported factory or constructs it directly, then turns its
 * state into plain text that two runs can compare. The listing rests on a walk that flattens the
 * property tree into entries with depths, and each entry is described through whichever interfaces
 * it answers to. References received from the interfaces are adopted or released here, so that
 * reading a set leaves nothing behind for the live counts to report.
 */
#include "SampleSet.h"

#include "VarelleContract.h"
#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIProperties.h"
#include "hyIStringListProperty.h"
#include "model/Model.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <sstream>

// Declared by hand, and C linkage does not check parameters: this must be kept in step with the
// export's signature.
extern "C" nsresult NSCreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                 const nsID& iid, void** result);

namespace AllocationTests {

const char* const kSampleIsa = "Cortex_M4";
const char* const kSampleFamily = "ARVENQ";
const char* kSampleOptionNames[1] = {"partnum"};
const char* kSampleOptionValues[1] = {"ARVQ2100F256"};
const std::vector<std::string> kFlashSettings = {"FlashVerboseMode", "FlashTimeoutValue",
                                                 "FlashDiagnostics", "FlashRAMBackup"};

// The cast from void* holds only because the interface requested is the one cast to. The result
// code is dropped, so callers test the pointer.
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
  // Adopted before the checks, so that the early return releases the collection too.
  RefPtr<hyIProperties> collection = RefPtr<hyIProperties>::Adopt(adopted);
  PRInt32 count = 0;
  if (!collection || NS_FAILED(collection->GetCount(&count))) return items;
  for (PRInt32 i = 0; i < count; ++i) {
    // Starts at null on each turn: a GetItem that sets nothing then gives a null entry, not the
    // previous pointer adopted twice.
    hyIProperty* item = nullptr;
    collection->GetItem(i, &item);
    items.push_back(RefPtr<hyIProperty>::Adopt(item));
  }
  return items;
}

}  // namespace

// Uses a stack instead of recursion. Siblings are pushed in reverse so that the first is popped
// first: with top nodes A (children a1, a2) and B, the stack goes from B, A to B, a2, a1, and the
// entries come out as A, a1, a2, B.
std::vector<WalkEntry> WalkTree(hyIVarelle* set, std::size_t maxEntries, bool& cut) {
  std::vector<WalkEntry> entries;
  std::vector<WalkEntry> work;
  hyIProperties* nodes = nullptr;
  set->GetNodes(&nodes);
  std::vector<RefPtr<hyIProperty>> top = Items(nodes);
  for (auto it = top.rbegin(); it != top.rend(); ++it) work.push_back({*it, 0});
  while (!work.empty() && entries.size() < maxEntries) {
    WalkEntry next = work.back();
    work.pop_back();
    // Stays null for a property that is neither node nor group, which Items turns into an empty
    // list.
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
  // Work left over means the limit ended the walk: a tree of three entries is cut at a limit of 2,
  // but not at 3.
  cut = !work.empty();
  return entries;
}

namespace {

using Orvane::QueryTo;
using TestSupport::HostString;

// A bound on the listing, against a tree that lists itself.
const std::size_t kMaxListingLines = 100000;

std::string Flag(PRBool value) { return value ? "1" : "0"; }

// Result codes are ignored; the numbers and flags start at fixed values, so a getter that fails
// without writing still prints something repeatable, such as type=-1.
std::string Describe(hyIProperty* property, std::size_t depth) {
  HostString id, name;
  PRInt32 type = -1;
  PRBool disabled = 0, visible = 0, readOnly = 0, explicitlySet = 0;
  property->GetId(id.Out());
  property->GetName(name.Out());
  property->GetType(&type);
  property->GetDisabled(&disabled);
  property->GetVisible(&visible);
  property->GetReadOnly(&readOnly);
  property->GetExplicitlySet(&explicitlySet);
  std::ostringstream line;
  // The four flag digits keep this order: 0110 is a property that is visible and read-only, but
  // neither disabled nor explicitly set.
  line << std::string(2 * depth, ' ') << id.str() << " type=" << type << " name=" << name.str()
       << " flags=" << Flag(disabled) << Flag(visible) << Flag(readOnly) << Flag(explicitlySet);
  PRInt32 number = 0;
  if (auto b = QueryTo<hyIBooleanProperty>(property)) {
    b->GetValue(&number);
    line << " value=" << number;
  }
  if (auto n = QueryTo<hyINumericProperty>(property)) {
    PRBool bounded = 0;
    PRInt32 lower = 0, upper = 0;
    n->GetValue(&number);
    n->GetHasBounds(&bounded);
    n->GetLower(&lower);
    n->GetUpper(&upper);
    line << " value=" << number << " bounds=" << Flag(bounded) << ":" << lower << ":" << upper;
  }
  if (auto s = QueryTo<hyIStringProperty>(property)) {
    HostString value;
    s->GetValue(value.Out());
    line << " value=" << value.str();
  }
  // Generic because the two list interfaces are separate types with the same method names. An
  // empty list still prints "items=".
  auto listItems = [&](auto list) {
    PRInt32 count = 0;
    list->GetValueCount(&count);
    line << " items=";
    for (PRInt32 i = 0; i < count; ++i) {
      HostString item;
      list->GetValueAt(i, item.Out());
      line << (i > 0 ? "," : "") << item.str();
    }
  };
  if (auto c = QueryTo<hyIChoiceListProperty>(property)) listItems(c);
  if (auto l = QueryTo<hyIStringListProperty>(property)) listItems(l);
  if (auto button = QueryTo<hyIButton>(property)) {
    HostString action;
    button->GetAction(action.Out());
    line << " action=" << action.str();
  }
  return line.str();
}

}  // namespace

Strings Listing(hyIVarelle* set) {
  Strings lines;
  HostString name, target;
  set->GetName(name.Out());
  set->GetTarget(target.Out());
  lines.push_back("set name=" + name.str() + " target=" + target.str());

  bool cut = false;
  for (const WalkEntry& entry : WalkTree(set, kMaxListingLines, cut)) {
    lines.push_back(entry.property ? Describe(entry.property.get(), entry.depth)
                                   : std::string(2 * entry.depth, ' ') + "<null entry>");
  }
  if (cut) lines.push_back("<listing cut>");

  // Valid only for a set implemented by Orvane::Varelle; the interface does not offer the list of
  // value properties.
  Orvane::Varelle& impl = *static_cast<Orvane::Varelle*>(set);
  lines.push_back("value properties:");
  for (const RefPtr<Orvane::Property>& property : impl.Tree().ValueProperties()) {
    hyIProperty* found = nullptr;
    set->GetProperty(std::string(property->Id()).c_str(), &found);
    lines.push_back(std::string(property->Id()) + (found != nullptr ? "" : " <not found by id>"));
    // The lookup hands over a reference; kept, it would show up as a leak in the caller's counts.
    if (found != nullptr) found->Release();
  }
  return lines;
}

SampleArguments::SampleArguments() : path(TestSupport::StageDatabaseDir() + "PropertiesDB.xml") {}

RefPtr<Orvane::Varelle> BuildSampleDirectly(const SampleArguments& args) {
  return RefPtr<Orvane::Varelle>::Adopt(
      new Orvane::Varelle(args.name, args.target, args.options, true, args.path, true,
                          TestSupport::StagedInstallation()));
}

std::string LeftAlive(const LiveCounts& before) {
  // Taken before the text is built, so that the string's own allocations are not counted.
  // Differences may be negative; 2 components and 1 string block more give "2 components, 1 string
  // blocks".
  const LiveCounts after;
  std::string text;
  auto note = [&](long difference, const char* what) {
    if (difference != 0) text += (text.empty() ? "" : ", ") + std::to_string(difference) + what;
  };
  note(after.components - before.components, " components");
  note(after.blocks - before.blocks, " string blocks");
  note(after.operatorNew - before.operatorNew, " operator-new blocks");
  // A block kept from the XML parser's reserve keeps it from being whole again.
  note(after.reserve - before.reserve, " blocks of the parser's reserve");
  return text;
}

std::string ResultText(nsresult rv) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(rv));
  return text;
}

// Without a newline, find gives npos and substr takes the whole text. "a\r\nb" gives "a".
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace AllocationTests
