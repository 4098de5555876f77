// The trace logger: in-process capture, and the trace file or standard error named by
// QM_LOGGER_TRACE in a host process.
#include "support/TestSupport.h"

#include "os/Os.h"
#include "qm_logger/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

namespace {

// An empty value counts as unset. NoTraceLinesWhenTracingIsOff holds the host to the same rule: it
// runs it with an empty value and expects no trace.
bool TraceEnvironmentSet() {
  const char* value = std::getenv("QM_LOGGER_TRACE");
  return value != nullptr && *value != '\0';
}

TEST(LoggerCapture, CapturesOneLinePerWriteWithItsNumbersAndFormattedText) {
  TestSupport::TraceCapture capture;
  ASSERT_TRUE(Logging::LoggerFactory::IsCurrentInstanceEnabled());
  Logging::ILogger* logger = Logging::LoggerFactory::Instance();
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger, Logging::LoggerFactory::Instance());
  // The second, third and fourth arguments come back as channel, level and phase, here 28, 3 and
  // 2. The leading 0 is not compared below.
  logger->Write(0, 28, 3, 2, "dlopen( \"%s\", %d )", "/x/lib.so", 0);
  logger->Write(0, 4, 3, 3, "%s::On%s()", "Node", "ValueChanged");
  logger->Write(0, 4, 3, 2, "plain");

  const std::vector<Logging::TraceLine> lines = capture.Lines();
  // Asserted rather than expected, because the indexing below would run past the end of a shorter
  // vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].channel, 28);
  EXPECT_EQ(lines[0].level, 3);
  EXPECT_EQ(lines[0].phase, 2);
  EXPECT_EQ(lines[0].text, "dlopen( \"/x/lib.so\", 0 )");
  EXPECT_EQ(lines[1].channel, 4);
  EXPECT_EQ(lines[1].phase, 3);
  EXPECT_EQ(lines[1].text, "Node::OnValueChanged()");
  EXPECT_EQ(lines[2].text, "plain");
}

TEST(LoggerCapture, TracingIsOffWithoutSinkOrTraceFile) {
  // A trace file would keep tracing enabled after the capture has ended, so the last expectation
  // could not hold.
  if (TraceEnvironmentSet()) GTEST_SKIP() << "QM_LOGGER_TRACE is set for this run";
  {
    // The inner scope ends the capture before the final check; at function scope it would still be
    // active there.
    TestSupport::TraceCapture capture;
    EXPECT_TRUE(Logging::LoggerFactory::IsCurrentInstanceEnabled());
  }
  EXPECT_FALSE(Logging::LoggerFactory::IsCurrentInstanceEnabled());
}

TEST(LoggerCapture, ASinkMayWriteTraceLinesItself) {
  // The sink runs outside the logger's lock, so tracing from inside it must not deadlock.
  std::vector<std::string> seen;
  Logging::LoggerFactory::SetCaptureSink([&seen](const Logging::TraceLine& line) {
    // Recording comes before the nested write, which gives the order outer, inner. The test on the
    // text ends the recursion, since "inner" triggers no further write.
    seen.push_back(line.text);
    if (line.text == "outer") Logging::LoggerFactory::Instance()->Write(0, 4, 3, 3, "inner");
  });
  Logging::LoggerFactory::Instance()->Write(0, 4, 3, 2, "outer");
  // The sink holds a reference to the local vector, so it must be removed before the function
  // returns.
  Logging::LoggerFactory::SetCaptureSink({});
  EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
}

// The staged reference host traces the preload and unload of the component-utility library.
class HostTrace : public ::testing::Test {
protected:
  static std::string Host() { return TestSupport::StageBin() + "varelle"; }
  // The bin directory as the library derives it: the platform's spelling, ending in its
  // separator.
  static std::string StagedBin() {
    // canonical throws if the directory does not exist. It also resolves links and drops the
    // trailing slash, which is why the separator is added again.
    return std::filesystem::canonical(TestSupport::StageBin()).string() + Os::PathSeparator();
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows text file's ending
      // With start position 0, rfind can match just at the beginning, so this is a prefix test.
      // Other output in the same text is dropped.
      if (line.rfind("[trace", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // The four lines of one preload and unload, in order, with the same non-null handle.
  void ExpectLoadAndUnloadLines(const std::vector<std::string>& lines) {
    // Stops this helper before it indexes missing lines.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    const std::string path = StagedBin() + Os::ModuleFileName("Kernova");
    EXPECT_EQ(lines[0], "[trace channel=28 level=3 phase=2] dlopen( \"" + path + "\", 0 )");
    const std::string opened = "[trace channel=28 level=3 phase=3] dlopen( \"" + path + "\", 0 ) = ";
    ASSERT_EQ(lines[1].rfind(opened, 0), 0u) << lines[1];
    // The handle differs from run to run, so its text is taken from the load line and reused. If
    // that line ends in "= 0x5a10", the unload lines must read "dlclose( 0x5a10 )".
    const std::string handle = lines[1].substr(opened.size());
#ifdef _WIN32
    // The C runtime's %p: eight hex digits (GoogleTest's own regular expressions on Windows
    // know no classes).
    EXPECT_EQ(handle.size(), 8u) << handle;
    // isxdigit is undefined for negative values, hence the cast from char.
    EXPECT_TRUE(std::all_of(handle.begin(), handle.end(),
                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        << handle;
#else
    // The pattern must match the whole text, so "(nil)", which glibc prints for a null pointer,
    // fails.
    EXPECT_THAT(handle, ::testing::MatchesRegex("0x[0-9a-f]+"));
#endif
    EXPECT_EQ(lines[2], "[trace channel=28 level=3 phase=2] dlclose( " + handle + " )");
    // The traced result is 1, although POSIX dlclose itself returns 0 on success.
    EXPECT_EQ(lines[3], "[trace channel=28 level=3 phase=3] dlclose( " + handle + " ) = 1");
  }
};

TEST_F(HostTrace, TraceFileNamedByTheEnvironmentGetsOneLinePerWrite) {
  const std::string file = TestSupport::ScratchDir() + "host-trace.log";
  // A file left by an earlier run could add its lines to the count. Removing a file that does not
  // exist is no error.
  std::filesystem::remove(file);
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess({Host(), "info"}, {{"QM_LOGGER_TRACE", file}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("database file name:  PropertiesDB.xml"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  const std::string text = TestSupport::ReadFile(file);
  ExpectLoadAndUnloadLines(Lines(text));
  // Four trace lines need exactly four newlines. A foreign line would raise the newline count to
  // five, and a missing final newline would lower it to three.
  EXPECT_EQ(Lines(text).size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
      << "only trace lines go to the trace file";
}

TEST_F(HostTrace, DashSendsTraceLinesToStandardError) {
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess({Host(), "info"}, {{"QM_LOGGER_TRACE", std::string("-")}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectLoadAndUnloadLines(Lines(run.err));
  // Standard output must stay free of trace lines even when they go to the console.
  EXPECT_TRUE(Lines(run.out).empty());
}

TEST_F(HostTrace, NoTraceLinesWhenTracingIsOff) {
  // Tracing must be off both with the variable absent and with it present but empty.
  for (const TestSupport::EnvChange& off :
       {TestSupport::EnvChange{"QM_LOGGER_TRACE", std::nullopt},
        TestSupport::EnvChange{"QM_LOGGER_TRACE", std::string()}}) {
    const TestSupport::ProcessResult run = TestSupport::RunProcess({Host(), "info"}, {off});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("database file name:  PropertiesDB.xml"), std::string::npos);
    EXPECT_NE(run.out.find("live objects:        0"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
