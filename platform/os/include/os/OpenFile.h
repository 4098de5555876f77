// Opening a file of the installation or of a database folder for reading: once, without
// waiting, checked on the opened handle (a regular file, lying inside the folders it may lie
// in), and read from that same handle. Part of the OS layer's one interface (os/Os.h), with
// one implementation per platform.
#pragma once

#include "os/Os.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Os {

// A file open for reading, closed when it goes. It is only ever made by OpenReadableFile, so
// an open one is a regular file that passed its checks. Moves, never copies.
class ReadableFile {
public:
  ReadableFile() noexcept = default;
  ~ReadableFile();
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  bool IsOpen() const { return open_; }
  // The path it was opened by.
  const std::string& Path() const { return path_; }
  // Its size, taken on the handle when it was opened.
  std::uint64_t Size() const { return size_; }
  // Reads up to count bytes from offset, whatever any other read did: the number read (0 at
  // the end), or -1 when the system failed (error then holds its code).
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count,
                      std::uint32_t& error) const;

private:
  friend struct ReadableFileAccess;
  void Close() noexcept;

  std::intptr_t handle_ = 0;  // a descriptor on POSIX systems, a HANDLE on Windows
  bool open_ = false;
  std::uint64_t size_ = 0;
  std::string path_;
};

// Why a file was not opened.
enum class OpenFailure {
  None,
  Missing,     // nothing by that name (or a folder of its path missing)
  NotRegular,  // a pipe, a device, a socket or a folder; on Windows also a reserved device name
  Outside,     // it lies outside every folder it may lie in (a link pointing out, "..")
  TooLong,     // the path is longer than the system resolves
  Unreadable,  // the system refused it (rights, a bad name)
};

struct OpenResult {
  OpenFailure failure = OpenFailure::None;
  std::string reason;  // what is wrong with it, for a message: "it is a pipe"
  explicit operator bool() const { return failure == OpenFailure::None; }
};

// Opens path for reading. Nothing blocks: POSIX systems open without waiting (so a pipe
// without a writer, or a terminal, is refused rather than read), and Windows refuses a
// reserved device name (CON, NUL, AUX, PRN, COM1-9, LPT1-9, with any extension, trailing dots,
// spaces or a colon) and a stream name (a colon) by the text before opening, then opens the
// path in its extended-length form, so paths past MAX_PATH open too. The opened handle must
// be a regular file. When folders is not empty, the handle's own resolved path (on Linux the
// descriptor's, /proc/self/fd/N, where that is missing the path's resolved name when it names
// the same file; on Windows the handle's final name) must lie below one of the folders,
// resolved, with the rules of ResolvedPathLiesBelow; on Windows a path that is not below one
// by its text is refused before anything is opened. On success file holds the open file.
OpenResult OpenReadableFile(const std::string& path, const std::vector<std::string>& folders,
                            ReadableFile& file);

// Whether something other than a folder is at path (a link followed), by the path's status:
// nothing is opened, so a pipe or a device named there is not waited for.
bool ExistsAndIsNoFolder(const std::string& path);

// Whether a resolved path lies below a resolved folder (both absolute, without a trailing
// separator except for a root such as "/" or "C:\"): the folder and then a separator begin it
// ("/db-other/x" is not below "/db"), the names compared as the system compares them.
inline bool ResolvedPathLiesBelow(const std::string& file, const std::string& folder) {
  const std::size_t length = folder.size();
  if (length == 0 || file.size() <= length) return false;
  const bool folderIsTop = folder.back() == PathSeparator();  // "/" or "C:\"
  if (!folderIsTop && file[length] != PathSeparator()) return false;
  return SameFileName(file.substr(0, length), folder);
}

}  // namespace Os
