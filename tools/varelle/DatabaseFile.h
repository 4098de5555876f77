// The installation the host runs in, and the database file --db names, which the library
// reads through hyIVarelleManager2 from wherever it lies.
#pragma once

#include <string>

namespace VarelleHost {

// <root>/Halcyra/ of this program: the directory above its own bin directory, ending in the
// platform's separator.
std::string InstallationHost();
// The installation's database directory, <root>/Halcyra/propertyDB/, ending in the separator.
std::string InstallationDatabaseDirectory();

// A database file named by --db.
struct DatabaseFile {
  std::string given;  // as --db gave it
  std::string path;   // the path the library is handed: given, or the installation's file
  std::string name;   // its file name
};

// Checks that path (relative to the working directory, or absolute) names a readable regular
// file; a bare file name not found in the working directory is looked for in the
// installation's database directory. False with error set when it names none.
bool LocateDatabase(const std::string& path, DatabaseFile& file, std::string& error);

}  // namespace VarelleHost
