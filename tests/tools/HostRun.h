// Running the reference host as a user runs it, for the host's tests: a staged (or other)
// binary through /bin/sh, with the standard streams captured apart.
#pragma once

#include "support/TestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace HostTests {

using Strings = std::vector<std::string>;

struct HostOptions {
  std::string binary;        // empty: the staged host
  std::string stdoutPath;    // standard output goes there when given
  std::string directory;     // the working directory, when given
  std::string shellSetup;    // shell commands run before the host (limits, traps)
  std::vector<TestSupport::EnvChange> env;
};

// Runs the host with its stack limited to 2 MB, so that a walk whose depth the input decides
// fails here whatever the machine's own limit.
//
// In a sanitized build the leak checker's guess at the size of a dynamically allocated TLS
// block (here libgnutls's, touched when the host unloads the library and Xerces goes with it)
// reads a header that an ASan heap block does not have; depending on where the block lands it
// gets a bogus range and the checker crashes at exit. Not intercepting __tls_get_addr avoids
// that guess; the option means nothing to a build without sanitizers.
inline TestSupport::ProcessResult RunHost(const Strings& arguments, const HostOptions& options = {}) {
  const std::string binary = options.binary.empty() ? TestSupport::StageBin() + "varelle" : options.binary;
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

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace HostTests
