// The installation layout: directories derived once, at load, from the path of a sibling module
// that the host has already loaded. Every directory ends in the platform's separator.
#pragma once

#include "base/Installation.h"

#include <string>

namespace Orvane {

// Cuts a module path after its third-last separator: C:\A\B\C\m.dll gives C:\A\ and C:\A\m.dll
// gives C:\ . A path without any separator gives an empty root.
std::string CutInstallationRoot(const std::string& candidate, char separator);

// Every directory of an installation, each ending in separator, derived from the path of a
// module that lies in it.
struct InstallationLayout {
  std::string root;
  std::string host;      // root + "Halcyra"
  std::string bin;       // host + "bin"
  std::string database;  // host + "propertyDB"
  std::string schemas;   // host + "schemas"
};
InstallationLayout DeriveLayout(const std::string& candidate, char separator);

// The path the root is derived from: the first loaded module of "qm_logger" and "dirkit",
// otherwise the executable, as the OS layer gives it (whole on POSIX; Os.h tells the rest).
std::string InstallationCandidatePath();

namespace Layout {
const std::string& InstallationRoot();
const std::string& HostDirectory();
const std::string& BinDirectory();
const std::string& DatabaseDirectory();
const std::string& SchemasDirectory();
// The database and schemas directories, as the value a property set is built with.
Installation CurrentInstallation();
}  // namespace Layout

// Shared constants.
extern const char* const DefaultDatabaseFileName;  // "PropertiesDB.xml"
extern const char* const MissingOptionsMessage;

}  // namespace Orvane
