// Control over the program's global operator new: this test program replaces every standard
// form of operator new and delete with versions on malloc and free that count the allocations
// and can make a chosen one fail (the throwing forms throw std::bad_alloc, the nothrow forms
// return null).
#pragma once

namespace AllocationTests {

// Makes the next operator-new allocation of the calling thread fail (the throwing forms throw,
// the nothrow forms give null), whatever the other threads allocate meanwhile.
void FailNextAllocationOfThisThread();

// The operator-new blocks allocated and not yet deleted, in the whole program.
long LiveOperatorNewBlocks();

// Counts the operator-new allocations made while alive; with failAt > 0 the failAt-th one
// fails and the others succeed.
class OperatorNewProbe {
public:
  explicit OperatorNewProbe(long failAt = 0);
  ~OperatorNewProbe();
  OperatorNewProbe(const OperatorNewProbe&) = delete;
  OperatorNewProbe& operator=(const OperatorNewProbe&) = delete;

  long Count() const;
  // Whether the failAt-th allocation was reached and failed.
  bool Failed() const;
};

}  // namespace AllocationTests
