// A chain of D nested nodes: node n<i> lists node n<i+1> and the value property v<i> (Boolean
// and Numeric in turn). Building the set, walking its listing from the top, reading the
// disabled state of the deepest property and saving the values from the top should all grow
// linearly with D.
#include "BenchSupport.h"

#include "hyIBooleanProperty.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIProperties.h"
#include "hyIProperty.h"
#include "xpcom/Memory.h"

#include <cstring>
#include <map>
#include <string>

namespace {

using BenchSupport::RefPtr;
using BenchSupport::Varelle;
using Orvane::QueryTo;

BenchSupport::SizeBudget constructionBudget;

std::string NodeId(long i) { return "n" + std::to_string(i); }
std::string ValueId(long i) { return "v" + std::to_string(i); }

// The database of a chain of depth d, written once per depth. Each node comes before what it
// lists, as a database is written top down.
const std::string& ChainDatabase(long d) {
  static std::map<long, std::string> paths;
  auto it = paths.find(d);
  if (it != paths.end()) return it->second;
  std::string entries;
  for (long i = 0; i < d; ++i) {
    SetTests::Strings children;
    if (i + 1 < d) children.push_back(NodeId(i + 1));
    children.push_back(ValueId(i));
    entries += SetTests::Node(NodeId(i), children);
    const char* type = i % 2 == 0 ? "Boolean" : "Numeric";
    entries += SetTests::Prop(ValueId(i), type, SetTests::Default("0"));
  }
  const std::string path = BenchSupport::WriteScratchFile(
      "chain_" + std::to_string(d) + ".xml", SetTests::DatabaseText(entries));
  return paths.emplace(d, path).first->second;
}

RefPtr<hyIProperty> Item(hyIProperties* list, PRInt32 index) {
  RefPtr<hyIProperty> item;
  if (NS_FAILED(list->GetItem(index, item.Receive()))) return RefPtr<hyIProperty>();
  return item;
}

// The host's walk over the listing: from the top node down, one level at a time, through
// GetVisibleChildren. Returns the number of levels and counts the value properties met.
long WalkListing(Varelle& set, long& values) {
  values = 0;
  RefPtr<hyIProperties> nodes;
  if (NS_FAILED(set.GetNodes(nodes.Receive())) || !nodes) return 0;
  PRInt32 count = 0;
  nodes->GetCount(&count);
  if (count < 1) return 0;
  RefPtr<hyINode> node = QueryTo<hyINode>(Item(nodes.get(), 0).get());
  long levels = 0;
  while (node) {
    ++levels;
    RefPtr<hyIProperties> children;
    if (NS_FAILED(node->GetVisibleChildren(children.Receive())) || !children) break;
    children->GetCount(&count);
    RefPtr<hyINode> next;
    for (PRInt32 i = 0; i < count; ++i) {
      RefPtr<hyIProperty> child = Item(children.get(), i);
      if (RefPtr<hyINode> inner = QueryTo<hyINode>(child.get())) {
        next = inner;
      } else if (child) {
        ++values;
      }
    }
    node = next;
  }
  return levels;
}

RefPtr<hyIProperty> HostProperty(Varelle& set, const std::string& id) {
  RefPtr<hyIProperty> property;
  if (NS_FAILED(set.GetProperty(id.c_str(), property.Receive()))) return RefPtr<hyIProperty>();
  return property;
}

std::size_t CountOccurrences(const char* text, const char* word) {
  std::size_t found = 0;
  for (const char* at = std::strstr(text, word); at != nullptr; at = std::strstr(at + 1, word)) {
    ++found;
  }
  return found;
}

// Sets every value explicitly, so that a save from the top writes all of them, and checks
// that the walk and the save reach every level.
bool PrepareChain(Varelle& set, long d) {
  for (long i = 0; i < d; ++i) {
    RefPtr<hyIProperty> property = HostProperty(set, ValueId(i));
    nsresult rv = NS_ERROR_FAILURE;
    if (RefPtr<hyIBooleanProperty> b = QueryTo<hyIBooleanProperty>(property.get())) {
      rv = b->SetValue(1);
    } else if (RefPtr<hyINumericProperty> n = QueryTo<hyINumericProperty>(property.get())) {
      rv = n->SetValue(1);
    }
    if (NS_FAILED(rv)) return false;
  }
  long values = 0;
  if (WalkListing(set, values) != d || values != d) return false;
  char* text = nullptr;
  if (NS_FAILED(set.SavePropertyValues(NodeId(0).c_str(), &text)) || text == nullptr) return false;
  const bool complete = CountOccurrences(text, "<property ") == static_cast<std::size_t>(d);
  QM_HY_NS_Free(text);
  return complete;
}

RefPtr<Varelle> ChainSet(benchmark::State& state, long d) {
  return BenchSupport::KeptSet(state, ChainDatabase(d), d, constructionBudget,
                               [d](Varelle& set) { return PrepareChain(set, d); });
}

void Finish(benchmark::State& state, BenchSupport::SizeBudget& budget, long d,
            const BenchSupport::Stopwatch& watch) {
  if (state.iterations() > 0) budget.Record(d, watch.Seconds() / state.iterations());
  state.SetComplexityN(d);
  state.counters["depth"] = static_cast<double>(d);
}

void BM_NestingDepth_Construction(benchmark::State& state) {
  const long d = state.range(0);
  BenchSupport::TimeConstruction(state, ChainDatabase(d), d, constructionBudget, "depth");
}

void BM_NestingDepth_ListingWalk(benchmark::State& state) {
  static BenchSupport::SizeBudget budget;
  const long d = state.range(0);
  if (!budget.Admit(state, d)) return;
  RefPtr<Varelle> set = ChainSet(state, d);
  if (!set) return;
  BenchSupport::Stopwatch watch;
  for (auto _ : state) {
    long values = 0;
    benchmark::DoNotOptimize(WalkListing(*set, values));
  }
  Finish(state, budget, d, watch);
}

void BM_NestingDepth_GetDisabledDeepest(benchmark::State& state) {
  static BenchSupport::SizeBudget budget;
  const long d = state.range(0);
  if (!budget.Admit(state, d)) return;
  RefPtr<Varelle> set = ChainSet(state, d);
  if (!set) return;
  RefPtr<hyIProperty> deepest = HostProperty(*set, ValueId(d - 1));
  if (!deepest) {
    state.SkipWithError("no deepest property");
    return;
  }
  BenchSupport::Stopwatch watch;
  for (auto _ : state) {
    PRBool disabled = PR_FALSE;
    deepest->GetDisabled(&disabled);  // the effective state: its own flag or any ancestor's
    benchmark::DoNotOptimize(disabled);
  }
  Finish(state, budget, d, watch);
}

void BM_NestingDepth_SaveFromTop(benchmark::State& state) {
  static BenchSupport::SizeBudget budget;
  const long d = state.range(0);
  if (!budget.Admit(state, d)) return;
  RefPtr<Varelle> set = ChainSet(state, d);
  if (!set) return;
  const std::string top = NodeId(0);
  BenchSupport::Stopwatch watch;
  for (auto _ : state) {
    char* text = nullptr;
    set->SavePropertyValues(top.c_str(), &text);
    QM_HY_NS_Free(text);
  }
  Finish(state, budget, d, watch);
}

constexpr long kShallowest = 1 << 10;
constexpr long kDeepest = 1 << 14;

BENCHMARK(BM_NestingDepth_Construction)
    ->RangeMultiplier(2)
    ->Range(kShallowest, kDeepest)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Complexity();
BENCHMARK(BM_NestingDepth_ListingWalk)
    ->RangeMultiplier(2)
    ->Range(kShallowest, kDeepest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_NestingDepth_GetDisabledDeepest)
    ->RangeMultiplier(2)
    ->Range(kShallowest, kDeepest)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(BM_NestingDepth_SaveFromTop)
    ->RangeMultiplier(2)
    ->Range(kShallowest, kDeepest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

VARELLE_BENCHMARK_MAIN();
