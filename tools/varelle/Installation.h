// The installation the host runs in, and --db files outside it: a database file is read from
// a temporary installation whose database directory is the file's folder, since the library
// finds its data beside the platform libraries it was loaded with and nowhere else.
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
  std::string folder;  // absolute
  std::string name;    // its file name in folder
  bool inInstallation = false;  // folder is this installation's propertyDB/
};

// Checks that path (relative to the working directory, or absolute) names a readable regular
// file; a bare file name not found in the working directory is looked for in the
// installation's database directory. False with error set when it names none.
bool LocateDatabase(const std::string& path, DatabaseFile& file, std::string& error);

// Set in the environment of a host run from a temporary installation.
extern const char* const kTemporaryInstallationVariable;

// Runs this program again, with the same arguments but the ones from argv[dbFirst] to before
// argv[dbEnd] (the --db option) replaced by the file's path inside a temporary installation
// under $TMPDIR (on Windows the folder GetTempPath names): its Halcyra/bin/ links this
// installation's libraries (this program is linked or copied, so that it finds them there),
// its propertyDB/ links the file's folder and its schemas/ this installation's schemas. On
// Windows every file is placed itself instead, as a copy: the folder's regular
// files and the schemas. Removed when the run ends. Returns the exit status.
int RunFromTemporaryInstallation(int argc, char** argv, int dbFirst, int dbEnd, const DatabaseFile& file);

}  // namespace VarelleHost
