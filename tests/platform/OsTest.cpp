// The operating-system layer: module file names, loaded modules, library loading, path
// resolution and thread identifiers. Each platform's layer is held to what its own system
// calls answer.
#include "support/TestSupport.h"

#include "os/Os.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#endif

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A path in the platform's own spelling (on Windows with its drive and backslashes).
std::string NativePath(const std::string& path) { return fs::canonical(path).string(); }

TEST(Os, ModuleNamesMapToThePlatformsFileNames) {
#ifdef _WIN32
  EXPECT_EQ(Os::ModuleFileName("qm_logger"), "qm_logger.dll");
  EXPECT_EQ(Os::ModuleFileName("Kernova"), "Kernova.dll");
  EXPECT_EQ(Os::PathSeparator(), '\\');
#else
  EXPECT_EQ(Os::ModuleFileName("qm_logger"), "libqm_logger.so");
  EXPECT_EQ(Os::ModuleFileName("Kernova"), "libKernova.so");
  EXPECT_EQ(Os::PathSeparator(), '/');
#endif
}

TEST(Os, LoadedModulePathIsWhereTheLoadedFileReallyLies) {
  const std::string logger = Os::ModuleFileName("qm_logger");
  const std::string expected = NativePath(TestSupport::StageBin() + logger);
  EXPECT_EQ(Os::LoadedModulePath(logger), expected);
  EXPECT_EQ(Os::LoadedModulePath(Os::ModuleFileName("dirkit")), "");
  EXPECT_EQ(Os::LoadedModulePath(""), "");
#ifdef _WIN32
  EXPECT_EQ(expected.substr(1, 2), ":\\") << "a drive path with backslashes";
  // The system matches module names as file names: without regard to case, and with the
  // default extension added to a bare name. A part of the name does not match.
  EXPECT_EQ(Os::LoadedModulePath("QM_LOGGER.DLL"), expected);
  EXPECT_EQ(Os::LoadedModulePath("qm_logger"), expected);
  EXPECT_EQ(Os::LoadedModulePath("logger.dll"), "");
  EXPECT_EQ(Os::LoadedModulePath("qm_logger.so"), "");
  // Asking loads nothing.
  EXPECT_EQ(::GetModuleHandleA("dirkit.dll"), nullptr);
#else
  // Only a whole file name matches.
  EXPECT_EQ(Os::LoadedModulePath("qm_logger.so"), "");
#endif
}

#ifdef _WIN32
// The Windows layer answers as the host's GetModuleFileNameA into a MAX_PATH buffer does, to at
// most 259 characters. The system loads no module from a longer path, so the longest path
// there is, 259 characters, must come whole. (The POSIX layer gives any length; the
// deep-installation test in test_shell covers that.)
TEST(Os, ALoadedModulePathOfTheLongestLengthComesWholeOnWindows) {
  const std::string file = "deepprobe.dll";
  const std::string scratch = NativePath(TestSupport::ScratchDir()) + "\\";
  ASSERT_LT(scratch.size() + file.size() + 2, 259u) << scratch;
  // Directories of up to 100 characters that bring the module's path to 259 exactly.
  std::string native = scratch;
  std::string dir = TestSupport::ScratchDir();
  for (std::size_t left = 259 - scratch.size() - file.size(); left > 0;) {
    const std::size_t name = std::min<std::size_t>(left - 1, 100);
    ASSERT_GT(name, 0u);
    native += std::string(name, 'd') + "\\";
    dir += std::string(name, 'd') + "/";
    left -= name + 1;
  }
  fs::create_directories(dir);
  fs::remove(dir + file);  // left by a failed run of a process with this id
  // A copy of the component-utility library under a name of its own; its imports are the
  // platform libraries this process has already loaded.
  fs::copy_file(TestSupport::StageBin() + Os::ModuleFileName("Kernova"), dir + file);
  const std::string full = native + file;
  ASSERT_EQ(full.size(), 259u) << full;
  ASSERT_EQ(NativePath(dir + file), full);
  void* handle = Os::LoadLibrary(full);
  ASSERT_NE(handle, nullptr) << Os::LastLoadError();
  EXPECT_EQ(Os::LoadedModulePath(file), full);
  EXPECT_NE(Os::FreeLibrary(handle), 0);
  EXPECT_EQ(Os::LoadedModulePath(file), "") << "unloaded";
}
#endif

TEST(Os, ExecutablePathIsThisTestProgram) {
  const std::string path = Os::ExecutablePath();
  ASSERT_FALSE(path.empty());
#ifdef _WIN32
  EXPECT_EQ(fs::path(path).filename(), "test_platform.exe");
  EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  EXPECT_EQ(path, NativePath(path));
#else
  EXPECT_EQ(fs::path(path).filename(), "test_platform");
#endif
  EXPECT_TRUE(fs::exists(path));
}

TEST(Os, LoadsFindsAndFreesALibraryAndReportsAFailedLoad) {
  const std::string kernova = NativePath(TestSupport::StageBin() + Os::ModuleFileName("Kernova"));
  void* handle = Os::LoadLibrary(kernova);
  ASSERT_NE(handle, nullptr) << Os::LastLoadError();
  EXPECT_NE(Os::FindSymbol(handle, "Kernova_LiveObjectCount"), nullptr);
  EXPECT_EQ(Os::FindSymbol(handle, "NoSuchSymbolAnywhere"), nullptr);
#ifdef _WIN32
  // The handle is the module's own, as the system knows it.
  EXPECT_EQ(handle, reinterpret_cast<void*>(::GetModuleHandleA("Kernova.dll")));
#endif
  EXPECT_NE(Os::FreeLibrary(handle), 0);

  const std::string missing =
      NativePath(TestSupport::ScratchDir()) + Os::PathSeparator() +
      Os::ModuleFileName("NoSuchLibrary");
  EXPECT_EQ(Os::LoadLibrary(missing), nullptr);
  const std::string error = Os::LastLoadError();
#ifdef _WIN32
  // The system's message for ERROR_MOD_NOT_FOUND, with its code.
  EXPECT_NE(error.find("(error 126)"), std::string::npos) << error;
  EXPECT_GT(error.size(), std::string("(error 126)").size()) << error;
  ::SetLastError(0);
  EXPECT_EQ(Os::LastLoadError(), "");
#else
  // dlerror names the file it could not open.
  EXPECT_NE(error.find(missing), std::string::npos) << error;
#endif
}

// A scratch tree: <top>/dir/file and <top>/other/.
struct ResolveTree {
  ResolveTree() : top(TestSupport::ScratchDir() + "resolve/") {
    TestSupport::WriteFile(top + "dir/file.xml", "x");
    fs::create_directories(top + "other");
    topNative = NativePath(top);
  }
  std::string top;
  std::string topNative;  // resolved, without a trailing separator
};

TEST(Os, ResolvePathFoldsDotsAndSeparatorsAndTellsFilesFromDirectories) {
  const ResolveTree tree;
  const char sep = Os::PathSeparator();
  const std::string file = tree.topNative + sep + "dir" + sep + "file.xml";
  struct Case {
    std::string path;
    std::string resolved;
    bool regularFile;
  };
  const std::vector<Case> cases = {
      {tree.top + "dir/file.xml", file, true},
      {tree.top + "other/../dir/./file.xml", file, true},
      {tree.top + "dir//file.xml", file, true},
      {tree.top + "dir/", tree.topNative + sep + "dir", false},
      {tree.top + "dir", tree.topNative + sep + "dir", false},
#ifdef _WIN32
      // Backslashes, the drive form and another case of the names all name the same file, and
      // the answer is spelled as stored.
      {file, file, true},
      {tree.topNative + "\\DIR\\File.XML", file, true},
      {tree.topNative + "\\other\\..\\dir\\file.xml", file, true},
      {tree.topNative.substr(0, 3), tree.topNative.substr(0, 3), false},  // a drive's root
      // The system folds ".." in the name before it looks anything up.
      {tree.top + "missing/../dir/file.xml", file, true},
#endif
  };
  for (const Case& c : cases) {
    const Os::ResolvedPath resolved = Os::ResolvePath(c.path);
    EXPECT_EQ(resolved.path, c.resolved) << c.path;
    EXPECT_EQ(resolved.regularFile, c.regularFile) << c.path;
  }
  for (const std::string& unresolvable :
       {tree.top + "dir/missing.xml", std::string(), tree.top + std::string("dir/file.xml\0.txt", 17),
#ifndef _WIN32
        // The directories are looked up one by one: a missing one ends the walk.
        tree.top + "missing/../dir/file.xml",
#endif
       }) {
    const Os::ResolvedPath resolved = Os::ResolvePath(unresolvable);
    EXPECT_EQ(resolved.path, "") << unresolvable;
    EXPECT_FALSE(resolved.regularFile) << unresolvable;
  }
}

// A path past MAX_PATH (260 characters) resolves as a short one does: the system's wide calls
// take any length in their extended-length form. The tree lies below the short scratch
// folder, so the lengths are the test's own, not the checkout's.
TEST(Os, ResolvePathTakesPathsLongerThanMaxPath) {
  const ResolveTree tree;
  const char sep = Os::PathSeparator();
  std::string deep = tree.top;
  std::string deepNative = tree.topNative;
  for (const char c : {'a', 'b', 'c'}) {
    deep += std::string(100, c) + "/";
    deepNative += sep + std::string(100, c);
  }
  TestSupport::WriteFile(deep + "file.xml", "x");
  const std::string file = deepNative + sep + "file.xml";
  ASSERT_GT(file.size(), 310u);
  struct Case {
    std::string path;
    std::string resolved;
    bool regularFile;
  };
  const std::vector<Case> cases = {
      {deep + "file.xml", file, true},
      {deep + "../" + std::string(100, 'c') + "/./file.xml", file, true},
      {deep, deepNative, false},
      // Climbing out of the deep folder lands where the short name would.
      {deep + "../../../dir/file.xml", tree.topNative + sep + "dir" + sep + "file.xml", true},
#ifdef _WIN32
      {file, file, true},
      {deepNative + "\\FILE.XML", file, true},
#endif
  };
  for (const Case& c : cases) {
    const Os::ResolvedPath resolved = Os::ResolvePath(c.path);
    EXPECT_EQ(resolved.path, c.resolved) << c.path;
    EXPECT_EQ(resolved.regularFile, c.regularFile) << c.path;
  }
  EXPECT_EQ(Os::ResolvePath(deep + "missing.xml").path, "");
  // The scratch folder's own removal does not reach that deep on Windows.
  TestSupport::RemoveAll(tree.top);
}

// A link is followed to where it points, so a link inside a directory cannot lead out of it
// unseen.
TEST(Os, ResolvePathFollowsLinks) {
  const ResolveTree tree;
  const char sep = Os::PathSeparator();
  std::error_code error;
  fs::create_symlink(tree.top + "dir/file.xml", tree.top + "other/link.xml", error);
  fs::create_directory_symlink(tree.top + "dir", tree.top + "other/dirlink", error);
#ifdef _WIN32
  // Creating a symbolic link may need a privilege the account lacks; Windows then has no such
  // link to follow, and the cases below are the other tests' plain paths.
  if (error) GTEST_SKIP() << "no symbolic link could be made: " << error.message();
#else
  ASSERT_FALSE(error) << error.message();
#endif
  const std::string file = tree.topNative + sep + "dir" + sep + "file.xml";
  EXPECT_EQ(Os::ResolvePath(tree.top + "other/link.xml").path, file);
  EXPECT_TRUE(Os::ResolvePath(tree.top + "other/link.xml").regularFile);
  EXPECT_EQ(Os::ResolvePath(tree.top + "other/dirlink/file.xml").path, file);
  EXPECT_EQ(Os::ResolvePath(tree.top + "other/dirlink").path, tree.topNative + sep + "dir");
}

#ifdef _WIN32
// Windows names one file by more than one spelling: besides the case of its names, by the short
// (8.3) name the system gives a long one. The resolved path is always the stored long name, so
// a check on the resolved path cannot be passed by another spelling.
TEST(Os, ResolvePathGivesTheStoredLongNameForAShortNameOnWindows) {
  const ResolveTree tree;
  TestSupport::WriteFile(tree.top + "dir/a long file name.properties", "x");
  const std::string longName = tree.topNative + "\\dir\\a long file name.properties";
  char shortName[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameA(longName.c_str(), shortName, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  ASSERT_NE(std::string(shortName), longName) << "the system gave no short name";
  EXPECT_EQ(Os::ResolvePath(shortName).path, longName) << shortName;
  EXPECT_TRUE(Os::ResolvePath(shortName).regularFile);
}
#endif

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
#ifdef _WIN32
      // The system's own identifier, as a host's trace or debugger shows it.
      EXPECT_EQ(ids[i], static_cast<std::uint32_t>(::GetCurrentThreadId()));
#endif
    });
  }
  for (std::thread& t : threads) t.join();
#ifdef _WIN32
  EXPECT_EQ(mine, static_cast<std::uint32_t>(::GetCurrentThreadId()));
#endif
  std::set<std::uint32_t> distinct(ids.begin(), ids.end());
  distinct.insert(mine);
  EXPECT_EQ(distinct.size(), ids.size() + 1);
  EXPECT_EQ(distinct.count(0u), 0u);
}

}  // namespace
