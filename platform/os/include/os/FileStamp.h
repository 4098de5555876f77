// What tells that a file changed on disk without reading it: its size and modification time,
// by a plain status call on its path (nothing is opened). Part of the OS layer (os/Os.h).
#pragma once

#include <cstdint>
#include <string>

namespace Os {

struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t modifiedNs = 0;  // the modification time in nanoseconds, as the system keeps it

  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of what path names; exists is false when nothing is there.
FileStamp StampOf(const std::string& path);

}  // namespace Os
