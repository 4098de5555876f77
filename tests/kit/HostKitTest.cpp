// The host's kit as a host developer uses it. The setup test (BuildExampleHost.cmake) has
// installed the build tree into <kit>/prefix and built examples/host against that prefix: with
// find_package, once loading the library at run time and once linking it, and from varelle.pc.
// These tests run what it built, against the installed sample installation.
#include "support/TestSupport.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string KitDir() { return std::string(VARELLE_KIT_DIR) + "/"; }
std::string Prefix() { return KitDir() + "prefix/"; }
std::string InstalledBin() { return Prefix() + "Halcyra/bin/"; }
std::string InstalledModule() { return InstalledBin() + "libVarelle.so"; }

Strings Lines(const std::string& text) {
  Strings lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether expected appear in lines in this order (other lines may lie between them).
bool InOrder(const Strings& lines, const Strings& expected) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

// The pkg-config variable of the installed varelle.pc; empty when it cannot be read.
std::string PkgConfigVariable(const std::string& name) {
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess({VARELLE_PKG_CONFIG, "--variable=" + name, "varelle"},
                              {{"PKG_CONFIG_PATH", Prefix() + "lib/pkgconfig"},
                               {"PKG_CONFIG_LIBDIR", Prefix() + "lib/pkgconfig"}});
  if (run.exitCode != 0) return "";
  return run.out.substr(0, run.out.find('\n'));
}

// ---- The example host, however it was built ----

struct Build {
  const char* name;
  const char* program;  // below the kit directory
  bool linked;          // calls the linked export instead of loading the library
  bool fromPkgConfig;   // built from varelle.pc, which names the library in its "module"
};

void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

class ExampleHost : public ::testing::TestWithParam<Build> {};

TEST_P(ExampleHost, BuildsChangesAndSavesASetOfTheInstalledInstallation) {
  const Build& build = GetParam();
  Strings argv = {KitDir() + build.program};
  std::string library = build.linked ? "(linked)" : InstalledModule();
  if (build.fromPkgConfig) {
    if (std::string(VARELLE_PKG_CONFIG).empty()) GTEST_SKIP() << "no pkg-config here";
    const std::string module = PkgConfigVariable("module");
    ASSERT_FALSE(module.empty());
    EXPECT_TRUE(fs::equivalent(module, InstalledModule())) << module;
    argv.insert(argv.end(), {"--library", module});
    library = module;
  }
  // The host lies outside the prefix: the library finds the installation beside itself.
  argv.insert(argv.end(), {"--option", "partnum=ARVQ2100F256", "Cortex_M4", "SWOEnable=true"});
  const TestSupport::ProcessResult run = TestSupport::RunProcess(argv);

  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const Strings lines = Lines(run.out);
  EXPECT_TRUE(InOrder(lines, {
                                 "library: " + library,
                                 "database file: PropertiesDB.xml",
                                 "property set \"example\" for target ARVENQ",
                                 "set SWOEnable = true",
                                 "event: property changed SWOEnable",
                                 "event: value changed SWOEnable",
                                 "event: disable status changed CoreClockHz -> enabled",
                                 "event: disable status changed SWOBaudRate -> enabled",
                                 "    Enable SWO Trace [SWOEnable] Boolean = true",
                                 "    SWO Bit Rate (bit/s) [SWOBaudRate] Numeric = 2000000",
                                 "Flash Programmer [FlashProgrammerNode] Node",
                                 "saved values:",
                                 "  <property id=\"SWOEnable\">",
                                 "    <curValue>1</curValue>",
                                 "released",
                             }))
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Kit, ExampleHost,
    ::testing::Values(Build{"FindPackageLoaded", "host/varelle_example_host", false, false},
                      Build{"FindPackageLinked", "host/varelle_example_linked", true, false},
                      Build{"PkgConfigLoaded", "pkgconfig/varelle_example_host", false, true}),
    [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

// ---- Libraries copied out of their installation ----

// The installed libraries copied to <kit>/<stem>/lib/bin/, where no Halcyra/ lies two levels
// up, as a host that keeps copies in a folder of its own has them; removed again when the
// object goes.
class CopiedLibrary {
public:
  explicit CopiedLibrary(const std::string& stem) : root_(KitDir() + stem + "/") {
    fs::remove_all(root_);
    fs::create_directories(root_ + "lib/bin");
    for (const fs::directory_entry& entry : fs::directory_iterator(InstalledBin())) {
      if (entry.path().extension() == ".so" || entry.path().string().find(".so.") != std::string::npos) {
        fs::copy(entry.path(), root_ + "lib/bin/" + entry.path().filename().string(),
                 fs::copy_options::copy_symlinks);
      }
    }
  }
  ~CopiedLibrary() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  CopiedLibrary(const CopiedLibrary&) = delete;
  CopiedLibrary& operator=(const CopiedLibrary&) = delete;

  const std::string& Root() const { return root_; }
  std::string Bin() const { return root_ + "lib/bin/"; }

private:
  std::string root_;
};

TEST(HostKit, LibrariesOutsideAnInstallationNameThePathsTriedOnStandardError) {
  const CopiedLibrary copy("outside");
  const Strings argv = {KitDir() + "host/varelle_example_host", "--library",
                        copy.Bin() + "libVarelle.so", "Cortex_M4"};
  // The host's platform libraries come from the copy too, ahead of its run path.
  const TestSupport::EnvChange copies = {"LD_LIBRARY_PATH", copy.Bin()};
  const std::string missing = "Varelle: no installation found: " + copy.Root() +
                              "Halcyra/propertyDB/ is not a directory (installation root \"" +
                              copy.Root() + "\", derived from " + copy.Bin() +
                              "libqm_logger.so)";

  const TestSupport::ProcessResult run = TestSupport::RunProcess(argv, {copies});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_EQ(run.err, missing + "\nvarelle_example_host: no property set: the installation has no "
                               "database file\n");

  // Tracing shows where the library looked for its platform library as well.
  const TestSupport::ProcessResult traced =
      TestSupport::RunProcess(argv, {copies, {"QM_LOGGER_TRACE", std::string("-")}});
  EXPECT_EQ(traced.exitCode, 1);
  const Strings lines = Lines(traced.err);
  EXPECT_TRUE(InOrder(lines, {missing,
                              "[trace channel=28 level=3 phase=3] dlopen( \"" + copy.Root() +
                                  "Halcyra/bin/libKernova.so\", 0 ) = (nil)"}))
      << traced.err;

  // With the host's platform libraries from the installation, the copied library finds it.
  const TestSupport::ProcessResult installed = TestSupport::RunProcess(argv);
  EXPECT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_EQ(installed.err, "");
}

// ---- The package ----

TEST(HostKit, FindPackageAcceptsTheSameMinorVersionOnly) {
  const struct {
    const char* requested;
    bool found;
  } cases[] = {{"0.2", true}, {"0.2.0", true}, {"0.1", false}, {"0.3", false}, {"1.0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    const std::string dir = KitDir() + "probe-" + c.requested + "/";
    fs::remove_all(dir);
    TestSupport::WriteFile(dir + "CMakeLists.txt",
                           "cmake_minimum_required(VERSION 3.18)\nproject(probe LANGUAGES CXX)\n"
                           "find_package(Varelle " + std::string(c.requested) + " QUIET)\n"
                           "if(NOT Varelle_FOUND)\n  message(FATAL_ERROR \"not found\")\nendif()\n");
    const TestSupport::ProcessResult run = TestSupport::RunProcess(
        {VARELLE_CMAKE_COMMAND, "-S", dir, "-B", dir + "build", "-DCMAKE_PREFIX_PATH=" + Prefix(),
         "-DCMAKE_CXX_COMPILER=" VARELLE_CXX_COMPILER, "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"});
    EXPECT_EQ(run.exitCode == 0, c.found) << run.out << run.err;
    fs::remove_all(dir);
  }
}

// A host that asks for an older standard gets C++17 from the package's targets, which the
// headers are written in.
TEST(HostKit, TheTargetsRaiseAHostOnAnOlderStandardToCpp17) {
  const std::string dir = KitDir() + "probe-standard/";
  fs::remove_all(dir);
  TestSupport::WriteFile(dir + "CMakeLists.txt",
                         "cmake_minimum_required(VERSION 3.18)\nproject(probe LANGUAGES CXX)\n"
                         "set(CMAKE_CXX_STANDARD 14)\nset(CMAKE_CXX_EXTENSIONS OFF)\n"
                         "find_package(Varelle 0.2 REQUIRED)\n"
                         "add_library(probe OBJECT probe.cpp)\n"
                         "target_link_libraries(probe PRIVATE Varelle::Varelle)\n");
  TestSupport::WriteFile(dir + "probe.cpp",
                         "#include \"VarelleHost.h\"\n"
                         "static_assert(__cplusplus >= 201703L, \"C++17 from the package\");\n");
  const TestSupport::ProcessResult configure = TestSupport::RunProcess(
      {VARELLE_CMAKE_COMMAND, "-S", dir, "-B", dir + "build", "-DCMAKE_PREFIX_PATH=" + Prefix(),
       "-DCMAKE_CXX_COMPILER=" VARELLE_CXX_COMPILER, "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"});
  ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;
  const TestSupport::ProcessResult build =
      TestSupport::RunProcess({VARELLE_CMAKE_COMMAND, "--build", dir + "build"});
  EXPECT_EQ(build.exitCode, 0) << build.out << build.err;
  fs::remove_all(dir);
}

TEST(HostKit, TheLibraryHasAVersionedSonameAndKeepsItsPlainNameAsALink) {
  const std::string soname = std::string("libVarelle.so.") + VARELLE_SOVERSION;
  for (const std::string& bin : {InstalledBin(), TestSupport::StageBin()}) {
    SCOPED_TRACE(bin);
    EXPECT_EQ(fs::read_symlink(bin + "libVarelle.so"), soname);
    EXPECT_EQ(fs::read_symlink(bin + soname), std::string("libVarelle.so.") + VARELLE_VERSION);
    const TestSupport::ProcessResult dump = TestSupport::RunProcess({"objdump", "-p", bin + "libVarelle.so"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_TRUE(InOrder(Lines(dump.out), {"  SONAME               " + soname})) << dump.out;
  }
}

}  // namespace
