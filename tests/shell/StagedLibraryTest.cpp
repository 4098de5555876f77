// The staged shared library as a host sees it: one exported symbol and nothing else of ours.
#include "support/TestSupport.h"

#include "ExportSources.h"

#include <sstream>

namespace {

TEST(StagedLibrary, ExportsOnlyTheOneFunction) {
  const TestSupport::ProcessResult nm =
      TestSupport::RunProcess({"nm", "-D", "--defined-only", ShellTest::StagedLibraryPath()});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::vector<std::string> names;
  std::istringstream in(nm.out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    names.push_back(line.substr(line.find_last_of(' ') + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"NSCreateInstanceByContractID"})) << nm.out;
}

}  // namespace
