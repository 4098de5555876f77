// The parser's input from a file already opened and checked (Os::OpenReadableFile): every
// stream made of it reads that same handle, from the start, up to the size the file had when
// it was opened. The parser opens nothing by name.
#pragma once

#include "os/OpenFile.h"

#include <xercesc/framework/LocalFileInputSource.hpp>

#include <memory>

namespace Orvane {

class OpenedFileSource : public xercesc::LocalFileInputSource {
public:
  // The system id is the file's path as the parser would make it of the name (relative paths
  // made full), so that messages and relative references read as for a file it opened.
  explicit OpenedFileSource(Os::ReadableFile file);

  xercesc::BinInputStream* makeStream() const override;

private:
  std::shared_ptr<const Os::ReadableFile> file_;  // shared with every stream made
};

}  // namespace Orvane
