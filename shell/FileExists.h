#pragma once

#include <fstream>
#include <string>

namespace Orvane {

// Whether the file can be opened for reading (it is opened and closed again at once).
inline bool FileExists(const std::string& path) {
  std::ifstream file(path);
  return file.is_open();
}

}  // namespace Orvane
