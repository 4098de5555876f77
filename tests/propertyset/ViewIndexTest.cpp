// The index the tree finds ids in: keys are views of texts kept elsewhere, compared byte for
// byte; the first entry under a key stays; growth keeps every entry.
#include "base/ViewIndex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Orvane::ViewIndex;

// Every key in one chain: what tells the keys apart is then the comparison alone.
struct OneHash {
  std::size_t operator()(std::string_view) const { return 7; }
};

template <class Index>
void CheckKeysCompareByteForByte() {
  // Texts that differ in one byte, in length only, in letter case, by an embedded NUL, and
  // the empty text.
  const std::vector<std::string> keys = {"a", "ab", "A", "b", std::string("a\0b", 3),
                                         std::string("a\0c", 3), "", "Ab"};
  Index index;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(index.TryAdd(keys[i], static_cast<int>(i))) << i;
  }
  EXPECT_EQ(index.Size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int* found = index.Find(keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, static_cast<int>(i)) << i;
  }
  // A second entry under a key is refused and changes nothing.
  const std::string again = "ab";
  EXPECT_FALSE(index.TryAdd(again, 99));
  EXPECT_EQ(*index.Find("ab"), 1);
  EXPECT_EQ(index.Size(), keys.size());
  for (const char* absent : {"abc", "B", " a", "aB"}) {
    EXPECT_EQ(index.Find(absent), nullptr) << absent;
  }
  EXPECT_EQ(index.Find(std::string("a\0", 2)), nullptr);
}

TEST(ViewIndex, KeysCompareByteForByteAndTheFirstEntryStays) {
  CheckKeysCompareByteForByte<ViewIndex<int>>();
  CheckKeysCompareByteForByte<ViewIndex<int, OneHash>>();
}

TEST(ViewIndex, GrowthAndReserveKeepEveryEntryAndForEachVisitsEachOnce) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("Key" + std::to_string(i));
  ViewIndex<int> grown;
  ViewIndex<int> reserved;
  reserved.Reserve(keys.size());
  EXPECT_EQ(ViewIndex<int>().Find("Key0"), nullptr);  // an empty index finds nothing
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(grown.TryAdd(keys[i], static_cast<int>(i)));
    ASSERT_TRUE(reserved.TryAdd(keys[i], static_cast<int>(i)));
    // What was added before the latest growth is still found.
    ASSERT_NE(grown.Find(keys[i / 2]), nullptr) << i;
  }
  for (const ViewIndex<int>* index : {&grown, &reserved}) {
    std::set<int> seen;
    index->ForEach([&](std::string_view key, int value) {
      EXPECT_EQ(key, keys[static_cast<std::size_t>(value)]);
      EXPECT_TRUE(seen.insert(value).second) << value;
    });
    EXPECT_EQ(seen.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const int* found = index->Find(keys[i]);
      ASSERT_NE(found, nullptr) << keys[i];
      EXPECT_EQ(*found, static_cast<int>(i));
    }
    EXPECT_EQ(index->Find("Key5000"), nullptr);
  }
}

}  // namespace
