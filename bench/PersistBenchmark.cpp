// What saving and restoring every value of a 100,000-entry database costs next to a bare
// SAX2 validating scan of the saved text with the saved-values schema. Prints the medians, the
// ratios beside their goals, and whether each is met. A benchmark, not a test: it exits 0
// whether the goals are met or not, and 1 only when it could not measure.
#include "BenchCommon.h"
#include "DatabaseGenerator.h"
#include "HostValues.h"

#include "shell/Layout.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using BenchSupport::RefPtr;
using BenchSupport::Stopwatch;
using BenchSupport::Median;
using BenchSupport::Timed;
using BenchSupport::ValidatingScanner;
using BenchSupport::Varelle;
using VarelleClient::HostString;

constexpr long kSize = 100000;
// With seven samples Median returns one that was really measured: the fourth of the sorted times,
// index 7 / 2 = 3.
constexpr int kRounds = 7;
constexpr double kMostLoadRatio = 1.5;
constexpr double kMostSaveRatio = 1.0;

// Standard output is flushed first so that results already printed come before the error when both
// streams go to one place. std::exit does not unwind the stack, so the locals of main are not
// destroyed on this path.
[[noreturn]] void Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "bench_persist: %s\n", message.c_str());
  std::exit(1);
}

// Takes no reference of its own: the returned pointer is good only while the caller's RefPtr keeps
// the set alive.
hyIVarelle* Face(const RefPtr<Varelle>& set) { return static_cast<hyIVarelle*>(set.get()); }

// Counts the parser's messages; a scan with any fails the benchmark.
class CountingHandler : public xercesc::DefaultHandler {
public:
  void warning(const xercesc::SAXParseException&) override { ++messages; }
  void error(const xercesc::SAXParseException&) override { ++messages; }
  void fatalError(const xercesc::SAXParseException&) override { ++messages; }
  long messages = 0;
};

// The bare SAX2 validating scan (BenchSupport::ValidatingScanner) of a text in memory.
void SaxScan(const std::string& text, const std::string& schema) {
  // Declared before the reader, which reports to it, so it outlives the reader on every way out.
  CountingHandler handler;
  XMLCh* location = xercesc::XMLString::transcode(schema.c_str());
  std::unique_ptr<xercesc::SAX2XMLReader> reader = ValidatingScanner(location, handler);
  // The last argument, false, leaves the buffer with the caller: the parser reads text in place,
  // so text must stay unchanged until parse returns.
  xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                   "saved values", false);
  // An exception counts as one more message, so an aborted parse fails the same test below, after
  // the reader and the location have been released.
  try {
    reader->parse(input);
  } catch (...) {
    handler.messages++;
  }
  reader.reset();
  xercesc::XMLString::release(&location);
  if (handler.messages != 0) Fail("the SAX2 scan of the saved text reported messages");
}


void Check(nsresult rv, const char* what) {
  if (NS_FAILED(rv)) Fail(std::string(what) + " failed");
}

}  // namespace

int main() {
  const std::string root = BenchSupport::ScratchDir();
  // Both directories end in a slash because file names are appended to them directly below.
  Orvane::Installation installation{root + "/propertyDB/", root + "/schemas/"};
  std::error_code error;
  // The error_code overloads report through error instead of throwing. The copy is skipped once
  // creating the directories has failed, so the one test after it covers both steps.
  std::filesystem::create_directories(installation.databaseDirectory, error);
  if (!error) {
    std::filesystem::copy(Orvane::Layout::SchemasDirectory(), installation.schemasDirectory,
                          std::filesystem::copy_options::recursive, error);
  }
  if (error) Fail("cannot copy the schemas: " + error.message());
  const std::string path = installation.databaseDirectory + "PropertiesDB.xml";
  {
    // The enclosing block closes the stream, and so flushes it, before the set is built from the
    // same path.
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    BenchData::WriteDatabase(out, kSize);
    if (!out) Fail("cannot write " + path);
  }

  long values = 0, set = 0;
  {
    RefPtr<Varelle> built;
    try {
      built = RefPtr<Varelle>::Adopt(
          new Varelle("bench", "ALL", hyOptionsMap(), false, path, false, installation));
    } catch (const std::exception& refused) {
      Fail(std::string("the set was not built: ") + refused.what());
    }
    // Every value the host may edit is set explicitly, so the save writes them all.
    for (const VarelleHost::TreeEntry& entry : VarelleHost::ReadSet(Face(built), true)) {
      if (!entry.view.hasValue) continue;
      ++values;
      RefPtr<hyIProperty> property;
      // A read-only entry or a failed lookup stays counted in values but not in set, so the second
      // printed count can be the smaller one.
      if (entry.view.readOnly ||
          NS_FAILED(Face(built)->GetProperty(entry.view.id.c_str(), property.Receive()))) {
        continue;
      }
      if (BenchSupport::SetOtherValue(property.get(), entry.view)) ++set;
    }

    // This save is not timed; its text is the common input of every scan and every load below.
    HostString first;
    Check(Face(built)->SaveValues(first.Out()), "SaveValues");
    const std::string text = first.str();
    const std::string schema = installation.schemasDirectory + "PropertiesSaveSetting.xsd";
    std::printf("bench_persist: %ld entries, %ld values listed, %ld set; saved text %zu bytes\n",
                kSize, values, set, text.size());

    std::vector<double> scan, save, load;
    // Each round times all three operations in turn, so a slow spell of the machine tends to touch
    // all of them rather than one series.
    for (int round = 0; round < kRounds; ++round) {
      scan.push_back(Timed([&] { SaxScan(text, schema); }));
      save.push_back(Timed([&] {
        // Declared inside the timed call, so its destruction is part of the measured save.
        HostString saved;
        Check(Face(built)->SaveValues(saved.Out()), "SaveValues");
      }));
      load.push_back(Timed([&] { Check(Face(built)->LoadValues(text.c_str()), "LoadValues"); }));
    }
    const double s = Median(scan), w = Median(save), r = Median(load);
    std::printf("SAX2 validating scan of the saved text: %8.1f ms\n", s * 1e3);
    std::printf("SaveValues:                             %8.1f ms\n", w * 1e3);
    std::printf("LoadValues:                             %8.1f ms\n", r * 1e3);
    // The verdict uses the unrounded ratio: 1.503 prints as 1.50x and is still "not met", while
    // exactly 1.5 is "met".
    std::printf("LoadValues 100k: %.2fx the SAX2 scan (goal %.1fx): %s\n", r / s, kMostLoadRatio,
                r / s <= kMostLoadRatio ? "met" : "not met");
    std::printf("SaveValues 100k: %.2fx the SAX2 scan (goal %.1fx): %s\n", w / s, kMostSaveRatio,
                w / s <= kMostSaveRatio ? "met" : "not met");
  }
  return 0;
}
