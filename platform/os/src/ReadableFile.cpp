// What an open file for reading does alike on every platform: it closes its handle when it
// goes and hands it on when moved. Opening, reading and closing are each platform's.
#include "os/OpenFile.h"

#include <utility>

namespace Os {

ReadableFile::~ReadableFile() { Close(); }

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : handle_(other.handle_), open_(other.open_), size_(other.size_), path_(std::move(other.path_)) {
  other.open_ = false;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    open_ = other.open_;
    size_ = other.size_;
    path_ = std::move(other.path_);
    other.open_ = false;
  }
  return *this;
}

}  // namespace Os
