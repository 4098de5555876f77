// Pieces every benchmark program shares, without GoogleTest or Google Benchmark: a scratch
// directory for generated inputs, a stopwatch, sets kept across the timed calls, and the
// statistics (Statistics.h).
#pragma once

#include "Statistics.h"
#include "base/RefPtr.h"
#include "propertyset/Varelle.h"

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <system_error>

namespace BenchSupport {

// The bare scan every ratio is measured against: a SAX2 reader that validates as the
// library's loader does (validation always, namespaces, schema, the schema file as the
// external no-namespace location), reporting to handler. location must outlive the reader.
inline std::unique_ptr<xercesc::SAX2XMLReader> ValidatingScanner(const XMLCh* location,
                                                                 xercesc::DefaultHandler& handler) {
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, true);
  reader->setFeature(xercesc::XMLUni::fgXercesDynamic, false);
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
  reader->setFeature(xercesc::XMLUni::fgXercesSchema, true);
  reader->setProperty(xercesc::XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation,
                      const_cast<XMLCh*>(location));
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  return reader;
}

using Orvane::RefPtr;
using Orvane::Varelle;

// A directory of this process under the system's temporary directory, removed at exit.
class ScratchDirectory {
public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "varelle-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot create a scratch directory from %s\n", pattern.c_str());
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

inline const std::string& ScratchDir() {
  static ScratchDirectory directory;
  return directory.Path();
}

// Writes text to <scratch>/name; returns the path. Exits when the file cannot be written: a
// benchmark without its input would time nothing.
inline std::string WriteScratchFile(const std::string& name, const std::string& text) {
  const std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// Wall-clock seconds since construction.
class Stopwatch {
public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The wall-clock seconds a call takes.
template <class Body>
double Timed(Body&& body) {
  Stopwatch watch;
  body();
  return watch.Seconds();
}

// Sets kept across the calls of a benchmark and between benchmarks, by database path; they go
// in ReleaseSets, while the library is still whole (not at static destruction).
inline std::map<std::string, RefPtr<Varelle>>& KeptSets() {
  static auto* sets = new std::map<std::string, RefPtr<Varelle>>();
  return *sets;
}
inline void ReleaseSets() { KeptSets().clear(); }

}  // namespace BenchSupport
