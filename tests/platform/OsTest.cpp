// The operating-system layer: module file names, loaded modules, library loading and thread
// identifiers.
#include "support/TestSupport.h"

#include "os/Os.h"

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Os, ModuleNamesMapToThePlatformsFileNames) {
  EXPECT_EQ(Os::ModuleFileName("qm_logger"), "libqm_logger.so");
  EXPECT_EQ(Os::ModuleFileName("Kernova"), "libKernova.so");
  EXPECT_EQ(Os::PathSeparator(), '/');
}

TEST(Os, LoadedModulePathIsWhereTheLoadedFileReallyLies) {
  const std::string expected =
      std::filesystem::canonical(TestSupport::StageBin() + "libqm_logger.so").string();
  EXPECT_EQ(Os::LoadedModulePath("libqm_logger.so"), expected);
  EXPECT_EQ(Os::LoadedModulePath("libdirkit.so"), "");
  // Only a whole file name matches.
  EXPECT_EQ(Os::LoadedModulePath("qm_logger.so"), "");
  EXPECT_EQ(Os::LoadedModulePath(""), "");
}

TEST(Os, ExecutablePathIsThisTestProgram) {
  const std::string path = Os::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(Os, LoadsFindsAndFreesALibraryAndReportsAFailedLoad) {
  void* handle = Os::LoadLibrary(TestSupport::StageBin() + "libKernova.so");
  ASSERT_NE(handle, nullptr) << Os::LastLoadError();
  EXPECT_NE(Os::FindSymbol(handle, "Kernova_LiveObjectCount"), nullptr);
  EXPECT_EQ(Os::FindSymbol(handle, "NoSuchSymbolAnywhere"), nullptr);
  EXPECT_NE(Os::FreeLibrary(handle), 0);

  EXPECT_EQ(Os::LoadLibrary(TestSupport::ScratchDir() + "libNoSuchLibrary.so"), nullptr);
  EXPECT_NE(Os::LastLoadError(), "");
}

TEST(Os, ThreadIdentifiersAreNonzeroStableAndDistinct) {
  const std::uint32_t mine = Os::CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(Os::CurrentThreadId(), mine);
  std::vector<std::uint32_t> ids(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&ids, i] {
      ids[i] = Os::CurrentThreadId();
      EXPECT_EQ(Os::CurrentThreadId(), ids[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::uint32_t> distinct(ids.begin(), ids.end());
  distinct.insert(mine);
  EXPECT_EQ(distinct.size(), ids.size() + 1);
  EXPECT_EQ(distinct.count(0u), 0u);
}

}  // namespace
