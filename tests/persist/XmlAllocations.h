// Control over the XML parser's allocations, for tests that make the parser or a text
// conversion fail part-way: the tests' memory manager counts every allocation of the parser
// and can throw the parser's out-of-memory exception at a chosen one.
#pragma once

namespace PersistTests {

// Whether the tests' memory manager is the one the XML parser uses.
bool XmlAllocationsControlled();

// Counts the parser's allocations while alive; with failAt > 0 the failAt-th allocation
// throws instead of allocating.
class XmlAllocationProbe {
public:
  explicit XmlAllocationProbe(long failAt = 0);
  ~XmlAllocationProbe();
  XmlAllocationProbe(const XmlAllocationProbe&) = delete;
  XmlAllocationProbe& operator=(const XmlAllocationProbe&) = delete;

  long Count() const;
  bool Failed() const;
};

}  // namespace PersistTests
