// Sends the serialiser's bytes to an output stream, unchanged. A failure on the way is kept
// rather than thrown through the parser library: after the first one nothing more is written,
// and the writer asks afterwards how the bytes fared.
#pragma once

#include <xercesc/framework/XMLFormatter.hpp>

#include <ostream>

namespace PersistTests {

class DOMPrintFormatTarget : public xercesc::XMLFormatTarget {
public:
  explicit DOMPrintFormatTarget(std::ostream& stream) : stream(stream) {}
  ~DOMPrintFormatTarget() override = default;

  void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                  xercesc::XMLFormatter* const formatter) override;

  // The stream could not take the bytes because memory ran out.
  bool MemoryRanOut() const { return memoryRanOut; }
  // The stream refused the bytes for another reason (or was failed already).
  bool Refused() const { return refused; }

private:
  std::ostream& stream;  // not owned
  bool memoryRanOut = false;
  bool refused = false;
};

}  // namespace PersistTests
