/*
 * Writes serialiser bytes to the stream by their count, so the buffer needs no terminating NUL.
 */
#include "xml/DOMPrintFormatTarget.h"

namespace Orvane {

void DOMPrintFormatTarget::writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                                      xercesc::XMLFormatter* const /*formatter*/) {
  stream.write(reinterpret_cast<const char*>(toWrite), static_cast<std::streamsize>(count));
}

}  // namespace Orvane
