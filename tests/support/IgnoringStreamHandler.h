// A stream handler that takes every event and does nothing with it; a test overrides the
// events it watches.
#pragma once

#include "xml/XMLStreamHandler.h"

namespace TestSupport {

class IgnoringStreamHandler : public Orvane::XMLStreamHandler {
public:
  void StartElement(const XMLCh*, const Orvane::XMLStreamAttributes&) override {}
  void EndElement() override {}
  void Characters(const XMLCh*, XMLSize_t, bool) override {}
  void Comment() override {}
  void ProcessingInstruction(const XMLCh*) override {}
  void StartEntityReference() override {}
  void EndEntityReference() override {}
};

}  // namespace TestSupport
