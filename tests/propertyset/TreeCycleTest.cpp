// Children lists that loop are valid in the database grammar, but the tree handed to the host
// never loops: a node or group created before the one that lists it is left out there exactly
// when that listing lies on a loop. A host that follows every listing therefore ends, and
// still reaches every property; a listing that closes no loop is kept, whatever the order of
// the file.
#include "SetFixture.h"
#include "docs/ScratchInstallation.h"

#include "hyIGroup.h"
#include "hyINode.h"

#include <map>
#include <set>

namespace {

using namespace SetTests;

// The ids listed under a node or group (GetChildren), or none for a leaf.
Strings ChildrenOf(Varelle& set, const std::string& id) {
  RefPtr<Property> property = Get(set, id);
  hyIProperties* listed = nullptr;
  auto* view = static_cast<hyIProperty*>(property.get());
  if (RefPtr<hyINode> node = Orvane::QueryTo<hyINode>(view)) {
    EXPECT_EQ(node->GetChildren(&listed), NS_OK);
  } else if (RefPtr<hyIGroup> group = Orvane::QueryTo<hyIGroup>(view)) {
    EXPECT_EQ(group->GetChildren(&listed), NS_OK);
  } else {
    return {};
  }
  return IdsOf(listed);
}

// Follows every listing from the top-level nodes, as a naive host would, without remembering
// what it has seen; gives up after limit steps. Returns the ids reached and the step count.
std::pair<std::set<std::string>, int> WalkEverything(Varelle& set, int limit) {
  std::set<std::string> reached;
  Strings pending = NodesOf(set);
  int steps = 0;
  while (!pending.empty() && steps < limit) {
    const std::string id = pending.back();
    pending.pop_back();
    ++steps;
    reached.insert(id);
    for (const std::string& child : ChildrenOf(set, id)) pending.push_back(child);
  }
  return {reached, pending.empty() ? steps : limit};
}

class TreeCycleTest : public TestSupport::LeakCheckedTest {};

TEST_F(TreeCycleTest, LoopingChildrenListsGiveAFiniteTreeThatReachesEveryProperty) {
  const struct {
    const char* what;
    std::string entries;
    std::map<std::string, Strings> listed;  // what the looping containers list
  } cases[] = {
      {"a node listing itself",
       Node("n", {"n", "v"}) + Prop("v", "Boolean", Default("0")),
       {{"n", {"v"}}}},
      {"two groups listing each other",
       Node("top", {"g1"}) + Group("g1", {"g2", "v1"}) + Group("g2", {"g1", "v2"}) +
           Prop("v1", "Boolean", Default("0")) + Prop("v2", "Boolean", Default("0")),
       {{"g1", {"g2", "v1"}}, {"g2", {"v2"}}}},
      {"a cycle of three",
       Node("top", {"g1"}) + Group("g1", {"g2"}) + Group("g2", {"g3"}) + Group("g3", {"g1", "v"}) +
           Prop("v", "Boolean", Default("0")),
       {{"g1", {"g2"}}, {"g2", {"g3"}}, {"g3", {"v"}}}},
      {"a node listing the node above it",
       Node("top", {"inner"}) + Node("inner", {"top", "v"}) + Prop("v", "Boolean", Default("0")),
       {{"top", {"inner"}}, {"inner", {"v"}}}},
      {"two second parents listing each other's children",
       Node("top", {"a", "b"}) + Group("a", {"p"}) + Group("b", {"q"}) +
           Group("p", {"q", "v1"}) + Group("q", {"p", "v2"}) + Prop("v1", "Boolean", Default("0")) +
           Prop("v2", "Boolean", Default("0")),
       {{"p", {"q", "v1"}}, {"q", {"v2"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RefPtr<Varelle> set = Build(WriteDatabase(c.entries));
    for (const auto& [id, expected] : c.listed) EXPECT_EQ(ChildrenOf(*set, id), expected) << id;
    const auto [reached, steps] = WalkEverything(*set, 1000);
    EXPECT_LT(steps, 1000) << "the listings loop";
    for (const RefPtr<Property>& value : set->Tree().ValueProperties()) {
      EXPECT_EQ(reached.count(std::string(value->Id())), 1u) << value->Id() << " is not reachable";
    }
  }
}

TEST_F(TreeCycleTest, AnEarlierContainerIsListedWhereItsListingClosesNoLoop) {
  const struct {
    const char* what;
    std::string entries;
    std::map<std::string, Strings> listed;  // GetChildren of these containers
    std::map<std::string, std::string> parents;
  } cases[] = {
      {"a node read before the node that lists it",
       Node("Late", {"a"}) + Node("Holder", {"Late", "b"}) + Prop("a", "Boolean", Default("0")) +
           Prop("b", "Boolean", Default("0")),
       {{"Holder", {"Late", "b"}}},
       {{"Late", ""}, {"a", "Late"}}},
      {"a group read before the group that lists it",
       Group("Early", {"a"}) + Node("Top", {"Box"}) + Group("Box", {"Early", "b"}) +
           Prop("a", "Boolean", Default("0")) + Prop("b", "Boolean", Default("0")),
       {{"Box", {"Early", "b"}}, {"Top", {"Box"}}},
       {{"Early", ""}, {"Box", "Top"}}},
      // Both containers list it; it was read before either, so neither is its parent.
      {"two containers listing one earlier node",
       Node("Shared", {"a"}) + Node("Left", {"Shared", "b"}) + Node("Right", {"Shared", "c"}) +
           Prop("a", "Boolean", Default("0")) + Prop("b", "Boolean", Default("0")) +
           Prop("c", "Boolean", Default("0")),
       {{"Left", {"Shared", "b"}}, {"Right", {"Shared", "c"}}},
       {{"Shared", ""}}},
      // Both list it; the first list is its parent.
      {"two containers listing one later group",
       Node("Top", {"Left", "Right"}) + Group("Left", {"Shared"}) + Group("Right", {"Shared"}) +
           Group("Shared", {"a"}) + Prop("a", "Boolean", Default("0")),
       {{"Left", {"Shared"}}, {"Right", {"Shared"}}},
       {{"Shared", "Left"}}},
      // Top's listing of Shared is on no loop; Back's is, and only that one is left out.
      {"a loop beside a listing of the same earlier group",
       Group("Shared", {"v", "Back"}) + Node("Top", {"Shared"}) + Group("Back", {"Shared", "w"}) +
           Prop("v", "Boolean", Default("0")) + Prop("w", "Boolean", Default("0")),
       {{"Top", {"Shared"}}, {"Shared", {"v", "Back"}}, {"Back", {"w"}}},
       {{"Shared", ""}, {"Back", "Shared"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RefPtr<Varelle> set = Build(WriteDatabase(c.entries));
    for (const auto& [id, expected] : c.listed) EXPECT_EQ(ChildrenOf(*set, id), expected) << id;
    for (const auto& [id, parent] : c.parents) EXPECT_EQ(Get(*set, id)->ParentId(), parent) << id;
    const auto [reached, steps] = WalkEverything(*set, 1000);
    EXPECT_LT(steps, 1000) << "the listings loop";
  }
}

// Each of 100,000 groups lists the one read before it, the first the value: no listing closes
// a loop, so the chain is listed whole, from the last group down. Building and walking it run
// on a stack of the size a Windows host thread has.
TEST_F(TreeCycleTest, AChainListedAgainstTheFileOrderIsListedWhole) {
  const int length = 100000;
  auto group = [](int i) { return "g" + std::to_string(i); };
  std::string entries = Group(group(0), {"v"});
  for (int i = 1; i < length; ++i) entries += Group(group(i), {group(i - 1)});
  entries += Node("Top", {group(length - 1)}) + Prop("v", "Boolean", Default("0"));
  const std::string path = WriteDatabase(entries);

  int depth = -1;
  std::string bottom;
  ASSERT_TRUE(TestSupport::RunOnStack(1024 * 1024, [&] {
    RefPtr<Varelle> set = Build(path);
    Strings below = ChildrenOf(*set, group(length - 1));
    for (depth = 0; below.size() == 1 && below.front() != "v"; ++depth) {
      below = ChildrenOf(*set, below.front());
    }
    bottom = below.empty() ? std::string() : below.front();
  }));
  EXPECT_EQ(depth, length - 1);
  EXPECT_EQ(bottom, "v");
}

// A file read into the set later (the serial flash file, brought by an option update) adds
// containers: an earlier container it lists is listed, a listing of it from the first file
// appears, and the listing that closes a loop across the two files is left out. A listing
// handed out before stays listed, even where the new one would close a loop through it.
class LaterFileTest : public ScratchInstallation {};

TEST_F(LaterFileTest, ContainersOfALaterFileAreDecidedAsTheyArrive) {
  Write("Serial_FlashProperties.xml",
        DatabaseText(Group("FromFlash", {"Loop", "y"}) + Node("Gatherer", {"Early", "z"}) +
                     Group("N", {"B", "n"}) + Prop("y", "Boolean", Default("0")) +
                     Prop("z", "Boolean", Default("0")) + Prop("n", "Boolean", Default("0"))));
  const std::string path = Write(
      "PropertiesDB.xml",
      DatabaseText(Node("Early", {"e"}) + Node("Top", {"Loop"}) +
                   Group("Loop", {"FromFlash", "x"}) + Group("A", {"N", "a"}) +
                   Group("B", {"A", "b"}) + Prop("e", "Boolean", Default("0")) +
                   Prop("x", "Boolean", Default("0")) + Prop("a", "Boolean", Default("0")) +
                   Prop("b", "Boolean", Default("0"))));
  RefPtr<Varelle> set = Orvane::MakeRef<Varelle>("", "ALL", hyOptionsMap{}, false, path, true,
                                                 installation);
  EXPECT_EQ(ChildrenOf(*set, "Loop"), (Strings{"x"}));
  EXPECT_EQ(ChildrenOf(*set, "B"), (Strings{"A", "b"}));
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"ConnectionClass", "serial"}});
  ASSERT_TRUE(Has(*set, "FromFlash"));
  EXPECT_EQ(ChildrenOf(*set, "Gatherer"), (Strings{"Early", "z"}));
  EXPECT_EQ(ChildrenOf(*set, "Loop"), (Strings{"FromFlash", "x"}));
  EXPECT_EQ(ChildrenOf(*set, "FromFlash"), (Strings{"y"}));
  EXPECT_EQ(ChildrenOf(*set, "Top"), (Strings{"Loop"}));
  // A, N, B, A would loop: B keeps listing A, and N leaves B out.
  EXPECT_EQ(ChildrenOf(*set, "A"), (Strings{"N", "a"}));
  EXPECT_EQ(ChildrenOf(*set, "B"), (Strings{"A", "b"}));
  EXPECT_EQ(ChildrenOf(*set, "N"), (Strings{"n"}));
  const auto [reached, steps] = WalkEverything(*set, 1000);
  EXPECT_LT(steps, 1000) << "the listings loop";
  EXPECT_EQ(reached.count("y"), 1u);
}

TEST_F(TreeCycleTest, SubtreeSaveOfSharedBranchesCostsTheListsNotThePaths) {
  // Forty levels of two groups that both list both groups of the next level: 2^40 paths from
  // the top, 80 groups. Each group is walked once.
  const int levels = 40;
  auto group = [](int level, char side) { return "L" + std::to_string(level) + side; };
  std::string entries = Node("top", {group(0, 'a'), group(0, 'b')});
  for (int level = 0; level < levels; ++level) {
    const Strings next = level + 1 < levels ? Strings{group(level + 1, 'a'), group(level + 1, 'b')}
                                            : Strings{"bottom"};
    entries += Group(group(level, 'a'), next) + Group(group(level, 'b'), next);
  }
  entries += Prop("bottom", "Numeric", Default("1"));
  RefPtr<Varelle> set = Build(WriteDatabase(entries));
  ASSERT_EQ(SetInt(*set, "bottom", 7), NS_OK);
  TestSupport::HostString text;
  ASSERT_EQ(set->SavePropertyValues("top", text.Out()), NS_OK);
  const std::string saved = text.str();
  // The bottom value under each of the two groups that name it.
  std::size_t count = 0;
  for (std::size_t at = saved.find("id=\"bottom\""); at != std::string::npos;
       at = saved.find("id=\"bottom\"", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << saved;
}

}  // namespace
