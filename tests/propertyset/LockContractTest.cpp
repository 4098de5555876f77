// The locking contract, checked by the code: on a set that other threads may reach, what
// changes its tree, its rules or its properties' state aborts, naming itself, when the calling
// thread does not hold the component lock. Each path runs without the lock in a process of
// its own (the test program started again), and under the lock in the test's own process.
#include "SetFixture.h"
#include "support/TestNames.h"

namespace SetTests {
namespace {

const char* const kChildVariable = "VARELLE_LOCK_CONTRACT_CHILD";

struct PathCase {
  const char* name;
  const char* function;  // as the message names it
  std::function<void(Varelle& set)> run;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

std::string Entries() {
  return Node("Top", {"src", "n", "s"}) + Prop("src", "Boolean", Default("0")) +
         Prop("n", "Numeric", Default("1") + EnableIfProperty("src", "1")) +
         Prop("s", "String", Default("x"));
}

class LockContract : public TestSupport::LeakCheckedTest,
                     public ::testing::WithParamInterface<PathCase> {};

TEST_P(LockContract, APathWithoutTheLockAbortsNamingItsFunction) {
  const PathCase& c = GetParam();
#if !VARELLE_CHECK_LOCKS
  GTEST_SKIP() << "built without VARELLE_CHECK_LOCKS";
#endif
  if (!TestSupport::ChildPart(kChildVariable).empty()) {
    RefPtr<Varelle> set = Build(WriteDatabase(Entries()));  // built unpublished, without it
    ASSERT_FALSE(Orvane::ComponentLock::HeldByCurrentThread());
    c.run(*set);
    std::cout << "\nthe path ran to its end" << std::endl;
    TestSupport::EndChildPart(0);
  }

  const TestSupport::ProcessResult child = TestSupport::RunThisTestAgain({{kChildVariable, "1"}});
  ASSERT_TRUE(child.started);
  EXPECT_NE(child.exitCode, 0);
  EXPECT_EQ(child.out.find("the path ran to its end"), std::string::npos) << child.out;
  EXPECT_NE(child.err.find(std::string(c.function)), std::string::npos) << child.err;
  EXPECT_NE(child.err.find("ran without the component lock"), std::string::npos) << child.err;

  // The same path holding the lock, as the frames hold it, runs through.
  RefPtr<Varelle> set = Build(WriteDatabase(Entries()));
  Orvane::ComponentLockGuard lock;
  c.run(*set);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LockContract,
    ::testing::Values(
        PathCase{
            "ValueStore", "Orvane::ValueProperty<T>::StoreValue(",
            [](Varelle& set) { As<Orvane::BooleanProperty>(set, "src")->ApplyValue(1, true); }},
        PathCase{"DefaultStore", "Orvane::ValueProperty<T>::SetDefaultValue(",
                 [](Varelle& set) { As<Orvane::StringProperty>(set, "s")->SetDefaultValue("y"); }},
        PathCase{"DisabledFlag", "Orvane::Property::SetDisabledFlag(",
                 [](Varelle& set) { Get(set, "s")->SetDisabledState(true, true); }},
        PathCase{"Detach", "Orvane::Property::Detach(",
                 [](Varelle& set) { Get(set, "n")->Detach(); }},
        PathCase{"RuleEvaluation", "Orvane::RuleEngine::Evaluate(",
                 [](Varelle& set) { set.EvaluateRules("src", "1", true); }},
        PathCase{"OptionUpdate", "Orvane::Varelle::UpdateOptions(",
                 [](Varelle& set) {
                   set.UpdateOptions({{"mode", "fast"}});
                 }},
        PathCase{"OptionRules", "Orvane::RuleEngine::ApplyOptionRules(",
                 [](Varelle& set) { set.Rules().ApplyOptionRules({{"mode", "fast"}}); }},
        PathCase{"LaterFile", "Orvane::PropertyTree::",
                 [](Varelle& set) {
                   set.ParsePropertiesDB(WriteDatabase(Prop("later", "String", Default("z"))));
                 }}),
    TestSupport::NamedBy(&PathCase::name));

// A tree that has been published refuses every change without the lock, the detaching when it
// goes included; before, its builder changes it freely.
TEST(LockContractTree, APublishedTreeChangesOnlyUnderTheLock) {
#if !VARELLE_CHECK_LOCKS
  GTEST_SKIP() << "built without VARELLE_CHECK_LOCKS";
#endif
  if (!TestSupport::ChildPart(kChildVariable).empty()) {
    auto tree = std::make_unique<Orvane::PropertyTree>();
    tree->NameChildren("Top", {"a"});
    tree->Add(RefPtr<Property>::Adopt(new Orvane::StringProperty("a", "a", "Top", "", 4, nullptr)),
              true);
    tree->Publish();
    {
      Orvane::ComponentLockGuard lock;
      tree->NameChildren("Top", {"b"});
    }
    const std::string step = TestSupport::ChildPart(kChildVariable);
    if (step == "add") {
      tree->Add(
          RefPtr<Property>::Adopt(new Orvane::StringProperty("b", "b", "Top", "", 4, nullptr)),
          true);
    } else if (step == "name") {
      tree->NameChildren("Top", {"c"});
    } else if (step == "decide") {
      tree->DecideListings();
    }
    tree.reset();  // the destructor detaches under the lock it takes
    std::cout << "\nthe tree went" << std::endl;
    TestSupport::EndChildPart(0);
  }

  for (const char* step : {"add", "name", "decide"}) {
    const TestSupport::ProcessResult child =
        TestSupport::RunThisTestAgain({{kChildVariable, step}});
    EXPECT_NE(child.exitCode, 0) << step;
    EXPECT_NE(child.err.find("Orvane::PropertyTree::"), std::string::npos) << step << child.err;
    EXPECT_EQ(child.out.find("the tree went"), std::string::npos) << step;
  }
  const TestSupport::ProcessResult gone = TestSupport::RunThisTestAgain({{kChildVariable, "none"}});
  EXPECT_EQ(gone.exitCode, 0) << gone.err;
  EXPECT_NE(gone.out.find("the tree went"), std::string::npos) << gone.out << gone.err;
}

}  // namespace
}  // namespace SetTests
