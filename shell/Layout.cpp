#include "shell/Layout.h"

#include "os/Os.h"

namespace Orvane {

const char* const DefaultDatabaseFileName = "PropertiesDB.xml";
const char* const MissingOptionsMessage =
    "Error: Missing options file. Options will not be available.";
const char* const TargetAll = "ALL";
const char* const TargetGeneric = "GENERIC";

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

std::string InstallationCandidatePath() {
  // The host's module-name call fills a 260-byte buffer: at most 259 characters and the NUL.
  constexpr std::string::size_type kBufferSize = 260;
  std::string candidate;
  for (const char* module : {"qm_logger", "dirkit"}) {
    candidate = Os::LoadedModulePath(Os::ModuleFileName(module));
    if (!candidate.empty()) break;
  }
  if (candidate.empty()) candidate = Os::ExecutablePath();
  if (candidate.size() > kBufferSize - 1) candidate.resize(kBufferSize - 1);
  return candidate;
}

namespace Layout {

const std::string& InstallationRoot() {
  static const std::string root = CutInstallationRoot(InstallationCandidatePath(), Os::PathSeparator());
  return root;
}

const std::string& HostDirectory() {
  static const std::string dir = InstallationRoot() + "Halcyra" + Os::PathSeparator();
  return dir;
}

const std::string& BinDirectory() {
  static const std::string dir = HostDirectory() + "bin" + Os::PathSeparator();
  return dir;
}

const std::string& DatabaseDirectory() {
  static const std::string dir = HostDirectory() + "propertyDB" + Os::PathSeparator();
  return dir;
}

const std::string& SchemasDirectory() {
  static const std::string dir = HostDirectory() + "schemas" + Os::PathSeparator();
  return dir;
}

}  // namespace Layout
}  // namespace Orvane
