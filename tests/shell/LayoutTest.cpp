// The installation layout: cutting the root from a module path, deriving the directories from
// it, and the load-time state this process computed from the staged installation.
#include "support/TestSupport.h"

#include "ExportSources.h"
#include "os/Os.h"
#include "propertyset/SetFixture.h"
#include "propertyset/Varelle.h"
#include "shell/Layout.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct CutCase {
  const char* candidate;
  char separator;
  const char* root;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << '"' << c.candidate << "\" '" << c.separator << '\'';
}

class CutInstallationRoot : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutInstallationRoot, CutsAfterTheThirdLastSeparator) {
  const CutCase& c = GetParam();
  EXPECT_EQ(Orvane::CutInstallationRoot(c.candidate, c.separator), c.root)
      << '"' << c.candidate << "\" with '" << c.separator << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CutInstallationRoot,
    ::testing::Values(
        CutCase{"C:\\A\\B\\C\\m.dll", '\\', "C:\\A\\"},
        CutCase{"C:\\A\\m.dll", '\\', "C:\\"},  // the search stops at the first separator
        CutCase{"D:\\inst\\Halcyra\\bin\\qm_logger.dll", '\\', "D:\\inst\\"},
        CutCase{"C:\\A\\B\\C\\D\\E\\m.dll", '\\', "C:\\A\\B\\C\\"},
        CutCase{"C:\\m.dll", '\\', "C:\\"},
        CutCase{"\\m.dll", '\\', "\\"},
        CutCase{"C:\\A\\B\\", '\\', "C:\\"},
        CutCase{"m.dll", '\\', ""},
        CutCase{"", '\\', ""},
        // Only the given separator counts.
        CutCase{"/inst/Halcyra/bin/libqm_logger.so", '\\', ""},
        CutCase{"C:/A/B\\C\\m.dll", '\\', "C:/A/B\\"},
        CutCase{"/inst/Halcyra/bin/libqm_logger.so", '/', "/inst/"},
        CutCase{"/a/b/c/d/libqm_logger.so", '/', "/a/b/"},
        CutCase{"/libqm_logger.so", '/', "/"},
        CutCase{"lib/libqm_logger.so", '/', "lib/"}));

TEST(DeriveLayout, DirectoriesLieUnderTheHostDirectory) {
  const Orvane::InstallationLayout layout =
      Orvane::DeriveLayout("D:\\inst\\Halcyra\\bin\\qm_logger.dll", '\\');
  EXPECT_EQ(layout.root, "D:\\inst\\");
  EXPECT_EQ(layout.host, "D:\\inst\\Halcyra\\");
  EXPECT_EQ(layout.bin, "D:\\inst\\Halcyra\\bin\\");
  EXPECT_EQ(layout.database, "D:\\inst\\Halcyra\\propertyDB\\");
  EXPECT_EQ(layout.schemas, "D:\\inst\\Halcyra\\schemas\\");
}

TEST(DeriveLayout, ForwardSlashesOnlyGiveRelativeDirectories) {
  const Orvane::InstallationLayout layout =
      Orvane::DeriveLayout("D:/inst/Halcyra/bin/qm_logger.dll", '\\');
  EXPECT_EQ(layout.root, "");
  EXPECT_EQ(layout.host, "Halcyra\\");
  EXPECT_EQ(layout.bin, "Halcyra\\bin\\");
  EXPECT_EQ(layout.database, "Halcyra\\propertyDB\\");
  EXPECT_EQ(layout.schemas, "Halcyra\\schemas\\");
}

// The staged installation's directories in the platform's spelling (on Windows the Z:\ form
// of the Linux path under Wine), each ending in its separator.
std::string Native(const std::string& path) {
  return fs::canonical(path).string() + Os::PathSeparator();
}

// This process loaded the logging library from the staged bin directory, so the layout is the
// staged installation's.
TEST(StagedLayout, ComesFromWhereTheLoggingLibraryLies) {
  const std::string bin = Native(TestSupport::StageBin());
  const std::string host = Native(TestSupport::StageHost());
  const std::string root = Native(TestSupport::StageHost() + "..");
  const char sep = Os::PathSeparator();
  EXPECT_EQ(Orvane::InstallationCandidatePath(), bin + Os::ModuleFileName("qm_logger"));
  EXPECT_EQ(Orvane::Layout::InstallationRoot(), root);
  EXPECT_EQ(Orvane::Layout::HostDirectory(), host);
  EXPECT_EQ(Orvane::Layout::BinDirectory(), bin);
  EXPECT_EQ(Orvane::Layout::DatabaseDirectory(), host + "propertyDB" + sep);
  EXPECT_EQ(Orvane::Layout::SchemasDirectory(), host + "schemas" + sep);
#ifdef _WIN32
  EXPECT_EQ(bin.substr(1, 2), ":\\") << "a drive path with backslashes";
  EXPECT_EQ(bin.find('/'), std::string::npos) << bin;
#endif
  EXPECT_TRUE(fs::is_directory(Orvane::Layout::DatabaseDirectory()));
  EXPECT_TRUE(fs::is_directory(Orvane::Layout::SchemasDirectory()));
}

// A copy of the staged installation (on Linux hard links where the file system allows) in host, with a
// database of its own, Deep.xml.
void CopyInstallation(const std::string& host) {
  for (const char* dir : {"bin", "schemas"}) {
    fs::create_directories(host + dir);
    for (const fs::directory_entry& e : fs::directory_iterator(TestSupport::StageHost() + dir)) {
      const fs::path to = host + dir + "/" + e.path().filename().string();
      std::error_code linkError;
#ifdef _WIN32
      // Copies: a link to a DLL this process has mapped could not be removed afterwards.
      linkError = std::make_error_code(std::errc::not_supported);
#else
      fs::create_hard_link(e.path(), to, linkError);
#endif
      if (linkError) fs::copy(e.path(), to, fs::copy_options::recursive);
    }
  }
  TestSupport::WriteFile(
      host + "propertyDB/Deep.xml",
      SetTests::DatabaseText(SetTests::Node("DeepNode", {"DeepFlag"}) +
                             SetTests::Prop("DeepFlag", "Boolean",
                                            "<target>ARVENQ</target>" + SetTests::Default("1"))));
}

// The host, started from the copy's bin directory, loads the library there, and the library
// finds the database beside it.
void ExpectTheHostFindsItsData(const std::string& host) {
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess({host + "bin/varelle", "show", "--isa", "Cortex_M4", "--db",
                               "Deep.xml"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("DeepFlag [DeepFlag] Boolean = true"), std::string::npos)
      << run.out << run.err;
}

// Module paths longer than 300 characters.
TEST(DeepInstallation, FindsItsDataThroughAModulePathOfAnyLength) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows loads no module from a path longer than 259 characters (MAX_PATH), "
                  "so no installation lies that deep; "
                  "DeepInstallation.FindsItsDataAsDeepAsWindowsPathsGo covers the limit";
#endif
  const std::string top = TestSupport::ScratchDir() + SetTests::UniqueStem("deep") + "/";
  const std::string host = top + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" +
                           std::string(100, 'c') + "/Halcyra/";
  CopyInstallation(host);
  const std::string logger = host + "bin/" + Os::ModuleFileName("qm_logger");
  ASSERT_GT(logger.size(), 300u) << logger;
  ExpectTheHostFindsItsData(host);
  std::error_code ignored;
  fs::remove_all(top, ignored);
}

#ifdef _WIN32
// Windows opens no file by a path longer than 259 characters (MAX_PATH), which is also what
// the host's own GetModuleFileNameA buffer holds. An installation as deep as that allows, its
// longest file path of exactly 259 characters, finds its data: no character of the module path
// is lost on the way to the directories.
TEST(DeepInstallation, FindsItsDataAsDeepAsWindowsPathsGo) {
  const std::string top = TestSupport::ScratchDir() + SetTests::UniqueStem("deep") + "/";
  // Wine gives its processes the same ids run after run: a failed run's copy may be there.
  fs::remove_all(top);
  fs::create_directories(top);
  const std::string nativeTop = Native(top);
  // The longest path below the host directory: a schema's, or the database's.
  std::size_t longest = std::string("propertyDB\\Deep.xml").size();
  for (const fs::directory_entry& e : fs::directory_iterator(TestSupport::StageSchemasDir())) {
    longest = std::max(longest, std::string("schemas\\").size() + e.path().filename().string().size());
  }
  const std::string halcyra = "Halcyra\\";
  ASSERT_LT(nativeTop.size() + halcyra.size() + longest + 2, 259u) << nativeTop;
  std::string host = top;
  std::string nativeHost = nativeTop;
  for (std::size_t left = 259 - nativeTop.size() - halcyra.size() - longest; left > 0;) {
    const std::size_t name = std::min<std::size_t>(left - 1, 100);
    ASSERT_GT(name, 0u);
    host += std::string(name, 'd') + "/";
    nativeHost += std::string(name, 'd') + "\\";
    left -= name + 1;
  }
  host += "Halcyra/";
  nativeHost += halcyra;
  ASSERT_EQ(nativeHost.size() + longest, 259u) << nativeHost;
  CopyInstallation(host);
  ASSERT_EQ(Native(host), nativeHost);
  ExpectTheHostFindsItsData(host);
  std::error_code ignored;
  fs::remove_all(top, ignored);
}
#endif

TEST(LoadTimeState, LoadingTheLibraryInitialisesTheXmlParser) {
  // The parser is process-wide: once the staged library is loaded, it is initialised, before
  // the export has been called.
  ASSERT_NE(ShellTest::StagedExport(), nullptr);
  EXPECT_NE(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
}

TEST(SharedConstants, HaveTheirTexts) {
  EXPECT_STREQ(Orvane::DefaultDatabaseFileName, "PropertiesDB.xml");
  EXPECT_STREQ(Orvane::MissingOptionsMessage,
               "Error: Missing options file. Options will not be available.");
  EXPECT_STREQ(Orvane::TargetAll, "ALL");
  EXPECT_STREQ(Orvane::TargetGeneric, "GENERIC");
}

}  // namespace
