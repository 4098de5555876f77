// The component runtime: interface identifiers, the table-driven QueryInterface and the
// string-block allocator with its failure control.
#include "support/TestSupport.h"

#include "Probes.h"
#include "xpcom/Memory.h"
#include "xpcom/TableDrivenQI.h"
#include "xpcom/nsID.h"

#include <cstring>

namespace {

using PlatformTest::RefCount;

// The value that the accepted texts below must parse to. The eight trailing bytes supply the last
// two groups of the text, 9d4e and d47c9336e9a0. No interface here uses it, so it also serves as
// the identifier that matches nothing.
const nsID kSample = {0x5fb4b04d, 0x7722, 0x5597, {0x9d, 0x4e, 0xd4, 0x7c, 0x93, 0x36, 0xe9, 0xa0}};

struct ParseCase {
  const char* text;
  bool ok;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class IdParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IdParse, AcceptsOnlyTheRegistryForm) {
  const ParseCase& c = GetParam();
  // Differs from kSample in every field, so a success that writes too little and a failure that
  // writes something both show up.
  nsID id = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  const nsID before = id;
  EXPECT_EQ(id.Parse(c.text), c.ok);
  if (c.ok) {
    EXPECT_EQ(id, kSample);
  } else {
    EXPECT_EQ(id, before) << "a failed parse must leave the identifier unchanged";
  }
}

// The accepted form is 8-4-4-4-12 hex digits in either case, bare or inside one pair of braces.
// The last text has the right length and dashes, but a strtoul-style conversion would take its
// plus sign, so a parser has to check the characters themselves.
INSTANTIATE_TEST_SUITE_P(
    Texts, IdParse,
    ::testing::Values(
        ParseCase{"5fb4b04d-7722-5597-9d4e-d47c9336e9a0", true},
        ParseCase{"5FB4B04D-7722-5597-9D4E-D47C9336E9A0", true},
        ParseCase{"{5fb4b04d-7722-5597-9d4e-d47c9336e9a0}", true},
        ParseCase{"", false},
        ParseCase{"{}", false},
        ParseCase{"5fb4b04d-7722-5597-9d4e-d47c9336e9a", false},     // one digit short
        ParseCase{"5fb4b04d-7722-5597-9d4e-d47c9336e9a00", false},   // one digit too many
        ParseCase{"5fb4b04d-7722-5597-9d4ed47c9336e9a0", false},     // missing dash
        ParseCase{"5fb4b04d-7722-5597-9d4e-d47c-9336e9a0", false},   // extra dash
        ParseCase{"5fb4b04d77225597-9d4e-d47c9336e9a0----", false},  // dashes misplaced
        ParseCase{"5fb4b04g-7722-5597-9d4e-d47c9336e9a0", false},    // not a hex digit
        ParseCase{" 5fb4b04d-7722-5597-9d4e-d47c9336e9a0", false},   // leading space
        ParseCase{"5fb4b04d-7722-5597-9d4e-d47c9336e9a0 ", false},   // trailing space
        ParseCase{"{5fb4b04d-7722-5597-9d4e-d47c9336e9a0", false},   // unclosed brace
        ParseCase{"5fb4b04d-7722-5597-9d4e-d47c9336e9a0}", false},   // unopened brace
        ParseCase{"{{5fb4b04d-7722-5597-9d4e-d47c9336e9a0}}", false},
        ParseCase{"+fb4b04d-7722-5597-9d4e-d47c9336e9a0", false}));

TEST(IdParse, NullTextFails) {
  nsID id = kSample;
  EXPECT_FALSE(id.Parse(nullptr));
  EXPECT_EQ(id, kSample);
}

TEST(IdFormat, LowerCaseWithoutBracesAndRoundTrips) {
  // The small values check zero padding: 0x00EF must print as 00ef. Bytes 00 and 01 form the
  // fourth group, and the other six form the last.
  const nsID id = {0x0000ABCD, 0x00EF, 0x1000, {0x00, 0x01, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xFF}};
  EXPECT_EQ(id.ToString(), "0000abcd-00ef-1000-0001-a2b3c4d5e6ff");
  nsID back{};
  ASSERT_TRUE(back.Parse(id.ToString().c_str()));
  EXPECT_EQ(back, id);
}

TEST(IdEquals, EveryFieldCounts) {
  nsID other = kSample;
  EXPECT_EQ(other, kSample);
  // Flips one bit of the last byte, a0 to a1, so a comparison that stops early would be noticed.
  // The value is reset before the next change so that one field differs at a time.
  other.m3[7] ^= 1;
  EXPECT_NE(other, kSample);
  other = kSample;
  other.m2 ^= 1;
  EXPECT_NE(other, kSample);
}

// An object with two interface views at different offsets from its start.
#define FIRST_IID {0x10000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}
#define SECOND_IID {0x20000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}
class First : public nsISupports {
public:
  HY_DECLARE_IID(FIRST_IID)
};
class Second : public nsISupports {
public:
  HY_DECLARE_IID(SECOND_IID)
};

// First and Second each bring their own nsISupports base. The overrides below send calls through
// either view to the one count in Component, so a reference taken through one view can be released
// through the other.
class TwoViews final : public First, public Second, public Kernfold::Component {
public:
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    return QM_HY_NS_TableDrivenQI(this, Table(), iid, result);
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return Component::AddRef(); }
  NS_IMETHOD_(nsrefcnt) Release() override { return Component::Release(); }

  // Fills the member array anew on each call and returns a pointer into the object, so the table
  // must not be used after the object is gone.
  const QITableEntry* Table() {
    auto offset = [this](void* view) {
      // Converting to a base moves the pointer to that view; its distance in bytes from the
      // object's start is the offset. A view 8 bytes in gives 8.
      return static_cast<std::int32_t>(static_cast<char*>(view) - reinterpret_cast<char*>(this));
    };
    table_[0] = {&First::GetIID(), offset(static_cast<First*>(this))};
    table_[1] = {&Second::GetIID(), offset(static_cast<Second*>(this))};
    // The null identifier marks the end of the table.
    table_[2] = {nullptr, 0};
    return table_;
  }

private:
  // Being private, it rules out stack objects and outside deletes; tests end the object through
  // Release.
  ~TwoViews() override = default;
  QITableEntry table_[3] = {};
};

class TableDrivenQI : public TestSupport::LeakCheckedTest {};

TEST_F(TableDrivenQI, MatchGivesTheViewAtItsOffsetWithOneReference) {
  auto* object = new TwoViews();
  // If both views had the same address, the test could not tell whether the offset was applied.
  ASSERT_NE(static_cast<void*>(static_cast<First*>(object)),
            static_cast<void*>(static_cast<Second*>(object)));
  void* raw = nullptr;
  ASSERT_EQ(QM_HY_NS_TableDrivenQI(object, object->Table(), Second::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<void*>(static_cast<Second*>(object)));
  // One reference from creation plus one from the query makes two.
  EXPECT_EQ(RefCount(static_cast<First*>(object)), 2u);
  static_cast<Second*>(raw)->Release();

  ASSERT_EQ(QM_HY_NS_TableDrivenQI(object, object->Table(), First::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<void*>(static_cast<First*>(object)));
  static_cast<First*>(raw)->Release();
  object->Release();
}

TEST_F(TableDrivenQI, NoMatchFailsWithNullAndNoReference) {
  auto* object = new TwoViews();
  // Starts non-null, so the null seen afterwards must have been written by the failed query.
  void* raw = object;
  const nsresult rv = QM_HY_NS_TableDrivenQI(object, object->Table(), kSample, &raw);
  EXPECT_TRUE(NS_FAILED(rv));
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(RefCount(static_cast<First*>(object)), 1u);

  // Holds just the end marker, so even an identifier the object supports finds no match.
  const QITableEntry empty[] = {{nullptr, 0}};
  raw = object;
  EXPECT_TRUE(NS_FAILED(QM_HY_NS_TableDrivenQI(object, empty, First::GetIID(), &raw)));
  EXPECT_EQ(raw, nullptr);
  object->Release();
}

TEST_F(TableDrivenQI, NullResultIsRefused) {
  auto* object = new TwoViews();
  EXPECT_EQ(QM_HY_NS_TableDrivenQI(object, object->Table(), First::GetIID(), nullptr),
            NS_ERROR_NULL_POINTER);
  EXPECT_EQ(RefCount(static_cast<First*>(object)), 1u);
  object->Release();
}

class Allocator : public TestSupport::LeakCheckedTest {};

TEST_F(Allocator, BlocksAreCountedUntilFreedAndKnowTheirSize) {
  // Counts are compared with this starting value, since other blocks may already be outstanding.
  const long before = QM_HY_NS_OutstandingAllocations();
  void* a = QM_HY_NS_Alloc(17);
  // A zero-byte request still yields a distinct block that is counted and has to be freed.
  void* b = QM_HY_NS_Alloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(QM_HY_NS_BlockSize(a), 17u);
  EXPECT_EQ(QM_HY_NS_BlockSize(b), 0u);
  EXPECT_EQ(QM_HY_NS_BlockSize(nullptr), 0u);
  std::memset(a, 'x', 17);  // the whole block is writable
  EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), before + 2);
  QM_HY_NS_Free(a);
  QM_HY_NS_Free(b);
  QM_HY_NS_Free(nullptr);
  EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), before);
}

TEST_F(Allocator, FailureControlFailsExactlyTheNextCountAllocations) {
  {
    TestSupport::FailAllocations fail(2);
    EXPECT_EQ(QM_HY_NS_Alloc(8), nullptr);
    EXPECT_EQ(QM_HY_NS_Alloc(8), nullptr);
    // The control is still in scope but its two failures are used up, so this request succeeds.
    void* third = QM_HY_NS_Alloc(8);
    EXPECT_NE(third, nullptr);
    QM_HY_NS_Free(third);
  }
  {
    // Ending the control early cancels the failures still pending.
    TestSupport::FailAllocations fail(5);
    EXPECT_EQ(QM_HY_NS_Alloc(8), nullptr);
  }
  // Four of the five failures were still pending when the scope ended; none may reach this
  // request.
  void* block = QM_HY_NS_Alloc(8);
  EXPECT_NE(block, nullptr);
  QM_HY_NS_Free(block);
}

TEST_F(Allocator, FailureControlIsSharedByConcurrentCallers) {
  // The two threads make 400 requests between them. Exactly 100 must fail, however the failures
  // are split, so a count lost or used twice in a race would show in the total.
  TestSupport::FailAllocations fail(100);
  std::atomic<int> failures{0};
  auto work = [&] {
    for (int i = 0; i < 200; ++i) {
      void* block = QM_HY_NS_Alloc(4);
      if (block == nullptr) ++failures;
      // Also runs after a failed request, relying on free accepting null.
      QM_HY_NS_Free(block);
    }
  };
  PlatformTest::RunTogether(work, work);
  EXPECT_EQ(failures.load(), 100);
}

}  // namespace
