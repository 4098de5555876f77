/*
 * Feeds the parser from one open file: the source and its streams share ownership of it, so a
 * stream can outlive the source, and each stream counts its own position.
 */
#include "xml/OpenedFileSource.h"

#include "xml/XMLChTranscoder.h"

#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>

#include <algorithm>
#include <utility>

namespace Orvane {

namespace {

class OpenedFileStream final : public xercesc::BinInputStream {
public:
  explicit OpenedFileStream(std::shared_ptr<const Os::ReadableFile> file) : file_(std::move(file)) {}

  XMLFilePos curPos() const override { return static_cast<XMLFilePos>(position_); }

  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    // Capping the position keeps the unsigned subtraction from wrapping; with size 100 and
    // position 90, a request for 64 bytes becomes 10.
    const std::uint64_t left = file_->Size() - std::min(position_, file_->Size());
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, maxToRead));
    if (wanted == 0) return 0;
    std::uint32_t error = 0;
    const std::int64_t read = file_->ReadAt(position_, toFill, wanted, error);
    // A negative count must not reach the casts below, which would make it huge.
    if (read < 0) {
      ThrowXMLwithMemMgr1(xercesc::XMLPlatformUtilsException,
                          xercesc::XMLExcepts::File_CouldNotReadFromFile,
                          XMLChTranscoder(file_->Path()).Get(), xercesc::XMLPlatformUtils::fgMemoryManager);
    }
    // Advances by what was read, so a short read skips nothing.
    position_ += static_cast<std::uint64_t>(read);
    return static_cast<XMLSize_t>(read);
  }

  const XMLCh* getContentType() const override { return nullptr; }

private:
  std::shared_ptr<const Os::ReadableFile> file_;
  std::uint64_t position_ = 0;
};

}  // namespace

// The base is built first, so the path is read before the file is moved from.
OpenedFileSource::OpenedFileSource(Os::ReadableFile file)
    : xercesc::LocalFileInputSource(XMLChTranscoder(file.Path()).Get()),
      file_(std::make_shared<const Os::ReadableFile>(std::move(file))) {}

xercesc::BinInputStream* OpenedFileSource::makeStream() const {
  return new (getMemoryManager()) OpenedFileStream(file_);
}

}  // namespace Orvane
