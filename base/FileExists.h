#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace Orvane {

// Whether the file can be opened for reading (it is opened and closed again at once). A
// directory is no file, also where the system lets a stream open one.
inline bool FileExists(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return false;
  std::ifstream file(path);
  return file.is_open();
}

}  // namespace Orvane
