// Running the reference host as a user runs it, for the host's tests: a staged (or other)
// binary through /bin/sh (on Windows started itself), with the standard streams captured apart.
#pragma once

#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace HostTests {

using Strings = std::vector<std::string>;

struct HostOptions {
  std::string binary;        // empty: the staged host
  std::string stdoutPath;    // standard output goes there when given (not on Windows)
  std::string directory;     // the working directory, when given
  std::string shellSetup;    // shell commands run before the host (limits, traps; not on Windows)
  std::vector<TestSupport::EnvChange> env;
};

// The staged host program.
inline std::string StagedHost() {
#ifdef _WIN32
  return TestSupport::StageBin() + "varelle.exe";
#else
  return TestSupport::StageBin() + "varelle";
#endif
}

// Text as the tests compare it: a Windows program's standard streams are in text mode, so each
// line ends in CR LF there.
inline std::string WithUnixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

#ifdef _WIN32
// Windows: the host is started itself, in the given working directory (this process's own is
// changed for the run: the test programs run their tests one at a time). Its main thread's
// stack is what the program's header sets, 2 MB by the toolchain's default, the limit the
// POSIX form sets by ulimit. Its lines are read with LF ends.
inline TestSupport::ProcessResult RunHost(const Strings& arguments, const HostOptions& options = {}) {
  namespace fs = std::filesystem;
  if (!options.stdoutPath.empty() || !options.shellSetup.empty()) {
    ADD_FAILURE() << "no shell on Windows: a standard output file or shell setup cannot be given";
    return {};
  }
  Strings argv{options.binary.empty() ? StagedHost() : options.binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::error_code ec;
  const fs::path previous = fs::current_path(ec);
  if (!options.directory.empty()) {
    fs::current_path(options.directory, ec);
    if (ec) {
      ADD_FAILURE() << "cannot change to " << options.directory << ": " << ec.message();
      return {};
    }
  }
  TestSupport::ProcessResult run = TestSupport::RunProcess(argv, options.env);
  if (!options.directory.empty()) fs::current_path(previous, ec);
  run.out = WithUnixLineEnds(run.out);
  run.err = WithUnixLineEnds(run.err);
  return run;
}
#else

// Runs the host with its stack limited to 2 MB, so that a walk whose depth the input decides
// fails here whatever the machine's own limit.
//
// In a sanitized build the leak checker's guess at the size of a dynamically allocated TLS
// block (here libgnutls's, touched when the host unloads the library and Xerces goes with it)
// reads a header that an ASan heap block does not have; depending on where the block lands it
// gets a bogus range and the checker crashes at exit. Not intercepting __tls_get_addr avoids
// that guess; the option means nothing to a build without sanitizers.
inline TestSupport::ProcessResult RunHost(const Strings& arguments, const HostOptions& options = {}) {
  const std::string binary = options.binary.empty() ? StagedHost() : options.binary;
  std::string script = "ulimit -s 2048 2>/dev/null; ";
  if (!options.directory.empty()) script += "cd '" + options.directory + "' || exit 99; ";
  script += options.shellSetup;
  script += " exec \"$0\" \"$@\"";
  if (!options.stdoutPath.empty()) script += " >'" + options.stdoutPath + "'";
  Strings argv{"/bin/sh", "-c", script, binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer =
      (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "intercept_tls_get_addr=0";
  std::vector<TestSupport::EnvChange> env{{"ASAN_OPTIONS", sanitizer}};
  env.insert(env.end(), options.env.begin(), options.env.end());
  return TestSupport::RunProcess(argv, env);
}
#endif

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The command line a test ran, for its failure messages.
inline std::string Describe(const Strings& arguments) {
  std::string text = "varelle";
  for (const std::string& a : arguments) text += " " + a;
  return text;
}

}  // namespace HostTests
