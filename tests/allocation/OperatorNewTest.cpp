// The replaced operator new itself: it fails exactly the chosen allocation, in the form the
// language gives each variant, and the shared libraries' allocations go through it as well.
#include "CountingNew.h"

#include <gtest/gtest.h>

#include <xercesc/util/XMLString.hpp>

#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace AllocationTests {
namespace {

TEST(OperatorNew, EachThrowingFormThrowsAtTheChosenAllocationOnly) {
  // Called as functions: a new-expression whose block is deleted at once may be left out.
  const std::vector<std::pair<const char*, std::function<void()>>> forms = {
      {"new", [] { ::operator delete(::operator new(8)); }},
      {"new[]", [] { ::operator delete[](::operator new[](24)); }},
      {"aligned new",
       [] { ::operator delete(::operator new(8, std::align_val_t(64)), std::align_val_t(64)); }},
      {"aligned new[]",
       [] { ::operator delete[](::operator new[](24, std::align_val_t(64)), std::align_val_t(64)); }},
  };
  for (const auto& form : forms) {
    OperatorNewProbe probe(2);
    form.second();  // the first allocation
    EXPECT_THROW(form.second(), std::bad_alloc) << form.first;
    EXPECT_TRUE(probe.Failed()) << form.first;
    form.second();  // and the third succeeds again
    EXPECT_EQ(probe.Count(), 3) << form.first;
  }
}

TEST(OperatorNew, NothrowFormsGiveNullAtTheChosenAllocation) {
  // Each form with the delete that matches it.
  const struct {
    const char* name;
    std::function<void*()> allocate;
    std::function<void(void*)> release;
  } forms[] = {
      {"new", [] { return ::operator new(8, std::nothrow); },
       [](void* block) { ::operator delete(block); }},
      {"new[]", [] { return ::operator new[](8, std::nothrow); },
       [](void* block) { ::operator delete[](block); }},
      {"aligned new", [] { return ::operator new(8, std::align_val_t(128), std::nothrow); },
       [](void* block) { ::operator delete(block, std::align_val_t(128)); }},
      {"aligned new[]", [] { return ::operator new[](8, std::align_val_t(128), std::nothrow); },
       [](void* block) { ::operator delete[](block, std::align_val_t(128)); }},
  };
  for (const auto& form : forms) {
    OperatorNewProbe probe(1);
    EXPECT_EQ(form.allocate(), nullptr) << form.name;
    void* block = form.allocate();
    ASSERT_NE(block, nullptr) << form.name;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u) << form.name;
    form.release(block);
  }
}

TEST(OperatorNew, AlignedFormsHonourTheAlignment) {
  for (std::size_t align : {16u, 64u, 256u, 4096u}) {
    void* block = ::operator new(1, std::align_val_t(align));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % align, 0u) << align;
    ::operator delete(block, std::align_val_t(align));
  }
}

TEST(OperatorNew, TheXmlParserLibraryAllocatesThroughIt) {
  OperatorNewProbe probe;
  XMLCh* text = xercesc::XMLString::transcode("counted");
  ASSERT_NE(text, nullptr);
  xercesc::XMLString::release(&text);
  EXPECT_GE(probe.Count(), 1);
}

}  // namespace
}  // namespace AllocationTests
