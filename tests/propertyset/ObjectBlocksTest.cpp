// The blocks the objects of a build are carved from: pieces that do not overlap, blocks that
// go with their last piece in whatever order the pieces go, the heap outside a build, and a
// property the host holds keeping its block after its set has gone.
#include "SetFixture.h"

#include "base/ObjectBlocks.h"
#include "hyIBooleanProperty.h"
#include "hyResultCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace SetTests {
namespace {

using Orvane::ObjectBlocks;

class ObjectBlocksTest : public TestSupport::LeakCheckedTest {};

TEST_F(ObjectBlocksTest, BlocksGoWithTheirLastPieceInAnyOrder) {
  const long before = ObjectBlocks::LiveBlocks();
  std::vector<void*> pieces;
  {
    auto blocks = std::make_unique<ObjectBlocks>(4096);
    const ObjectBlocks::Scope scope(*blocks);
    // Sizes that are no multiple of the alignment, and one larger than a block.
    for (std::size_t i = 0; i < 200; ++i) {
      pieces.push_back(ObjectBlocks::Allocate(i % 3 == 0 ? 57 : 100));
    }
    pieces.push_back(ObjectBlocks::Allocate(10000));
    blocks.reset();  // the carver goes first; the pieces keep their blocks
  }
  EXPECT_GE(ObjectBlocks::LiveBlocks() - before, 5);
  // Each piece is aligned and its own: filled, then read back whole.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pieces[i]) % ObjectBlocks::kAlignment, 0u);
    std::memset(pieces[i], static_cast<int>(i & 0xFF), 57);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const unsigned char* bytes = static_cast<const unsigned char*>(pieces[i]);
    EXPECT_TRUE(std::all_of(bytes, bytes + 57, [&](unsigned char b) { return b == (i & 0xFF); }))
        << i;
  }
  std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));
  void* last = pieces.back();
  pieces.pop_back();
  for (void* piece : pieces) ObjectBlocks::Free(piece);
  EXPECT_EQ(ObjectBlocks::LiveBlocks() - before, 1);  // the last piece's block stays
  ObjectBlocks::Free(last);
  EXPECT_EQ(ObjectBlocks::LiveBlocks(), before);
}

TEST_F(ObjectBlocksTest, OutsideAScopePiecesComeFromTheHeapAndScopesNest) {
  const long before = ObjectBlocks::LiveBlocks();
  void* heap = ObjectBlocks::Allocate(40);
  EXPECT_EQ(ObjectBlocks::LiveBlocks(), before);
  void* inner = nullptr;
  void* outer = nullptr;
  {
    ObjectBlocks outerBlocks(4096);
    const ObjectBlocks::Scope outerScope(outerBlocks);
    {
      ObjectBlocks innerBlocks(4096);
      const ObjectBlocks::Scope innerScope(innerBlocks);
      inner = ObjectBlocks::Allocate(40);
    }
    outer = ObjectBlocks::Allocate(40);  // the outer scope is back
    EXPECT_EQ(ObjectBlocks::LiveBlocks() - before, 2);
  }
  void* after = ObjectBlocks::Allocate(40);
  EXPECT_EQ(ObjectBlocks::LiveBlocks() - before, 2);  // from the heap again
  for (void* piece : {heap, inner, outer, after}) ObjectBlocks::Free(piece);
  EXPECT_EQ(ObjectBlocks::LiveBlocks(), before);
}

TEST_F(ObjectBlocksTest, APropertyTheHostHoldsKeepsItsBlockAfterItsSetHasGone) {
  const long before = ObjectBlocks::LiveBlocks();
  const std::string path = WriteDatabase(
      Node("Top", {"Flag", "Level"}) + Prop("Flag", "Boolean", Default("1")) +
      Prop("Level", "Numeric", Default("5")));
  RefPtr<Orvane::Property> held;
  {
    RefPtr<Varelle> set = Build(path);
    held = Get(*set, "Flag");
    ASSERT_TRUE(held);
    EXPECT_GT(ObjectBlocks::LiveBlocks(), before);
  }
  // The set and the other objects are gone; the held one still answers, detached.
  EXPECT_GT(ObjectBlocks::LiveBlocks(), before);
  auto* flag = dynamic_cast<hyIBooleanProperty*>(held.get());
  ASSERT_NE(flag, nullptr);
  PRInt32 value = 0;
  EXPECT_EQ(flag->GetValue(&value), NS_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(flag->SetValue(0), HY_ERROR_COMPONENT_INVALID);
  held = nullptr;
  EXPECT_EQ(ObjectBlocks::LiveBlocks(), before);
}

}  // namespace
}  // namespace SetTests
