// Loading libraries from the bin directory, with a trace line before and after each load and
// unload.
#include "support/TestSupport.h"

#include "os/Os.h"
#include "shell/Layout.h"
#include "shell/ModuleLoader.h"

#include <cstdio>
#include <filesystem>

namespace {

// The text of a pointer, above all of null, depends on the C library, so expected lines are built
// with the same format instead of being spelled out.
std::string Pointer(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// The staged bin directory in the platform's spelling, ending in its separator, as the library
// derives it; and a directory that holds no library.
std::string StagedBin() {
  return std::filesystem::canonical(TestSupport::StageBin()).string() + Os::PathSeparator();
}
std::string EmptyDir() {
  return std::filesystem::canonical(TestSupport::ScratchDir()).string() + Os::PathSeparator();
}
const std::string kKernova = Os::ModuleFileName("Kernova");
const std::string kMissing = Os::ModuleFileName("NoSuchLibrary");

// Phase 2 marks the line before a load or unload and phase 3 the line after it, which adds the
// result. Channel and level are the same for all of them.
void ExpectLine(const Logging::TraceLine& line, int phase, const std::string& text) {
  EXPECT_EQ(line.channel, 28);
  EXPECT_EQ(line.level, 3);
  EXPECT_EQ(line.phase, phase);
  EXPECT_EQ(line.text, text);
}

TEST(ModuleLoader, LoadAndUnloadAreTracedBeforeAndAfter) {
  TestSupport::TraceCapture capture;
  // Directory and file name are joined with nothing between them, so the directory must end in its
  // separator.
  const std::string path = StagedBin() + kKernova;
  // Declared outside the block because the unload lines, compared after the loader is gone,
  // contain the handle too.
  void* handle = nullptr;
  {
    Orvane::ModuleLoaderHelper loader(StagedBin(), kKernova);
    handle = loader.Handle();
    ASSERT_NE(handle, nullptr);
    // The system has the module under that file name, from that directory.
    EXPECT_EQ(Os::LoadedModulePath(kKernova), path);
    // Taken while the loader lives, so only the two load lines are there. The second reading,
    // after the block, finds those and the two from the destructor.
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    ExpectLine(lines[0], 2, "dlopen( \"" + path + "\", 0 )");
    ExpectLine(lines[1], 3, "dlopen( \"" + path + "\", 0 ) = " + Pointer(handle));
  }
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);
  ExpectLine(lines[2], 2, "dlclose( " + Pointer(handle) + " )");
  ExpectLine(lines[3], 3, "dlclose( " + Pointer(handle) + " ) = 1");
}

TEST(ModuleLoader, AFailedLoadIsTracedWithANullHandleAndNeverUnloaded) {
  TestSupport::TraceCapture capture;
  const std::string path = EmptyDir() + kMissing;
  {
    Orvane::ModuleLoaderHelper loader(EmptyDir(), kMissing);
    // The loader's destructor still runs at the end of this block, and with a null handle it must
    // trace and unload nothing.
    EXPECT_EQ(loader.Handle(), nullptr);
  }
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u) << "no dlclose lines for a library that was not loaded";
  ExpectLine(lines[0], 2, "dlopen( \"" + path + "\", 0 )");
  ExpectLine(lines[1], 3, "dlopen( \"" + path + "\", 0 ) = " + Pointer(nullptr));
}

TEST(ModuleLoader, TheComponentUtilityLoaderLoadsFromTheBinDirectory) {
  TestSupport::TraceCapture capture;
  {
    // Given no directory: the expected path below shows that it takes the one from the layout.
    Orvane::KernovaLibraryLoader loader;
    EXPECT_NE(loader.Handle(), nullptr);
  }
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text,
            "dlopen( \"" + Orvane::Layout::BinDirectory() + Os::ModuleFileName("Kernova") + "\", 0 )");
}

TEST(ModuleLoader, LoadingWorksTheSameWithTracingOff) {
  // With tracing on, this would only repeat the cases above.
  if (Logging::LoggerFactory::IsCurrentInstanceEnabled()) GTEST_SKIP() << "tracing is on";
  Orvane::ModuleLoaderHelper loaded(StagedBin(), kKernova);
  Orvane::ModuleLoaderHelper missing(EmptyDir(), kMissing);
  EXPECT_NE(loaded.Handle(), nullptr);
  EXPECT_EQ(missing.Handle(), nullptr);
}

}  // namespace
