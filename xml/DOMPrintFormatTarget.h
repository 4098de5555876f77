// Sends the serialiser's bytes to an output stream, unchanged.
#pragma once

#include <xercesc/framework/XMLFormatter.hpp>

#include <ostream>

namespace Orvane {

class DOMPrintFormatTarget : public xercesc::XMLFormatTarget {
public:
  explicit DOMPrintFormatTarget(std::ostream& stream) : stream(stream) {}
  ~DOMPrintFormatTarget() override = default;

  void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                  xercesc::XMLFormatter* const formatter) override;

private:
  std::ostream& stream;  // not owned
};

}  // namespace Orvane
