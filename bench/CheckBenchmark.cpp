// What `varelle check` costs on a large database next to one bare validating parse of the same
// file with the library's loader: the check of the one set of --isa, and the check of every
// target the file names. Prints the median times, the ratios and what the check found. A
// benchmark, not a test: it exits 0 whatever the ratios, and 1 only when it could not measure.
#include "BenchCommon.h"
#include "Check.h"
#include "DatabaseGenerator.h"

#include "shell/Layout.h"
#include "xml/XMLLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using BenchSupport::Stopwatch;
using VarelleCheck::Checker::CheckSettings;
using VarelleCheck::Checker::Diagnostic;
using VarelleCheck::Checker::Severity;

constexpr int kMostRounds = 50;

// An empty problem means help was asked for: the text goes to standard output and the exit code is
// 0. Otherwise it goes to standard error, with code 2.
[[noreturn]] void Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "bench_check: %s\n", problem.c_str());
  std::fprintf(problem.empty() ? stdout : stderr,
               "usage: bench_check [--entries N] [--rounds N]\n"
               "  --entries  entries of the generated database, %ld to %ld (default 100000)\n"
               "  --rounds   rounds, 1 to %d; each figure is the median (default 3)\n",
               BenchData::kFewestEntries, BenchData::kMostEntries, kMostRounds);
  std::exit(problem.empty() ? 0 : 2);
}

// The whole text must be a number: "10k" stops at the k and an empty text converts nothing, so
// both end in Usage, which does not return.
long Number(const char* text, long fewest, long most, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < fewest || value > most) {
    Usage(std::string(what) + " must be a number from " + std::to_string(fewest) + " to " +
          std::to_string(most));
  }
  return value;
}

// Sorts its own copy and needs at least one sample. For an even count it takes the upper of the
// two middle ones: with 4 samples, index 2, the third smallest.
double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Each round has a fresh stopwatch around the whole of run, so whatever the callable sets up or
// clears counts in its time.
double MedianOf(int rounds, const std::function<void()>& run) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const Stopwatch watch;
    run();
    samples.push_back(watch.Seconds());
  }
  return Median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  long entries = 100000;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") Usage("");
    // Every option left at this point takes a value, so this comes before the names are compared:
    // an unknown option at the end is reported as lacking its value.
    if (i + 1 >= argc) Usage(a + " needs a value");
    if (a == "--entries") {
      entries = Number(argv[++i], BenchData::kFewestEntries, BenchData::kMostEntries, "--entries");
    } else if (a == "--rounds") {
      rounds = static_cast<int>(Number(argv[++i], 1, kMostRounds, "--rounds"));
    } else {
      Usage("unknown option " + a);
    }
  }

  // Not named PropertiesDB.xml: the check then reads no flash files, as the bare parse.
  const std::string path = BenchSupport::ScratchDir() + "/generated.xml";
  {
    // The inner block closes the stream, which writes out its buffered text before anything reads
    // the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    BenchData::WriteDatabase(out, entries);
    if (!out) {
      std::fprintf(stderr, "bench_check: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const std::string schemas = Orvane::Layout::SchemasDirectory();

  bool parsed = true;
  const double parse = MedianOf(rounds, [&] {
    // A new loader each round, so no round profits from what an earlier one loaded; its
    // construction is part of the time.
    Orvane::XMLLoader loader(schemas);
    std::string errors;
    // The old value stands last, so the parse runs in every round and one failure sticks. Any
    // message text counts as a refusal, even when Parse returns true.
    parsed = loader.Parse(path, true, "PropertiesDB", errors) && errors.empty() && parsed;
  });
  if (!parsed) {
    std::fprintf(stderr, "bench_check: the library's loader refuses %s\n", path.c_str());
    return 1;
  }

  std::map<Severity, long> found;
  // Returns the median seconds and leaves the counts by severity in found.
  const auto check = [&](const CheckSettings& settings) {
    return MedianOf(rounds, [&] {
      // Emptied each round, so the counts are those of the last run alone; otherwise 3 rounds
      // would report three times the findings.
      found.clear();
      for (const Diagnostic& d : VarelleCheck::Checker::CheckFile(path, settings)) {
        ++found[d.severity];
      }
    });
  };
  CheckSettings one;
  one.isa = "Cortex_M4";
  one.shippedSchemas = schemas;
  const double oneSet = check(one);
  // Copied now, because the next check empties found.
  std::map<Severity, long> foundOne = found;
  // With isa left unset, the check covers every target the file names.
  CheckSettings every;
  every.shippedSchemas = schemas;
  const double allSets = check(every);

  std::printf("database: %ld entries, %.1f MiB, median of %d rounds\n", entries,
              static_cast<double>(std::ifstream(path, std::ios::ate | std::ios::binary).tellg()) /
                  (1024.0 * 1024.0),
              rounds);
  std::printf("%-44s %9.3f s\n", "bare validating parse (library's loader)", parse);
  std::printf("%-44s %9.3f s  %5.2fx the parse\n", "check --isa Cortex_M4 (one set)", oneSet,
              oneSet / parse);
  std::printf("%-44s %9.3f s  %5.2fx the parse\n", "check, every target named (five sets)",
              allSets, allSets / parse);
  // A severity that never occurred has no entry yet; indexing the map adds one with 0, which is
  // what gets printed.
  std::printf("found (one set): %ld errors, %ld warnings, %ld notes\n", foundOne[Severity::Error],
              foundOne[Severity::Warning], foundOne[Severity::Note]);
  std::printf("found (every target): %ld errors, %ld warnings, %ld notes\n",
              found[Severity::Error], found[Severity::Warning], found[Severity::Note]);
  return 0;
}
