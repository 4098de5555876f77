// The installation directories a property set reads from, handed down as a value: the
// manager takes them from the installation layout; a test may give any other installation.
#pragma once

#include <string>

namespace Orvane {

struct Installation {
  std::string databaseDirectory;  // ends in a separator
  std::string schemasDirectory;   // ends in a separator
};

}  // namespace Orvane
