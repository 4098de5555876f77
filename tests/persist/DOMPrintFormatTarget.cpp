#include "DOMPrintFormatTarget.h"

#include <new>
#include <streambuf>

namespace PersistTests {

void DOMPrintFormatTarget::writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                                      xercesc::XMLFormatter* const /*formatter*/) {
  if (memoryRanOut || refused) return;
  // Straight to the buffer: the stream's own write would turn a failed allocation into its
  // bad state, which tells nothing of why.
  std::streambuf* buffer = stream.good() ? stream.rdbuf() : nullptr;
  if (buffer == nullptr) {
    refused = true;
    return;
  }
  const auto size = static_cast<std::streamsize>(count);
  try {
    if (buffer->sputn(reinterpret_cast<const char*>(toWrite), size) != size) refused = true;
  } catch (const std::bad_alloc&) {
    memoryRanOut = true;
  } catch (...) {
    refused = true;
  }
  if (!memoryRanOut && !refused) return;
  try {
    stream.setstate(std::ios_base::badbit);
  } catch (...) {
    // A stream that throws on its bad state has been told; the writer reports the failure.
  }
}

}  // namespace PersistTests
