// The family names a database's properties name: what a set's target must be among for the
// set to take anything of the database's own.
#pragma once

#include <set>
#include <string>

namespace VarelleHost {

// Reads the <target> texts of the database's property entries (upper-cased, as the library
// compares them) into families; false with error set when the file does not read as XML.
// Meant for a database the library has already built from, which bounds its size.
bool ReadDatabaseFamilies(const std::string& path, std::set<std::string>& families, std::string& error);

}  // namespace VarelleHost
