// The names given to the cases of parameterised tests: only the characters GoogleTest accepts,
// never empty, never taken for a case index, and unique within an instantiation.
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TestSupport::CaseName;
using TestSupport::UniqueCaseName;

struct TextCase {
  const char* label;
  std::string text;
  const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

class CaseNames : public ::testing::TestWithParam<TextCase> {};

TEST_P(CaseNames, KeepLettersDigitsAndUnderscoresAndFoldEverythingElse) {
  EXPECT_EQ(CaseName(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CaseNames,
    ::testing::Values(TextCase{"valid", "Cortex_M0_2", "Cortex_M0_2"},
                      TextCase{"space", "ARM9 ", "ARM9_"},
                      TextCase{"runOfOthers", "a, -+b", "a_b"},
                      TextCase{"leadingOthers", "  42", "_42"},
                      TextCase{"controlCharacters", std::string("\t\n\0x", 4), "_x"},
                      TextCase{"notAscii", "caf\xC3\xA9", "caf_"},
                      TextCase{"empty", "", "Empty"}, TextCase{"digitsOnly", "250", "_250"},
                      TextCase{"digitsAndLetters", "5fb4", "5fb4"}),
    TestSupport::ByName());

TEST(UniqueCaseNames, ACollisionGetsTheFirstFreeNumberedSuffix) {
  EXPECT_EQ(UniqueCaseName("a b", 0), "a_b");
  EXPECT_EQ(UniqueCaseName("a-b", 1), "a_b_2");
  EXPECT_EQ(UniqueCaseName("a_b_2", 2), "a_b_2_2");
  EXPECT_EQ(UniqueCaseName("a.b", 3), "a_b_3");
  EXPECT_EQ(UniqueCaseName("", 4), "Empty");
}

TEST(UniqueCaseNames, IndexZeroStartsTheNextInstantiation) {
  EXPECT_EQ(UniqueCaseName("x", 0), "x");
  EXPECT_EQ(UniqueCaseName("x", 1), "x_2");
  EXPECT_EQ(UniqueCaseName("x", 0), "x");
}

// Colliding texts through GoogleTest's own registration, which stops the program on a
// duplicate or invalid name; every test of the suite gets the same names.
class CollidingTexts : public ::testing::TestWithParam<TextCase> {
 protected:
  void ExpectOwnName() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(name.substr(name.find('/') + 1), GetParam().expected);
  }
};

TEST_P(CollidingTexts, AreNamedInTableOrder) { ExpectOwnName(); }
TEST_P(CollidingTexts, AreNamedAlikeForEveryTestOfTheSuite) { ExpectOwnName(); }

INSTANTIATE_TEST_SUITE_P(Texts, CollidingTexts,
                         ::testing::Values(TextCase{"first", "a b", "a_b"},
                                           TextCase{"second", "a-b", "a_b_2"},
                                           TextCase{"third", "a+b", "a_b_3"},
                                           TextCase{"plain", "c", "c"}),
                         TestSupport::NamedBy(&TextCase::text));

}  // namespace
