// Children lists that loop are valid in the database grammar, but the tree handed to the host
// never loops: a node or group is not listed under one created after it. A host that follows
// every listing therefore ends, and still reaches every property.
#include "SetFixture.h"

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
      EXPECT_EQ(reached.count(value->Id()), 1u) << value->Id() << " is not reachable";
    }
  }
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
