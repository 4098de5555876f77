#include "shell/Layout.h"

#include "base/Report.h"
#include "os/Os.h"

#include <filesystem>
#include <system_error>

namespace Orvane {

const char* const DefaultDatabaseFileName = "PropertiesDB.xml";
const char* const MissingOptionsMessage =
    "Error: Missing options file. Options will not be available.";

std::string CutInstallationRoot(const std::string& candidate, char separator) {
  std::string::size_type pos = candidate.rfind(separator);
  if (pos == std::string::npos) return {};
  for (int step = 0; step < 2; ++step) {
    if (pos == 0) break;
    std::string::size_type before = candidate.rfind(separator, pos - 1);
    if (before == std::string::npos) break;
    pos = before;
  }
  return candidate.substr(0, pos + 1);
}

InstallationLayout DeriveLayout(const std::string& candidate, char separator) {
  InstallationLayout layout;
  layout.root = CutInstallationRoot(candidate, separator);
  layout.host = layout.root + "Halcyra" + separator;
  layout.bin = layout.host + "bin" + separator;
  layout.database = layout.host + "propertyDB" + separator;
  layout.schemas = layout.host + "schemas" + separator;
  return layout;
}

std::string InstallationCandidatePath() {
  // Taken as the OS layer gives it: any cut to the host's buffer is the Windows layer's.
  for (const char* module : {"qm_logger", "dirkit"}) {
    std::string candidate = Os::LoadedModulePath(Os::ModuleFileName(module));
    if (!candidate.empty()) return candidate;
  }
  return Os::ExecutablePath();
}

namespace Layout {
namespace {

// One line on standard error when the derived installation has no database directory, as when
// the library was copied out of <root>/Halcyra/bin: every set would then come back null, and
// nothing else would say where the library looked.
void ReportMissingInstallation(const InstallationLayout& layout, const std::string& candidate) {
  std::error_code error;
  if (std::filesystem::is_directory(layout.database, error)) return;
  ReportToUser("Varelle: no installation found: " + layout.database +
               " is not a directory (installation root \"" + layout.root + "\", derived from " +
               (candidate.empty() ? std::string("no module path") : candidate) + ")");
}

InstallationLayout Derive() {
  const std::string candidate = InstallationCandidatePath();
  InstallationLayout layout = DeriveLayout(candidate, Os::PathSeparator());
  ReportMissingInstallation(layout, candidate);
  return layout;
}

// Computed by the first accessor call, which at load is the schemas directory's initialiser.
const InstallationLayout& Current() {
  static const InstallationLayout layout = Derive();
  return layout;
}

}  // namespace

const std::string& InstallationRoot() { return Current().root; }
const std::string& HostDirectory() { return Current().host; }
const std::string& BinDirectory() { return Current().bin; }
const std::string& DatabaseDirectory() { return Current().database; }
const std::string& SchemasDirectory() { return Current().schemas; }
Installation CurrentInstallation() { return Installation{Current().database, Current().schemas}; }

}  // namespace Layout
}  // namespace Orvane
