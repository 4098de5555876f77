// The installation layout: cutting the root from a module path, deriving the directories from
// it, and the load-time state this process computed from the staged installation.
#include "support/TestSupport.h"

#include "ExportSources.h"
#include "os/Os.h"
#include "propertyset/SetFixture.h"
#include "propertyset/Varelle.h"
#include "shell/Layout.h"

#include <xercesc/util/PlatformUtils.hpp>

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

// This process loaded the logging library from the staged bin directory, so the layout is the
// staged installation's.
TEST(StagedLayout, ComesFromWhereTheLoggingLibraryLies) {
  const std::string bin = std::filesystem::canonical(TestSupport::StageBin()).string() + "/";
  const std::string host = std::filesystem::canonical(TestSupport::StageHost()).string() + "/";
  const std::string root =
      std::filesystem::canonical(TestSupport::StageHost() + "..").string() + "/";
  EXPECT_EQ(Orvane::InstallationCandidatePath(), bin + Os::ModuleFileName("qm_logger"));
  EXPECT_EQ(Orvane::Layout::InstallationRoot(), root);
  EXPECT_EQ(Orvane::Layout::HostDirectory(), host);
  EXPECT_EQ(Orvane::Layout::BinDirectory(), bin);
  EXPECT_EQ(Orvane::Layout::DatabaseDirectory(), host + "propertyDB/");
  EXPECT_EQ(Orvane::Layout::SchemasDirectory(), host + "schemas/");
  EXPECT_TRUE(std::filesystem::is_directory(Orvane::Layout::DatabaseDirectory()));
  EXPECT_TRUE(std::filesystem::is_directory(Orvane::Layout::SchemasDirectory()));
}

// A copy of the staged installation (hard links where the file system allows) whose module
// paths are longer than 300 characters: the host, started from its bin directory, loads the
// library there, and the library finds the database beside it.
TEST(DeepInstallation, FindsItsDataThroughAModulePathOfAnyLength) {
  const std::string top = TestSupport::ScratchDir() + SetTests::UniqueStem("deep") + "/";
  const std::string host = top + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" +
                           std::string(100, 'c') + "/Halcyra/";
  for (const char* dir : {"bin", "schemas"}) {
    fs::create_directories(host + dir);
    for (const fs::directory_entry& e : fs::directory_iterator(TestSupport::StageHost() + dir)) {
      const fs::path to = host + dir + "/" + e.path().filename().string();
      std::error_code linkError;
      fs::create_hard_link(e.path(), to, linkError);
      if (linkError) fs::copy(e.path(), to, fs::copy_options::recursive);
    }
  }
  const std::string logger = host + "bin/" + Os::ModuleFileName("qm_logger");
  ASSERT_GT(logger.size(), 300u) << logger;
  TestSupport::WriteFile(
      host + "propertyDB/Deep.xml",
      SetTests::DatabaseText(SetTests::Node("DeepNode", {"DeepFlag"}) +
                             SetTests::Prop("DeepFlag", "Boolean",
                                            "<target>ARVENQ</target>" + SetTests::Default("1"))));

  const TestSupport::ProcessResult run =
      TestSupport::RunProcess({host + "bin/varelle", "show", "--isa", "Cortex_M4", "--db",
                               "Deep.xml"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("DeepFlag [DeepFlag] Boolean = true"), std::string::npos)
      << run.out << run.err;
  std::error_code ignored;
  fs::remove_all(top, ignored);
}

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
