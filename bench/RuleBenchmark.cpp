// A value change on a rule source costs time in proportion to the rules that test that
// source, not to the size of the whole rule list: compare databases of 100 and 100,000 rules.
// Each set is built once, before its first timing, and kept to the end of the run.
#include "model/Model.h"
#include "propertyset/Varelle.h"
#include "shell/Layout.h"
#include "base/ComponentLock.h"

#include "BenchmarkMain.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

// count Boolean sources, each enabling one Numeric target; written on first use.
std::string WriteDatabase(int count) {
  const std::string path =
      std::string(VARELLE_BENCH_DIR) + "/rules_" + std::to_string(count) + ".xml";
  static std::set<int> written;
  if (!written.insert(count).second) return path;
  std::ofstream out(path, std::ios::trunc);
  out << "<?xml version=\"1.0\"?>\n<PropertiesDB>\n";
  for (int i = 0; i < count; ++i) {
    out << "<property id=\"source" << i << "\"><target>ALL</target><name>Source " << i
        << "</name><valueType>Boolean</valueType><defaultValue>0</defaultValue></property>\n"
        << "<property id=\"target" << i << "\"><target>ALL</target><name>Target " << i
        << "</name><valueType>Numeric</valueType><enableIf><property id=\"source" << i
        << "\">1</property></enableIf><defaultValue>1</defaultValue></property>\n";
  }
  out << "</PropertiesDB>\n";
  return path;
}

// The set of that many rules, built once: Google Benchmark calls the benchmark function several
// times while it settles the iteration count, and the construction is no part of what is timed
// here (bench_construction times it). Kept until the end of main.
Orvane::RefPtr<Orvane::Varelle> KeptSet(int rules) {
  const std::string path = WriteDatabase(rules);
  auto& sets = BenchSupport::KeptSets();
  auto it = sets.find(path);
  if (it != sets.end()) return it->second;
  try {
    auto set = Orvane::RefPtr<Orvane::Varelle>::Adopt(
        new Orvane::Varelle("bench", "ALL", hyOptionsMap(), false, path, false,
                            Orvane::Layout::CurrentInstallation()));
    return sets.emplace(path, set).first->second;
  } catch (const Orvane::BuildError& refused) {
    const std::string message = refused.what();
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
  }
}

void BM_ValueChangeOnRuleSource(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  Orvane::RefPtr<Orvane::Varelle> set = KeptSet(rules);
  Orvane::RefPtr<Orvane::Property> property = set->GetProperty(std::string("source0"));
  auto* source = dynamic_cast<Orvane::BooleanProperty*>(property.get());
  PRInt32 value = source->Value();  // the kept set holds what the previous call left
  for (auto _ : state) {
    value ^= 1;
    source->SetValue(value);  // enables or disables target0 through its rule
  }
  state.counters["rules"] = rules;
}
BENCHMARK(BM_ValueChangeOnRuleSource)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

VARELLE_BENCHMARK_MAIN();
