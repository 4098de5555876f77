#include "DatabaseFile.h"

#include "os/Files.h"
#include "os/Os.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace VarelleHost {

namespace fs = std::filesystem;

std::string InstallationHost() {
  const fs::path bin = fs::path(Os::ExecutablePath()).parent_path();
  return (bin.parent_path() / "").string();
}

std::string InstallationDatabaseDirectory() { return InstallationHost() + "propertyDB" + Os::PathSeparator(); }

bool LocateDatabase(const std::string& given, DatabaseFile& file, std::string& error) {
  file.given = given;
  std::string path = given;
  bool regular = false;
  int failure = Os::ProbeReadableFile(path, regular);
  if (failure == ENOENT && Os::IsBareFileName(path)) {
    // A bare file name that is not in the working directory names, as it always did, a file
    // of the installation's database directory.
    const std::string inInstallation = InstallationDatabaseDirectory() + path;
    failure = Os::ProbeReadableFile(inInstallation, regular);
    if (failure == 0)
      path = inInstallation;
    else
      failure = ENOENT;
  }
  if (failure != 0) {
    error = "cannot read the database file " + given + ": " + std::strerror(failure);
    return false;
  }
  if (!regular) {
    error = "the database file " + given + " is not a regular file";
    return false;
  }
  file.path = path;
  file.name = fs::path(path).filename().string();
  return true;
}


}  // namespace VarelleHost
