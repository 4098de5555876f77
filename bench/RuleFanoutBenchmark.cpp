// N property rules on one Boolean source "src": half of the targets enableIf src=1, half
// disableIf src=1. Building the set marks the source and evaluates its rules; a value change of
// the source flips every target. Both should grow linearly with N.
#include "BenchSupport.h"

#include "hyIBooleanProperty.h"
#include "hyIProperty.h"

#include <map>
#include <string>

namespace {

using BenchSupport::RefPtr;
using BenchSupport::Varelle;

BenchSupport::SizeBudget constructionBudget;

std::string TargetId(long i) { return "t" + std::to_string(i); }

// The database of n rules, written once per size.
const std::string& FanoutDatabase(long n) {
  static std::map<long, std::string> paths;
  auto it = paths.find(n);
  if (it != paths.end()) return it->second;
  std::string entries = SetTests::Prop("src", "Boolean", SetTests::Default("0"));
  for (long i = 0; i < n; ++i) {
    const std::string rule = i % 2 == 0 ? SetTests::EnableIfProperty("src", "1")
                                        : SetTests::DisableIfProperty("src", "1");
    entries += SetTests::Prop(TargetId(i), "Numeric", rule + SetTests::Default("1"));
  }
  const std::string path = BenchSupport::WriteScratchFile(
      "fanout_" + std::to_string(n) + ".xml", SetTests::DatabaseText(entries));
  return paths.emplace(n, path).first->second;
}

bool Disabled(Varelle& set, const std::string& id) {
  RefPtr<Orvane::Property> p = set.GetProperty(id);
  return p && p->IsDisabled();
}

void BM_RuleFanout_Construction(benchmark::State& state) {
  const long n = state.range(0);
  BenchSupport::TimeConstruction(state, FanoutDatabase(n), n, constructionBudget, "rules");
}
BENCHMARK(BM_RuleFanout_Construction)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Complexity();

void BM_RuleFanout_SourceValueChange(benchmark::State& state) {
  static BenchSupport::SizeBudget budget;
  const long n = state.range(0);
  const std::string& path = FanoutDatabase(n);
  if (!budget.Admit(state, n)) return;
  // The targets start as the source's default 0 leaves them: the enableIf half disabled.
  RefPtr<Varelle> set = BenchSupport::KeptSet(state, path, n, constructionBudget, [](Varelle& s) {
    return Disabled(s, TargetId(0)) && !Disabled(s, TargetId(1));
  });
  if (!set) return;
  // The host's way in: the source through its own interface.
  RefPtr<hyIProperty> property;
  if (NS_FAILED(set->GetProperty("src", property.Receive())) || !property) {
    state.SkipWithError("no property src");
    return;
  }
  RefPtr<hyIBooleanProperty> source = Orvane::QueryTo<hyIBooleanProperty>(property.get());
  PRInt32 value = 0;
  BenchSupport::Stopwatch watch;
  for (auto _ : state) {
    value ^= 1;
    source->SetValue(value);  // every target changes its disabled state
  }
  if (state.iterations() > 0) budget.Record(n, watch.Seconds() / state.iterations());
  // An even number of changes leaves the set as it was built; check the last one took effect.
  if (Disabled(*set, TargetId(0)) != (value == 0)) {
    state.SkipWithError("the source's value change did not reach its rule targets");
  }
  if (value != 0) source->SetValue(0);
  state.SetComplexityN(n);
  state.counters["rules"] = static_cast<double>(n);
}
BENCHMARK(BM_RuleFanout_SourceValueChange)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace

VARELLE_BENCHMARK_MAIN();
