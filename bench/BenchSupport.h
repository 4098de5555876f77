// Shared pieces of the growth benchmarks: sets built from the generated databases and kept
// across calls, and the size series the benchmarks run over (the scratch directory and the
// stopwatch are in BenchCommon.h). The database entry builders and the set construction are
// the property-set tests' own (SetFixture.h).
#pragma once

#include "BenchCommon.h"
#include "BenchmarkMain.h"
#include "propertyset/SetFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace BenchSupport {

// A set of target ALL built from the database at path; empty, with the benchmark marked as
// failed, when the construction is refused.
inline RefPtr<Varelle> BuildOrSkip(benchmark::State& state, const std::string& path) {
  try {
    return SetTests::Build(path);
  } catch (const Orvane::BuildError& refused) {
    const std::string message = refused.what();
    state.SkipWithError(("the set was not built: " + message).c_str());
  } catch (const std::exception& error) {
    state.SkipWithError(("the set was not built: " + std::string(error.what())).c_str());
  }
  return RefPtr<Varelle>();
}

// The sizes first, first*2, ... up to last.
inline void DoublingSizes(benchmark::internal::Benchmark* b, long first, long last) {
  for (long n = first; n <= last; n *= 2) b->Arg(n);
}

// Seconds one iteration may take: VARELLE_BENCH_BUDGET, or 5.
inline double IterationBudget() {
  const char* text = std::getenv("VARELLE_BENCH_BUDGET");
  const double given = text != nullptr ? std::atof(text) : 0.0;
  return given > 0.0 ? given : 5.0;
}

// Keeps a size series affordable on code whose cost still grows with the square of the size
// (the figures before a fix): a size whose one iteration would take longer than the budget,
// judged from the largest size run so far as if the cost were quadratic, is skipped with a
// message saying so. On code without such a cost no size of these series comes near it.
class SizeBudget {
public:
  bool Admit(benchmark::State& state, long n) const {
    if (lastN_ == 0 || n <= lastN_) return true;
    const double ratio = static_cast<double>(n) / static_cast<double>(lastN_);
    const double predicted = lastSeconds_ * ratio * ratio;
    if (predicted <= IterationBudget()) return true;
    char message[200];
    std::snprintf(message, sizeof message,
                  "skipped: %ld took %.3f s, so %ld may take %.0f s at quadratic growth, over the "
                  "%.0f s budget (VARELLE_BENCH_BUDGET)",
                  lastN_, lastSeconds_, n, predicted, IterationBudget());
    state.SkipWithError(message);
    return false;
  }
  void Record(long n, double secondsPerIteration) {
    if (n < lastN_) return;
    if (n > lastN_ || secondsPerIteration > lastSeconds_) lastSeconds_ = secondsPerIteration;
    lastN_ = n;
  }

private:
  long lastN_ = 0;
  double lastSeconds_ = 0.0;
};

// Times building a set from the database at path (of size n) and releasing it untimed; the
// budget admits the size and records its time. Reports n as the complexity size and as the
// counter of that name.
inline void TimeConstruction(benchmark::State& state, const std::string& path, long n,
                             SizeBudget& budget, const char* counter) {
  if (!budget.Admit(state, n)) return;
  Stopwatch watch;
  for (auto _ : state) {
    RefPtr<Varelle> set = BuildOrSkip(state, path);
    if (!set) break;
    benchmark::DoNotOptimize(set.get());
    state.PauseTiming();  // the teardown is not part of the construction
    set.Reset();
    state.ResumeTiming();
  }
  if (state.iterations() > 0) budget.Record(n, watch.Seconds() / state.iterations());
  state.SetComplexityN(n);
  state.counters[counter] = static_cast<double>(n);
}

// The kept set of the database at path (of size n), built and passed to prepare on first use.
// The build is admitted by and recorded in the budget of the set construction. Empty, with the
// benchmark marked as failed or skipped, when it cannot be built or prepared.
template <class Prepare>
RefPtr<Varelle> KeptSet(benchmark::State& state, const std::string& path, long n,
                        SizeBudget& constructionBudget, Prepare&& prepare) {
  auto it = KeptSets().find(path);
  if (it != KeptSets().end()) return it->second;
  if (!constructionBudget.Admit(state, n)) return RefPtr<Varelle>();
  Stopwatch watch;
  RefPtr<Varelle> set = BuildOrSkip(state, path);
  if (!set) return set;
  constructionBudget.Record(n, watch.Seconds());
  if (!prepare(*set)) {
    state.SkipWithError("the set did not behave as the benchmark expects");
    return RefPtr<Varelle>();
  }
  KeptSets().emplace(path, set);
  return set;
}

}  // namespace BenchSupport
