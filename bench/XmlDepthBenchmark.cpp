// Documents whose elements nest N deep: a saved-values text handed to LoadValues, with the
// nesting inside a <curValue> (which the schema refuses), and a database file, with the
// nesting inside the <values> list of a String property (which the schema lets through
// unread). The library refuses nesting past its depth bound as soon as the parser gets there;
// the time of the parse or the refusal should grow at most linearly with N.
#include "BenchSupport.h"

#include <map>
#include <string>

namespace {

using BenchSupport::RefPtr;
using BenchSupport::Varelle;

// N elements, each inside the one before.
std::string Nested(long n) {
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 9);
  for (long i = 0; i < n; ++i) text += "<a>";
  text += "x";
  for (long i = 0; i < n; ++i) text += "</a>";
  return text;
}

const std::string& SavedValuesText(long n) {
  static std::map<long, std::string> texts;
  auto it = texts.find(n);
  if (it != texts.end()) return it->second;
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertyValues>"
                           "<property id=\"p\"><curValue>" +
                           Nested(n) + "</curValue></property></PropertyValues>\n";
  return texts.emplace(n, text).first->second;
}

const std::string& NestedDatabase(long n) {
  static std::map<long, std::string> paths;
  auto it = paths.find(n);
  if (it != paths.end()) return it->second;
  const std::string entries =
      SetTests::Prop("p", "String", SetTests::Default("x") + "<values>" + Nested(n) + "</values>");
  const std::string path = BenchSupport::WriteScratchFile(
      "nested_" + std::to_string(n) + ".xml", SetTests::DatabaseText(entries));
  return paths.emplace(n, path).first->second;
}

// A set to load into: one String property p.
const std::string& PlainDatabase() {
  static const std::string path = BenchSupport::WriteScratchFile(
      "plain.xml", SetTests::DatabaseText(SetTests::Prop("p", "String", SetTests::Default("x"))));
  return path;
}

// Says whether the last document was refused, and for the nesting depth when the message
// names it.
void Label(benchmark::State& state, bool refused, const std::string& message) {
  if (!refused) {
    state.SetLabel("accepted");
  } else if (message.find("nest deeper") != std::string::npos) {
    state.SetLabel("refused: nesting depth");
  } else {
    state.SetLabel("refused");
  }
}

void BM_XmlDepth_LoadSavedValues(benchmark::State& state) {
  static BenchSupport::SizeBudget budget;
  static BenchSupport::SizeBudget constructionBudget;  // a set of one property: never near it
  const long n = state.range(0);
  const std::string& text = SavedValuesText(n);
  if (!budget.Admit(state, n)) return;
  RefPtr<Varelle> set = BenchSupport::KeptSet(state, PlainDatabase(), 1, constructionBudget,
                                              [](Varelle&) { return true; });
  if (!set) return;
  nsresult rv = NS_OK;
  BenchSupport::Stopwatch watch;
  for (auto _ : state) {
    rv = set->LoadValues(text.c_str());
  }
  if (state.iterations() > 0) budget.Record(n, watch.Seconds() / state.iterations());
  // The interface gives no message; the text is refused in any case (the schema allows no
  // element inside a value).
  Label(state, NS_FAILED(rv), std::string());
  state.SetComplexityN(n);
  state.counters["depth"] = static_cast<double>(n);
}

void BM_XmlDepth_DatabaseConstruction(benchmark::State& state) {
  static BenchSupport::SizeBudget budget;
  const long n = state.range(0);
  const std::string& path = NestedDatabase(n);
  if (!budget.Admit(state, n)) return;
  bool refused = false;
  std::string message;
  BenchSupport::Stopwatch watch;
  for (auto _ : state) {
    try {
      RefPtr<Varelle> set = SetTests::Build(path);
      refused = false;
      state.PauseTiming();  // the teardown is not part of the construction
      set.Reset();
      state.ResumeTiming();
    } catch (const Orvane::BuildError& error) {
      refused = true;
      message = error.what();
    }
  }
  if (state.iterations() > 0) budget.Record(n, watch.Seconds() / state.iterations());
  Label(state, refused, message);
  state.SetComplexityN(n);
  state.counters["depth"] = static_cast<double>(n);
}

void Sizes(benchmark::internal::Benchmark* b) { BenchSupport::DoublingSizes(b, 500, 64000); }

BENCHMARK(BM_XmlDepth_LoadSavedValues)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Complexity();
BENCHMARK(BM_XmlDepth_DatabaseConstruction)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Complexity();

}  // namespace

VARELLE_BENCHMARK_MAIN();
