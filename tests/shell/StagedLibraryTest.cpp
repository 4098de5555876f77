// The staged shared library as a host sees it: one exported symbol and nothing else of ours.
#include "support/TestSupport.h"

#include "ExportSources.h"
#include "hyIVarelleManager.h"
#include "os/Os.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#endif

#include <sstream>

namespace {

#ifdef _WIN32

// The export directory of a mapped image, as the loader reads it.
struct ExportTable {
  std::vector<std::string> names;
  DWORD functions = 0;        // entries of the address table, named or by ordinal only
  bool forwarded = false;     // an entry that points into the directory names another DLL's
  std::string error;          // why the table could not be read
};

ExportTable ReadExports(HMODULE module) {
  ExportTable table;
  const auto fail = [&table](const char* why) {
    table.error = why;
    return table;
  };
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return fail("no DOS header");
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return fail("no PE header");
  if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    return fail("not a 32-bit image");
  }
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.VirtualAddress == 0 || entry.Size == 0) return table;  // exports nothing
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  table.functions = exports->NumberOfFunctions;
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    table.names.emplace_back(reinterpret_cast<const char*>(base + names[i]));
  }
  const auto* addresses = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
    if (addresses[i] >= entry.VirtualAddress && addresses[i] < entry.VirtualAddress + entry.Size) {
      table.forwarded = true;
    }
  }
  return table;
}

// The DLL's export directory names one function, undecorated (no leading underscore of the C
// name, no @N of a __stdcall one), with nothing exported by ordinal alone and nothing forwarded.
// The image is mapped as data for a loader, without running its initialisation.
TEST(StagedLibrary, ExportsOnlyTheOneFunction) {
  const std::string path = ShellTest::StagedLibraryPath();
  HMODULE image = ::LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr) << path << ": " << Os::LastLoadError();
  const ExportTable table = ReadExports(image);
  ::FreeLibrary(image);
  ASSERT_EQ(table.error, "");
  EXPECT_EQ(table.names, (std::vector<std::string>{"NSCreateInstanceByContractID"}));
  EXPECT_EQ(table.functions, 1u) << "entries exported by ordinal only";
  EXPECT_FALSE(table.forwarded);
}

// Bound by name, as a host binds it, the export hands out the manager.
TEST(StagedLibrary, TheExportBoundByNameGivesTheManager) {
  const std::string path = ShellTest::StagedLibraryPath();
  HMODULE library = ::LoadLibraryA(path.c_str());
  ASSERT_NE(library, nullptr) << path << ": " << Os::LastLoadError();
  const auto create = reinterpret_cast<VarelleCreateInstanceFn>(
      reinterpret_cast<void*>(::GetProcAddress(library, "NSCreateInstanceByContractID")));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(::GetProcAddress(library, "_NSCreateInstanceByContractID"), nullptr);
  EXPECT_EQ(::GetProcAddress(library, "NSCreateInstanceByContractID@16"), nullptr);
  void* raw = nullptr;
  ASSERT_EQ(create(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw), NS_OK);
  ASSERT_NE(raw, nullptr);
  auto* manager = static_cast<hyIVarelleManager*>(raw);
  TestSupport::HostString name;
  EXPECT_EQ(manager->GetDatabaseFileName(name.Out()), NS_OK);
  EXPECT_EQ(name.str(), "PropertiesDB.xml");
  manager->Release();
  ::FreeLibrary(library);
}

#else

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

#endif

}  // namespace
