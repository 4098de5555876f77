// The main function of the Google Benchmark programs.
#pragma once

#include "BenchCommon.h"

#include <benchmark/benchmark.h>

// BENCHMARK_MAIN, releasing the kept sets before the program ends.
#define VARELLE_BENCHMARK_MAIN()                                      \
  int main(int argc, char** argv) {                                   \
    ::benchmark::Initialize(&argc, argv);                             \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    ::benchmark::RunSpecifiedBenchmarks();                            \
    ::BenchSupport::ReleaseSets();                                    \
    ::benchmark::Shutdown();                                          \
    return 0;                                                         \
  }
