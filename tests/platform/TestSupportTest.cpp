// The tests' own support where a fault would hide others: scratch folders whose paths do not
// depend on where the checkout lies, and a program that cannot be started.
#include "support/TestSupport.h"

#include <filesystem>
#include <string>

namespace {

// A scratch folder lies outside the build and source trees, so no test's paths grow with the
// depth of the checkout; it exists and is the running test's alone.
TEST(Scratch, FoldersLieOutsideTheCheckout) {
  const std::string scratch = TestSupport::ScratchDir();
  for (const std::string& tree : {TestSupport::PlatformPath(VARELLE_TEST_BINARY_DIR),
                                 TestSupport::PlatformPath(VARELLE_SOURCE_DIR)}) {
    EXPECT_NE(scratch.compare(0, tree.size(), tree), 0) << scratch << " lies in " << tree;
  }
  EXPECT_TRUE(std::filesystem::is_directory(scratch)) << scratch;
  EXPECT_NE(scratch.find("Scratch.FoldersLieOutsideTheCheckout"), std::string::npos) << scratch;
}

// A program that cannot be started is told at once, with the reason, not as a program that
// ran and said nothing.
TEST(Processes, AProgramThatCannotBeStartedIsToldWithTheReason) {
  const std::string missing = TestSupport::ScratchDir() + "no-such-program";
  const TestSupport::ProcessResult run = TestSupport::RunProcess({missing, "x"});
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_NE(run.err.find("cannot start " + missing + ": "), std::string::npos) << run.err;
  EXPECT_GT(run.err.size(), ("cannot start " + missing + ": \n").size()) << run.err;
}

}  // namespace
