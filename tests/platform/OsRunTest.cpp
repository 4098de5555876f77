// Running a program in place of this process: on POSIX systems the program replaces it, on
// Windows it runs as a child whose exit code this process takes. Either way the program gets
// its arguments exactly as given, and a program that cannot be started is named with the
// reason.
#include "support/TestSupport.h"

#include "os/Os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Arguments that a command line must quote: blanks, quotes, backslashes before a quote and at
// the end, an empty one.
const std::vector<std::string> kArguments = {
    "plain", "two words", "", "say \"hi\"", "C:\\with space\\", "a\\\\\"b", "back\\slash",
};
constexpr const char* kMarker = "--run-in-place-target";
constexpr int kExitCode = 7;

// Names the part of this test that the programs it starts run, for their children too.
void SetPart(const char* part) {
#ifdef _WIN32
  _putenv_s("VARELLE_RUN_PART", part);
#else
  ::setenv("VARELLE_RUN_PART", part, 1);
#endif
}

// This test program, run again three ways: the test itself starts a child (part "launch"),
// which runs this program in its place with the marker and the arguments (part "target");
// that program writes the arguments after the marker to a file, one per line, and ends with
// kExitCode.
TEST(OsRun, AProgramRunInPlaceGetsItsArgumentsUnchangedAndGivesItsExitCode) {
  const std::string part = TestSupport::ChildPart("VARELLE_RUN_PART");
  if (part == "target") {
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    std::ofstream out(TestSupport::ChildPart("VARELLE_RUN_OUT"), std::ios::binary);
    const auto marker = std::find(argv.begin(), argv.end(), kMarker);
    if (marker == argv.end()) out << "no marker\n";
    for (auto it = marker == argv.end() ? marker : marker + 1; it != argv.end(); ++it) out << *it << '\n';
    out.close();
    TestSupport::EndChildPart(out ? kExitCode : 1);
  }
  if (part == "launch") {
    std::vector<std::string> args{Os::ExecutablePath(),
                                  "--gtest_filter=OsRun.AProgramRunInPlaceGetsItsArgumentsUnchangedAndGivesItsExitCode",
                                  kMarker};
    args.insert(args.end(), kArguments.begin(), kArguments.end());
    SetPart("target");
    int exitCode = -1;
    std::string error;
    if (!Os::RunInPlaceOf(args, exitCode, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      TestSupport::EndChildPart(2);
    }
    TestSupport::EndChildPart(exitCode);
  }

  const std::string outFile = TestSupport::ScratchDir() + "arguments.txt";
  const TestSupport::ProcessResult run =
      TestSupport::RunThisTestAgain({{"VARELLE_RUN_PART", "launch"}, {"VARELLE_RUN_OUT", outFile}});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, kExitCode) << run.out << run.err;
  std::string expected;
  for (const std::string& argument : kArguments) expected += argument + '\n';
  EXPECT_EQ(TestSupport::ReadFile(outFile), expected);
}

TEST(OsRun, AProgramThatCannotBeStartedIsNamedWithTheReason) {
  const std::string missing = TestSupport::ScratchDir() + Os::ExecutableName("no-such-program");
  int exitCode = 42;
  std::string error;
  EXPECT_FALSE(Os::RunInPlaceOf({missing, "argument"}, exitCode, error));
  const std::string named = "cannot run " + missing + ": ";
  EXPECT_EQ(error.rfind(named, 0), 0u) << error;
  EXPECT_GT(error.size(), named.size()) << error;

  error.clear();
  EXPECT_FALSE(Os::RunInPlaceOf({}, exitCode, error));
  EXPECT_EQ(error, "no program to run");
}

}  // namespace
