// What building a property set costs next to a bare validating parse of the same file, and
// what the set's everyday operations cost, over generated databases of growing size, rich and
// plain. Prints a table of median times, the ratios of construction to the bare parses, the
// growth of construction, the memory a set keeps, what its release costs and the peak RSS of
// building one, and whether each target is met (with --json FILE, the figures and targets as
// JSON as well). A benchmark, not a test: it exits 0 whether the targets are met or not, and
// 1 only when it could not measure (a database refused, an operation failing).
#include "BenchCommon.h"
#include "DatabaseGenerator.h"
#include "HostValues.h"
#include "TreeReader.h"

#include "base/Frames.h"
#include "hyIBooleanProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringProperty.h"
#include "shell/Layout.h"

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using BenchSupport::RefPtr;
using BenchSupport::Stopwatch;
using BenchSupport::Median;
using BenchSupport::Timed;
using BenchSupport::ValidatingScanner;
using BenchSupport::Varelle;
using VarelleClient::HostString;
using VarelleClient::QueryTo;

// A timed sample repeats its operation until it has taken this long, so that operations of
// microseconds are not timed one call at a time; it stops after kMostRepeats calls.
constexpr double kSampleSeconds = 0.05;
constexpr long kMostRepeats = 100000;
constexpr int kMostRounds = 100;

// The targets.
constexpr long kTargetSize = 100000;
constexpr long kLargerTargetSize = 200000;
constexpr long kGrowthFrom = 10000;  // the growth is fitted over this size and larger ones
constexpr double kMostScanRatio = 1.2;
constexpr double kMostGrowthExponent = 1.1;
constexpr double kMostPeakMiB = 150.0;
constexpr double kMostBytesPerProperty = 600.0;
constexpr double kMostReleaseSeconds = 0.010;

[[noreturn]] void Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "bench_construction: %s\n", message.c_str());
  std::exit(1);
}

// ---- Arguments ----

struct Arguments {
  std::vector<long> sizes{1000, 10000, 100000, 200000};
  std::vector<bool> rich{true, false};  // the styles, rich first
  int rounds = 5;
  std::string json;  // where the figures go as JSON too; empty: nowhere
};

[[noreturn]] void Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "bench_construction: %s\n", problem.c_str());
  std::fprintf(problem.empty() ? stdout : stderr,
               "usage: bench_construction [--sizes N,N,...] [--styles rich,plain] [--rounds N] "
               "[--json FILE]\n"
               "  --sizes   database sizes in entries, %ld to %ld each (default "
               "1000,10000,100000,200000)\n"
               "  --styles  rich (rules, comments, markers), plain (none of them), or both "
               "(default)\n"
               "  --rounds  rounds per size, 1 to %d; each figure is the median (default 5)\n"
               "  --json    also write the figures and the targets as JSON to FILE\n",
               BenchData::kFewestEntries, BenchData::kMostEntries, kMostRounds);
  std::exit(problem.empty() ? 0 : 2);
}

long ReadNumber(const std::string& text, long lowest, long highest, const char* what) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < lowest || value > highest) {
    Usage(std::string(what) + " must be a whole number from " + std::to_string(lowest) + " to " +
          std::to_string(highest) + ", not \"" + text + "\"");
  }
  return value;
}

Arguments ReadArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") Usage("");
    if (flag != "--sizes" && flag != "--rounds" && flag != "--styles" && flag != "--json") {
      Usage("unknown argument \"" + flag + "\"");
    }
    if (i + 1 >= argc) Usage(flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--rounds") {
      args.rounds = static_cast<int>(ReadNumber(value, 1, kMostRounds, "--rounds"));
      continue;
    }
    if (flag == "--json") {
      if (value.empty()) Usage("--json needs a file name");
      args.json = value;
      continue;
    }
    if (flag == "--styles") {
      const bool rich = value.find("rich") != std::string::npos;
      const bool plain = value.find("plain") != std::string::npos;
      if (value != "rich" && value != "plain" && value != "rich,plain" && value != "plain,rich") {
        Usage("--styles takes rich, plain or rich,plain, not \"" + value + "\"");
      }
      args.rich.clear();
      if (rich) args.rich.push_back(true);
      if (plain) args.rich.push_back(false);
      continue;
    }
    args.sizes.clear();
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
      args.sizes.push_back(
          ReadNumber(item, BenchData::kFewestEntries, BenchData::kMostEntries, "a size"));
    }
    if (args.sizes.empty()) Usage("--sizes needs at least one size");
  }
  std::sort(args.sizes.begin(), args.sizes.end());
  args.sizes.erase(std::unique(args.sizes.begin(), args.sizes.end()), args.sizes.end());
  return args;
}

// ---- The installation and its databases ----

struct Database {
  long size = 0;
  bool rich = true;
  std::string path;
  std::uintmax_t bytes = 0;
  BenchData::DatabaseShape shape;
};

// <scratch>/propertyDB/ and <scratch>/schemas/, the latter a copy of the shipped schemas.
Orvane::Installation MakeInstallation() {
  const std::string root = BenchSupport::ScratchDir();
  Orvane::Installation installation{root + "/propertyDB/", root + "/schemas/"};
  std::error_code error;
  std::filesystem::create_directories(installation.databaseDirectory, error);
  if (!error) {
    std::filesystem::copy(Orvane::Layout::SchemasDirectory(), installation.schemasDirectory,
                          std::filesystem::copy_options::recursive, error);
  }
  if (error) {
    Fail("cannot copy the schemas of " + Orvane::Layout::SchemasDirectory() + " into " + root +
         ": " + error.message());
  }
  return installation;
}

const char* StyleName(bool rich) { return rich ? "rich" : "plain"; }

std::string Label(const Database& db) { return std::to_string(db.size) + " " + StyleName(db.rich); }

Database Generate(const Orvane::Installation& installation, long size, bool rich) {
  Database db;
  db.size = size;
  db.rich = rich;
  db.path = installation.databaseDirectory + "PropertiesDB-" + std::to_string(size) + "-" +
            StyleName(rich) + ".xml";
  std::ofstream out(db.path, std::ios::trunc | std::ios::binary);
  BenchData::DatabaseStyle style;
  style.rich = rich;
  db.shape = BenchData::WriteDatabase(out, size, style);
  out.close();
  std::error_code error;
  db.bytes = std::filesystem::file_size(db.path, error);
  if (!out || error) Fail("cannot write " + db.path);
  return db;
}

RefPtr<Varelle> Build(const Database& db, const Orvane::Installation& installation) {
  try {
    return RefPtr<Varelle>::Adopt(
        new Varelle("bench", "ALL", hyOptionsMap(), false, db.path, false, installation));
  } catch (const std::exception& refused) {
    Fail("the set of " + db.path + " was not built: " + refused.what());
  }
}

// ---- The bare parses ----

std::string Narrow(const XMLCh* text) {
  char* narrow = xercesc::XMLString::transcode(text);
  std::string copy = narrow != nullptr ? narrow : "";
  xercesc::XMLString::release(&narrow);
  return copy;
}

// Counts elements and every message of the parser (a warning fails a construction too).
class CountingHandler : public xercesc::DefaultHandler {
public:
  void startElement(const XMLCh*, const XMLCh*, const XMLCh*, const xercesc::Attributes&) override {
    ++elements;
  }
  void warning(const xercesc::SAXParseException& e) override { Record(e); }
  void error(const xercesc::SAXParseException& e) override { Record(e); }
  void fatalError(const xercesc::SAXParseException& e) override { Record(e); }

  long elements = 0;
  long messages = 0;
  std::string first;

private:
  void Record(const xercesc::SAXParseException& e) {
    if (messages++ == 0) first = Narrow(e.getMessage());
  }
};

class XmlText {
public:
  explicit XmlText(const std::string& text) : text_(xercesc::XMLString::transcode(text.c_str())) {}
  ~XmlText() { xercesc::XMLString::release(&text_); }
  XmlText(const XmlText&) = delete;
  XmlText& operator=(const XmlText&) = delete;
  const XMLCh* get() const { return text_; }

private:
  XMLCh* text_;
};

// Runs a parse; the parser library's exceptions end the benchmark with their message.
template <class Parse>
void Parsing(const std::string& path, const char* parser, Parse&& parse) {
  try {
    parse();
  } catch (const xercesc::XMLException& e) {
    Fail(std::string(parser) + " of " + path + " threw: " + Narrow(e.getMessage()));
  }
}

void CheckClean(const CountingHandler& handler, const std::string& path, const char* parser) {
  if (handler.messages != 0) {
    Fail(std::string(parser) + " reported " + std::to_string(handler.messages) + " message(s) on " +
         path + ", the first: " + handler.first);
  }
}

// The bare SAX2 validating scan of a file (BenchSupport::ValidatingScanner). Returns the number
// of elements.
long SaxScan(const std::string& path, const std::string& schema) {
  CountingHandler handler;
  {
    XmlText location(schema);
    const std::unique_ptr<xercesc::SAX2XMLReader> reader = ValidatingScanner(location.get(), handler);
    Parsing(path, "the SAX2 scan", [&] { reader->parse(XmlText(path).get()); });
  }
  CheckClean(handler, path, "the SAX2 scan");
  return handler.elements;
}

// A DOM validating parse with the same settings; the document goes with the parser.
void DomParse(const std::string& path, const std::string& schema) {
  CountingHandler handler;
  {
    xercesc::XercesDOMParser parser;
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    XmlText location(schema);
    parser.setExternalNoNamespaceSchemaLocation(location.get());
    parser.setErrorHandler(&handler);
    Parsing(path, "the DOM parse", [&] { parser.parse(XmlText(path).get()); });
    if (parser.getDocument() == nullptr) Fail("the DOM parse of " + path + " gave no document");
  }
  CheckClean(handler, path, "the DOM parse");
}

// ---- Memory ----

std::size_t InUseBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // heap chunks in use and mmapped ones
}

std::size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// What the child that built the largest set saw.
struct PeakReport {
  bool built = false;
  long peakKiB = 0;            // ru_maxrss after the construction
  std::size_t startBytes = 0;  // resident at the child's start
  std::size_t keptBytes = 0;   // resident after the construction, nothing trimmed
  char message[512] = {};
};

// Builds the set of db in a child process that does nothing else, and reports its peak and
// kept RSS through a pipe. Call it before the process has built anything large: a child starts
// with the resident size of its parent.
PeakReport MeasurePeak(const Database& db, const Orvane::Installation& installation) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    close(pipeEnds[0]);
    PeakReport report;
    report.startBytes = ResidentBytes();
    try {
      RefPtr<Varelle> set = RefPtr<Varelle>::Adopt(
          new Varelle("bench", "ALL", hyOptionsMap(), false, db.path, false, installation));
      report.keptBytes = ResidentBytes();
      struct rusage usage {};
      getrusage(RUSAGE_SELF, &usage);
      report.peakKiB = usage.ru_maxrss;
      report.built = true;
      set.Forget();  // the process ends next; the teardown is not measured
    } catch (const std::exception& refused) {
      std::snprintf(report.message, sizeof report.message, "%s", refused.what());
    }
    const ssize_t written = write(pipeEnds[1], &report, sizeof report);
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);  // no exit handlers
  }
  close(pipeEnds[1]);
  PeakReport report;
  std::size_t got = 0;
  while (got < sizeof report) {
    const ssize_t n =
        read(pipeEnds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof report) Fail("the child that built the largest set sent no report");
  if (!report.built) {
    Fail("the child could not build the set of " + db.path + ": " + report.message);
  }
  return report;
}

// ---- The host's side ----

hyIVarelle* Face(const RefPtr<Varelle>& set) { return static_cast<hyIVarelle*>(set.get()); }

RefPtr<hyIProperty> Find(const RefPtr<Varelle>& set, const std::string& id) {
  RefPtr<hyIProperty> property;
  if (NS_FAILED(Face(set)->GetProperty(id.c_str(), property.Receive())) || !property) {
    Fail("no property " + id);
  }
  return property;
}

// Gives the listed value property another value than it has; true when it is explicitly set
// afterwards.
bool SetOtherValue(const RefPtr<Varelle>& set, const VarelleHost::PropertyView& view) {
  return BenchSupport::SetOtherValue(Find(set, view.id).get(), view);
}

// Sets one in ten of the listed values that the host may edit, spread over the listing.
long SetTenthOfValues(const RefPtr<Varelle>& set, const VarelleHost::Tree& listing,
                      long& valuesListed) {
  long seen = 0, taken = 0;
  for (const VarelleHost::TreeEntry& entry : listing) {
    if (!entry.view.hasValue) continue;
    if (!entry.view.readOnly && taken * 10 <= seen && SetOtherValue(set, entry.view)) ++taken;
    ++seen;
  }
  valuesListed = seen;
  return taken;
}

long CountOccurrences(const std::string& text, const std::string& word) {
  long count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// ---- Measurement ----

// Seconds per call of op, which returns the seconds of its timed part: op is repeated until
// the timed parts add up to kSampleSeconds.
double Sample(const std::function<double()>& op) {
  double total = 0.0;
  long calls = 0;
  do {
    total += op();
    ++calls;
  } while (total < kSampleSeconds && calls < kMostRepeats);
  return total / static_cast<double>(calls);
}


enum Measured {
  kConstruction,
  kSaxScan,
  kDomParse,
  kWalk,
  kValueChange,
  kSave,
  kLoad,
  kUpdateOptions,
  kRelease,  // timed with each construction, not in a round of its own
  kMeasuredCount
};

const char* const kMeasuredNames[kMeasuredCount] = {
    "construction (target ALL)", "SAX2 validating scan",     "DOM validating parse",
    "listing walk",              "value change, rule source", "SaveValues (10% set)",
    "LoadValues of that text",   "UpdateOptions, new value", "release of the set"};

// The keys of the figures in the JSON report.
const char* const kMeasuredKeys[kMeasuredCount] = {
    "construction", "saxScan", "domParse",      "listingWalk", "valueChange",
    "saveValues",   "loadValues", "updateOptions", "release"};

// What a plain database has nothing for: it holds no rules.
bool Applies(Measured what, bool rich) {
  return rich || (what != kValueChange && what != kUpdateOptions);
}

// The figures of one size.
struct SizeResult {
  Database db;
  double median[kMeasuredCount] = {};
  long elements = 0;      // counted by the SAX2 scan
  long listed = 0;        // entries of the listing walk
  long valuesListed = 0;  // listed entries holding a value
  long valuesSet = 0;     // of them explicitly set before the save
  long valuesSaved = 0;   // entries of the saved text
  double bytesPerProperty = 0.0;
  std::size_t keptBytes = 0;
};

// Everything one size needs between rounds: its kept set and the texts and switches that the
// measured operations reuse.
class SizeBench {
public:
  SizeBench(const Database& db, const Orvane::Installation& installation)
      : db_(db),
        installation_(installation),
        schema_(installation.schemasDirectory + "PropertiesDB.xsd") {
    result_.db = db;
  }

  // Builds the kept set, measuring the heap it keeps, and prepares what the operations use.
  void Prepare() {
    const std::size_t before = InUseBytes();
    set_ = Build(db_, installation_);
    const std::size_t after = InUseBytes();
    result_.keptBytes = after > before ? after - before : 0;
    result_.bytesPerProperty =
        static_cast<double>(result_.keptBytes) / static_cast<double>(db_.shape.properties);

    const VarelleHost::Tree listing = VarelleHost::ReadSet(Face(set_), true);
    result_.listed = static_cast<long>(listing.size());
    result_.valuesSet = SetTenthOfValues(set_, listing, result_.valuesListed);
    HostString saved;
    if (NS_FAILED(Face(set_)->SaveValues(saved.Out())) || saved.IsNull()) Fail("SaveValues failed");
    savedText_ = saved.str();
    result_.valuesSaved = CountOccurrences(savedText_, "<property ");
    source_ = QueryTo<hyIBooleanProperty>(Find(set_, db_.shape.ruleSource));
    if (!source_) Fail(db_.shape.ruleSource + " is not a Boolean");
    if (db_.rich) CheckReach();
  }

  double Run(Measured what) {
    switch (what) {
      case kConstruction: {
        // The release is timed apart: it is no part of the construction.
        double released = 0.0;
        long calls = 0;
        const double built = Sample([&] {
          RefPtr<Varelle> set;
          const double seconds = Timed([&] { set = Build(db_, installation_); });
          released += Timed([&] { set.Reset(); });
          ++calls;
          return seconds;
        });
        releases_.push_back(released / static_cast<double>(calls));
        return built;
      }
      case kSaxScan:
        return Sample(
            [this] { return Timed([&] { result_.elements = SaxScan(db_.path, schema_); }); });
      case kDomParse:
        return Sample([this] { return Timed([&] { DomParse(db_.path, schema_); }); });
      case kWalk:
        return Sample([this] {
          VarelleHost::Tree listing;  // let go after the timing, as a host keeps it a while
          return Timed([&] { listing = VarelleHost::ReadSet(Face(set_), true); });
        });
      case kValueChange:
        return Sample([this] {
          PRInt32 value = 0;
          source_->GetValue(&value);
          return Timed([&] { Check(source_->SetValue(value == 0 ? 1 : 0), "SetValue"); });
        });
      case kSave:
        return Sample([this] {
          HostString text;
          return Timed([&] { Check(Face(set_)->SaveValues(text.Out()), "SaveValues"); });
        });
      case kLoad:
        return Sample([this] {
          return Timed([&] { Check(Face(set_)->LoadValues(savedText_.c_str()), "LoadValues"); });
        });
      case kUpdateOptions:
        return Sample([this] {
          const std::string& value = db_.shape.optionValues[optionTurn_ ^= 1];
          return Timed([&] { UpdateOptions(value); });
        });
      case kRelease:
      case kMeasuredCount:
        break;
    }
    return 0.0;
  }

  // Every measured operation once per round, the order turned by one each round.
  SizeResult Measure(int rounds) {
    std::vector<double> samples[kMeasuredCount];
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < kRelease; ++i) {
        const auto what = static_cast<Measured>((round + i) % kRelease);
        if (Applies(what, db_.rich)) samples[what].push_back(Run(what));
      }
    }
    samples[kRelease] = releases_;
    for (int i = 0; i < kMeasuredCount; ++i) {
      result_.median[i] = samples[i].empty() ? 0.0 : Median(samples[i]);
    }
    set_.Reset();
    source_.Reset();
    return result_;
  }

private:
  // The changes that are timed must reach what they should: the rule source its rule's target,
  // the option the group whose enableIf and disableIf test it. Leaves the source at 0, its
  // default, and the option at its second value.
  void CheckReach() {
    const BenchData::DatabaseShape& shape = db_.shape;
    RefPtr<hyIProperty> ruleTarget = Find(set_, shape.ruleTarget);
    RefPtr<hyIProperty> optionTarget = Find(set_, shape.optionTarget);
    for (PRInt32 value : {1, 0}) {
      Check(source_->SetValue(value), "SetValue");
      if (Disabled(ruleTarget) != (value == 0)) {
        Fail(shape.ruleSource + "=" + std::to_string(value) + " did not reach " + shape.ruleTarget);
      }
    }
    for (int turn : {0, 1}) {
      UpdateOptions(shape.optionValues[turn]);
      if (Disabled(optionTarget) != (turn == 1)) {
        Fail(shape.option + "=" + shape.optionValues[turn] + " did not reach " +
             shape.optionTarget);
      }
    }
    optionTurn_ = 1;
  }

  static bool Disabled(const RefPtr<hyIProperty>& property) {
    PRBool disabled = 0;
    property->GetDisabled(&disabled);
    return disabled != 0;
  }

  // Inside the writer frame, as the manager calls it.
  void UpdateOptions(const std::string& value) {
    const hyOptionsMap options{{db_.shape.option, value}};
    Check(Orvane::WriterFrame(*set_,
                              [&] {
                                set_->UpdateOptions(options);
                                return NS_OK;
                              }),
          "UpdateOptions");
  }

  void Check(nsresult rv, const char* call) {
    if (NS_FAILED(rv)) Fail(std::string(call) + " failed on the set of " + db_.path);
  }

  Database db_;
  Orvane::Installation installation_;
  std::string schema_;
  RefPtr<Varelle> set_;
  RefPtr<hyIBooleanProperty> source_;
  std::string savedText_;
  int optionTurn_ = 0;
  std::vector<double> releases_;  // seconds per release, one figure per construction round
  SizeResult result_;
};

// ---- Report ----

std::string Time(double seconds) {
  char text[32];
  if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  } else if (seconds < 1.0) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  }
  return text;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

const SizeResult* FindSize(const std::vector<SizeResult>& results, long size, bool rich) {
  for (const SizeResult& r : results) {
    if (r.db.size == size && r.db.rich == rich) return &r;
  }
  return nullptr;
}

void PrintRow(const char* label, const std::vector<SizeResult>& results,
              const std::function<std::string(const SizeResult&)>& cell) {
  std::printf("  %-30s", label);
  for (const SizeResult& r : results) std::printf(" %14s", cell(r).c_str());
  std::printf("\n");
}

std::string Number(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The fitted growth exponent of construction over one style's sizes from kGrowthFrom up;
// false with fewer than two such sizes.
bool GrowthExponent(const std::vector<SizeResult>& results, bool rich, double& exponent) {
  std::vector<std::pair<double, double>> points;
  for (const SizeResult& r : results) {
    if (r.db.rich != rich || r.db.size < kGrowthFrom || r.median[kConstruction] <= 0.0) continue;
    points.emplace_back(static_cast<double>(r.db.size), r.median[kConstruction]);
  }
  if (points.size() < 2) return false;
  exponent = BenchSupport::FittedExponent(points);
  return true;
}

// One target: what it says, the figure and its limit (in the unit the format shows).
struct Target {
  std::string goal;
  bool measured = false;
  double value = 0.0;
  double limit = 0.0;
  std::string unit;  // "x", "B", "MiB", "ms", "" (an exponent)
};

std::string Shown(double value, const std::string& unit) {
  if (unit == "x") return Number(value, "%.2f x");
  if (unit == "B") return Number(value, "%.0f B");
  if (unit == "MiB") return Number(value, "%.1f MiB");
  if (unit == "ms") return Number(value, "%.2f ms");
  return Number(value, "%.2f");
}

std::vector<Target> Targets(const std::vector<SizeResult>& results, const PeakReport& peak,
                            long peakSize) {
  std::vector<Target> targets;
  auto add = [&](const std::string& goal, const SizeResult* r, double value, double limit,
                 const char* unit) {
    Target t;
    t.goal = goal;
    t.measured = r != nullptr;
    t.value = r != nullptr ? value : 0.0;
    t.limit = limit;
    t.unit = unit;
    targets.push_back(t);
  };
  for (bool rich : {false, true}) {
    for (long size : {kTargetSize, kLargerTargetSize}) {
      const SizeResult* r = FindSize(results, size, rich);
      add("build " + std::to_string(size / 1000) + "k " + StyleName(rich) + " / SAX2 scan", r,
          r ? r->median[kConstruction] / r->median[kSaxScan] : 0.0, kMostScanRatio, "x");
    }
  }
  for (bool rich : {false, true}) {
    double exponent = 0.0;
    const bool fitted = GrowthExponent(results, rich, exponent);
    Target t;
    t.goal = std::string("build growth exponent in entries, ") + StyleName(rich) + " (10k and up)";
    t.measured = fitted;
    t.value = exponent;
    t.limit = kMostGrowthExponent;
    targets.push_back(t);
  }
  for (bool rich : {false, true}) {
    const SizeResult* r = FindSize(results, kTargetSize, rich);
    add(std::string("heap kept per property, 100k ") + StyleName(rich) + ", untrimmed", r,
        r ? r->bytesPerProperty : 0.0, kMostBytesPerProperty, "B");
  }
  for (bool rich : {false, true}) {
    const SizeResult* r = FindSize(results, kTargetSize, rich);
    add(std::string("release of the 100k ") + StyleName(rich) + " set", r,
        r ? r->median[kRelease] * 1e3 : 0.0, kMostReleaseSeconds * 1e3, "ms");
  }
  Target rss;
  rss.goal = "peak RSS building 100k rich";
  rss.measured = peakSize == kTargetSize;
  rss.value = static_cast<double>(peak.peakKiB) / 1024.0;
  rss.limit = kMostPeakMiB;
  rss.unit = "MiB";
  targets.push_back(rss);
  return targets;
}

void Report(const std::vector<SizeResult>& results, const PeakReport& peak, long peakSize,
            int rounds, const std::vector<Target>& targets) {
  std::printf("\nDatabases\n");
  PrintRow("", results, [](const SizeResult& r) { return Label(r.db); });
  PrintRow("entries", results,
           [](const SizeResult& r) { return std::to_string(r.db.shape.entries); });
  PrintRow("nodes / groups", results, [](const SizeResult& r) {
    return std::to_string(r.db.shape.nodes) + " / " + std::to_string(r.db.shape.groups);
  });
  PrintRow("properties (with a value)", results, [](const SizeResult& r) {
    return std::to_string(r.db.shape.properties) + " (" +
           std::to_string(r.db.shape.valueProperties) + ")";
  });
  PrintRow("property / option rules", results, [](const SizeResult& r) {
    return std::to_string(r.db.shape.propertyRules) + " / " +
           std::to_string(r.db.shape.optionRules);
  });
  PrintRow("file size", results, [](const SizeResult& r) {
    return Number(MiB(static_cast<double>(r.db.bytes)), "%.2f MiB");
  });
  PrintRow("elements (SAX2 count)", results,
           [](const SizeResult& r) { return std::to_string(r.elements); });
  PrintRow("entries listed by the walk", results,
           [](const SizeResult& r) { return std::to_string(r.listed); });
  PrintRow("values set / saved", results, [](const SizeResult& r) {
    return std::to_string(r.valuesSet) + " / " + std::to_string(r.valuesSaved);
  });

  std::printf("\nTimes (median of %d rounds; per call; - : a plain database has no rules)\n",
              rounds);
  PrintRow("", results, [](const SizeResult& r) { return Label(r.db); });
  for (int i = 0; i < kMeasuredCount; ++i) {
    PrintRow(kMeasuredNames[i], results, [i](const SizeResult& r) {
      return Applies(static_cast<Measured>(i), r.db.rich) ? Time(r.median[i]) : std::string("-");
    });
  }

  std::printf("\nRatios\n");
  PrintRow("construction / SAX2 scan", results, [](const SizeResult& r) {
    return Number(r.median[kConstruction] / r.median[kSaxScan], "%.2f x");
  });
  PrintRow("construction / DOM parse", results, [](const SizeResult& r) {
    return Number(r.median[kConstruction] / r.median[kDomParse], "%.2f x");
  });

  std::printf("\nGrowth of construction\n");
  for (bool rich : {true, false}) {
    const SizeResult* previous = nullptr;
    for (const SizeResult& r : results) {
      if (r.db.rich != rich) continue;
      if (previous != nullptr) {
        std::printf("  %s: %ld -> %ld entries (%.1f x): %.2f x the time\n", StyleName(rich),
                    previous->db.size, r.db.size,
                    static_cast<double>(r.db.size) / static_cast<double>(previous->db.size),
                    r.median[kConstruction] / previous->median[kConstruction]);
      }
      previous = &r;
    }
    double exponent = 0.0;
    if (GrowthExponent(results, rich, exponent)) {
      std::printf("  %s: fitted exponent from %ld entries up: %.2f (1 is linear)\n",
                  StyleName(rich), kGrowthFrom, exponent);
    }
  }

  std::printf("\nMemory a set keeps (mallinfo2 in-use bytes after construction minus before)\n");
  PrintRow("bytes per property", results,
           [](const SizeResult& r) { return Number(r.bytesPerProperty, "%.0f B"); });
  PrintRow("kept in all", results, [](const SizeResult& r) {
    return Number(MiB(static_cast<double>(r.keptBytes)), "%.2f MiB");
  });

  std::printf("\nBuilding the %ld-entry rich set alone, in a child process\n", peakSize);
  std::printf("  peak RSS (ru_maxrss)            %.1f MiB\n",
              static_cast<double>(peak.peakKiB) / 1024.0);
  std::printf("  RSS kept after construction     %.1f MiB (statm, nothing trimmed)\n",
              MiB(static_cast<double>(peak.keptBytes)));
  std::printf("  RSS at the child's start        %.1f MiB\n",
              MiB(static_cast<double>(peak.startBytes)));

  std::printf("\nTargets\n");
  for (const Target& t : targets) {
    const std::string what = t.goal + " <= " + Shown(t.limit, t.unit);
    if (!t.measured) {
      std::printf("  %-62s not measured in this run\n", what.c_str());
    } else {
      std::printf("  %-62s %-12s %s\n", what.c_str(), Shown(t.value, t.unit).c_str(),
                  t.value <= t.limit ? "met" : "not met");
    }
  }
}

// The figures and the targets as JSON, for a program that collects the goals of several
// benchmarks (bench_goals).
void WriteJson(const std::string& path, const std::vector<SizeResult>& results,
               const PeakReport& peak, long peakSize, const std::vector<Target>& targets) {
  nlohmann::json report;
  report["databases"] = nlohmann::json::array();
  for (const SizeResult& r : results) {
    nlohmann::json db;
    db["entries"] = r.db.size;
    db["style"] = StyleName(r.db.rich);
    db["properties"] = r.db.shape.properties;
    db["bytes"] = r.db.bytes;
    db["keptBytes"] = r.keptBytes;
    db["bytesPerProperty"] = r.bytesPerProperty;
    nlohmann::json seconds;
    for (int i = 0; i < kMeasuredCount; ++i) {
      if (Applies(static_cast<Measured>(i), r.db.rich)) seconds[kMeasuredKeys[i]] = r.median[i];
    }
    db["seconds"] = seconds;
    report["databases"].push_back(db);
  }
  report["peak"] = {{"entries", peakSize},
                    {"peakKiB", peak.peakKiB},
                    {"keptBytes", peak.keptBytes}};
  report["targets"] = nlohmann::json::array();
  for (const Target& t : targets) {
    nlohmann::json target{{"goal", t.goal}, {"measured", t.measured}, {"limit", t.limit},
                          {"unit", t.unit}};
    if (t.measured) {
      target["value"] = t.value;
      target["met"] = t.value <= t.limit;
    }
    report["targets"].push_back(target);
  }
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << report.dump(2) << "\n";
  out.close();
  if (!out) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = ReadArguments(argc, argv);
  const Orvane::Installation installation = MakeInstallation();

  std::printf(
      "bench_construction: %zu size(s) in %zu style(s), %d round(s) each, every figure the "
      "median of the rounds\n",
      args.sizes.size(), args.rich.size(), args.rounds);
  std::printf("schemas: a copy of %s\n", Orvane::Layout::SchemasDirectory().c_str());

  // The databases are written a stream at a time, so nothing of them stays in memory. Rich
  // ones first, each style by size.
  std::vector<Database> databases;
  for (bool rich : args.rich) {
    for (long size : args.sizes) databases.push_back(Generate(installation, size, rich));
  }

  // Before anything large is built here: the child starts with this process's resident size.
  // The 100k rich database when there is one, else the largest of the first style.
  const Database* peakDb = &databases[args.sizes.size() - 1];
  for (const Database& db : databases) {
    if (db.rich && db.size == kTargetSize) peakDb = &db;
  }
  const PeakReport peak = MeasurePeak(*peakDb, installation);

  // One construction first, so that the memory of the first size measured holds no one-time
  // state of the library or the parser.
  Build(databases.front(), installation).Reset();

  std::vector<SizeResult> results;
  for (const Database& db : databases) {
    std::printf("measuring %s...\n", Label(db).c_str());
    std::fflush(stdout);
    SizeBench bench(db, installation);
    bench.Prepare();
    results.push_back(bench.Measure(args.rounds));
  }
  const std::vector<Target> targets = Targets(results, peak, peakDb->size);
  Report(results, peak, peakDb->size, args.rounds, targets);
  if (!args.json.empty()) WriteJson(args.json, results, peak, peakDb->size, targets);
  return 0;
}
