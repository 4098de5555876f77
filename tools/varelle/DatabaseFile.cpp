#include "DatabaseFile.h"

#include "os/OpenFile.h"
#include "os/Os.h"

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
  // Opened without waiting and checked on the handle, as the library opens it; closed again
  // at once: the library reads the file itself.
  Os::ReadableFile opened;
  Os::OpenResult result = Os::OpenReadableFile(path, {}, opened);
  if (result.failure == Os::OpenFailure::Missing && Os::IsBareFileName(path)) {
    // A bare file name that is not in the working directory names, as it always did, a file
    // of the installation's database directory.
    const std::string inInstallation = InstallationDatabaseDirectory() + path;
    Os::OpenResult there = Os::OpenReadableFile(inInstallation, {}, opened);
    if (there.failure != Os::OpenFailure::Missing) {
      path = inInstallation;
      result = there;
    }
  }
  if (result.failure == Os::OpenFailure::NotRegular) {
    error = "the database file " + given + " is not a regular file";
    return false;
  }
  if (!result) {
    error = "cannot read the database file " + given + ": " + result.reason;
    return false;
  }
  file.path = path;
  file.name = fs::path(path).filename().string();
  return true;
}

}  // namespace VarelleHost
