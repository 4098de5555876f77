// The blocks the objects of a build are carved from: pieces that do not overlap, blocks that
// go with their last piece in whatever order the pieces go, the heap outside a build, and a
// property the host holds keeping its block after its set has gone; the texts kept for those
// objects, which go with the last block, never with the carver.
#include "SetFixture.h"
#include "support/KeptTexts.h"

#include "base/ObjectBlocks.h"
#include "hyIBooleanProperty.h"
#include "hyIChoiceListProperty.h"
#include "hyIProperty.h"
#include "hyResultCodes.h"
#include "xpcom/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace SetTests {
namespace {

using Orvane::KeptText;
using Orvane::ObjectBlocks;

// A text of that length whose bytes depend on its seed, so that two texts never match by
// chance.
std::string Pattern(std::size_t length, std::size_t seed) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return text;
}

// The host's copy of a property's id or name, freed here.
std::string HostText(nsresult (NS_STDCALL hyIProperty::*get)(char**), hyIProperty* property) {
  char* text = nullptr;
  EXPECT_EQ((property->*get)(&text), NS_OK);
  if (text == nullptr) return "<null>";
  std::string copy(text);
  QM_HY_NS_Free(text);
  return copy;
}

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

TEST_F(ObjectBlocksTest, KeptTextsGoWithTheLastBlockNotWithTheCarver) {
  const long blocksBefore = ObjectBlocks::LiveBlocks();
  const long chunksBefore = ObjectBlocks::LiveTextChunks();
  std::vector<std::string> texts;
  std::vector<KeptText> kept;
  void* piece = nullptr;
  {
    auto blocks = std::make_unique<ObjectBlocks>(4096);
    const ObjectBlocks::Scope scope(*blocks);
    piece = ObjectBlocks::Allocate(64);
    // Many short texts over several chunks, texts longer than a chunk among them, and an
    // empty one.
    for (std::size_t i = 0; i < 400; ++i) {
      texts.push_back(Pattern(i % 50 == 7 ? 9000 + i : 20 + i % 40, i));
    }
    texts.emplace_back();
    for (const std::string& text : texts) kept.push_back(ObjectBlocks::Keep(text));
    EXPECT_GE(ObjectBlocks::LiveTextChunks() - chunksBefore, 4);
    blocks.reset();  // the carver goes; its block, and so the texts, stay with the piece
  }
  ASSERT_EQ(kept.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_FALSE(kept[i].Owned()) << i;
    EXPECT_EQ(kept[i].View(), texts[i]) << i;
  }
  // A copy of a view views the same bytes.
  const KeptText copy = kept[3];
  EXPECT_EQ(copy.View().data(), kept[3].View().data());
  EXPECT_GT(ObjectBlocks::LiveTextChunks(), chunksBefore);
  ObjectBlocks::Free(piece);
  EXPECT_EQ(ObjectBlocks::LiveBlocks(), blocksBefore);
  EXPECT_EQ(ObjectBlocks::LiveTextChunks(), chunksBefore);
}

TEST_F(ObjectBlocksTest, OutsideAScopeAKeptTextOwnsItsCopy) {
  const long chunksBefore = ObjectBlocks::LiveTextChunks();
  std::string text = Pattern(100, 3);
  KeptText kept = ObjectBlocks::Keep(text);
  EXPECT_TRUE(kept.Owned());
  EXPECT_NE(kept.View().data(), text.data());
  text.assign(100, 'x');  // the source changes; the copy does not
  EXPECT_EQ(kept.View(), Pattern(100, 3));
  // A copy of an owned text owns bytes of its own, and outlives the original.
  auto original = std::make_unique<KeptText>(kept);
  KeptText copy = *original;
  EXPECT_TRUE(copy.Owned());
  EXPECT_NE(copy.View().data(), original->View().data());
  original.reset();
  EXPECT_EQ(copy.View(), Pattern(100, 3));
  EXPECT_EQ(ObjectBlocks::LiveTextChunks(), chunksBefore);
}

TEST_F(ObjectBlocksTest, AHeldPropertyKeepsItsTextsAfterItsSetHasGone) {
  const long chunksBefore = ObjectBlocks::LiveTextChunks();
  // Ids past any small-string buffer, as most of a database's are.
  const std::string flagId = "AFlagWhoseIdIsLongerThanAnySmallStringBuffer";
  const std::string nodeId = "TheNodeThatHoldsTheFlagUnderALongId";
  const std::string renamedId = "ALevelThatTheHostRenamesBeforeTheSetGoes";
  const std::string choiceId = "AChoiceWhoseValuesAreLongerThanASmallStringBuffer";
  const std::string first = Pattern(40, 1);
  const std::string second = Pattern(5000, 2);  // longer than a text chunk
  const std::string path = WriteDatabase(
      Node(nodeId, {flagId, renamedId, choiceId}) + Prop(flagId, "Boolean", Default("1")) +
      Prop(renamedId, "Numeric", Default("5")) +
      Prop(choiceId, "ChoiceList",
           "<values><value>" + first + "</value><value>" + second + "</value></values>"));
  RefPtr<Orvane::Property> flag;
  RefPtr<Orvane::Property> choice;
  RefPtr<Orvane::Property> node;
  RefPtr<Orvane::Property> renamed;
  const std::string newName = Pattern(300, 11);
  {
    RefPtr<Varelle> set = Build(path);
    flag = Get(*set, flagId);
    node = Get(*set, nodeId);
    renamed = Get(*set, renamedId);
    choice = Get(*set, choiceId);
    ASSERT_TRUE(flag && node && renamed && choice);
    EXPECT_EQ(renamed->SetName(newName.c_str()), NS_OK);
    EXPECT_GT(ObjectBlocks::LiveTextChunks(), chunksBefore);
  }
  EXPECT_GT(ObjectBlocks::LiveTextChunks(), chunksBefore);
  EXPECT_EQ(HostText(&hyIProperty::GetId, flag.get()), flagId);
  EXPECT_EQ(HostText(&hyIProperty::GetName, flag.get()), flagId);
  EXPECT_EQ(HostText(&hyIProperty::GetId, node.get()), nodeId);
  EXPECT_EQ(HostText(&hyIProperty::GetName, node.get()), nodeId);
  EXPECT_EQ(HostText(&hyIProperty::GetId, renamed.get()), renamedId);
  EXPECT_EQ(HostText(&hyIProperty::GetName, renamed.get()), newName);
  // The list values and the child ids are kept texts too.
  auto* list = dynamic_cast<hyIChoiceListProperty*>(choice.get());
  ASSERT_NE(list, nullptr);
  for (const auto& [index, value] :
       {std::pair<PRInt32, const std::string&>{0, first}, {1, second}}) {
    char* text = nullptr;
    ASSERT_EQ(list->GetValueAt(index, &text), NS_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), value);
    QM_HY_NS_Free(text);
  }
  EXPECT_EQ(TestSupport::Texts(node->AsContainer()->ChildIds()),
            (Strings{flagId, renamedId, choiceId}));
  choice = nullptr;
  // Detached: the writers refuse, the texts stay as they were.
  EXPECT_EQ(flag->SetName("other"), HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(HostText(&hyIProperty::GetName, flag.get()), flagId);
  flag = nullptr;
  node = nullptr;
  EXPECT_EQ(HostText(&hyIProperty::GetId, renamed.get()), renamedId);
  renamed = nullptr;
  EXPECT_EQ(ObjectBlocks::LiveTextChunks(), chunksBefore);
}

}  // namespace
}  // namespace SetTests
