// Every method that hands the host a string block, on every object of the sample set that has
// one, with the block's allocation failing: the call answers NS_OK with a null block (the
// platform's form of a failed string allocation), leaves no block behind, and the same call
// right after gives the full text again.
#include "SampleSet.h"

#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIStringListProperty.h"
#include "model/Property.h"
#include "support/TestSupport.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace AllocationTests {
namespace {

using Orvane::QueryTo;
using TestSupport::HostString;

const char* const kSetName = "strings";

struct StringCall {
  std::string label;
  std::function<nsresult(char**)> call;
};

class StringBlocks : public TestSupport::LeakCheckedTest {
protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    manager = Manager();
    ASSERT_TRUE(manager);
    ASSERT_EQ(RequestSampleSet(*manager, kSetName, set), NS_OK);
    ASSERT_TRUE(set);
  }
  void TearDown() override {
    set.Reset();
    if (manager) manager->RemovePropertySet(kSetName);
    manager.Reset();
    LeakCheckedTest::TearDown();
  }

  // The manager's and the set's string methods, and those of every property in the tree;
  // types receives the type of every property met.
  std::vector<StringCall> Calls(std::set<PRInt32>& types) {
    std::vector<StringCall> calls;
    RefPtr<hyIVarelleManager> m = manager;
    RefPtr<hyIVarelle> s = set;
    calls.push_back({"manager GetDatabaseFileName", [m](char** out) { return m->GetDatabaseFileName(out); }});
    calls.push_back({"set GetName", [s](char** out) { return s->GetName(out); }});
    calls.push_back({"set GetTarget", [s](char** out) { return s->GetTarget(out); }});
    calls.push_back({"set SaveValues", [s](char** out) { return s->SaveValues(out); }});

    bool cut = false;
    const std::vector<WalkEntry> tree = WalkTree(set.get(), 10000, cut);
    EXPECT_FALSE(cut);
    for (const WalkEntry& entry : tree) {
      RefPtr<hyIProperty> p = entry.property;
      if (!p) continue;
      HostString idText;
      EXPECT_EQ(p->GetId(idText.Out()), NS_OK);
      const std::string id = idText.str();
      PRInt32 type = -1;
      p->GetType(&type);
      types.insert(type);
      if (type == Orvane::kNodeType) {
        calls.push_back({"set SavePropertyValues " + id,
                         [s, id](char** out) { return s->SavePropertyValues(id.c_str(), out); }});
      }
      calls.push_back({id + " GetId", [p](char** out) { return p->GetId(out); }});
      calls.push_back({id + " GetName", [p](char** out) { return p->GetName(out); }});
      if (auto text = QueryTo<hyIStringProperty>(p.get())) {
        calls.push_back({id + " GetValue", [text](char** out) { return text->GetValue(out); }});
      }
      auto addItems = [&](auto list) {
        PRInt32 count = 0;
        EXPECT_EQ(list->GetValueCount(&count), NS_OK);
        for (PRInt32 i = 0; i < count; ++i) {
          calls.push_back({id + " GetValueAt " + std::to_string(i),
                           [list, i](char** out) { return list->GetValueAt(i, out); }});
        }
      };
      if (auto choices = QueryTo<hyIChoiceListProperty>(p.get())) addItems(choices);
      if (auto suggestions = QueryTo<hyIStringListProperty>(p.get())) addItems(suggestions);
      if (auto button = QueryTo<hyIButton>(p.get())) {
        calls.push_back({id + " GetAction", [button](char** out) { return button->GetAction(out); }});
      }
    }
    return calls;
  }

  RefPtr<hyIVarelleManager> manager;
  RefPtr<hyIVarelle> set;
};

TEST_F(StringBlocks, AFailedBlockGivesNullAndSuccessLeavesNothingAndTheNextCallWorks) {
  std::set<PRInt32> types;
  const std::vector<StringCall> calls = Calls(types);
  // The sample set has every kind of property whose interface returns strings.
  for (PRInt32 type : {Orvane::kStringType, Orvane::kStringListType, Orvane::kChoiceListType,
                       Orvane::kButtonType, Orvane::kNodeType, Orvane::kGroupType}) {
    EXPECT_EQ(types.count(type), 1u) << "no property of type " << type << " in the sample set";
  }

  for (const StringCall& c : calls) {
    SCOPED_TRACE(c.label);
    HostString expected;
    ASSERT_EQ(c.call(expected.Out()), NS_OK);
    ASSERT_FALSE(expected.IsNull());

    const long blocks = QM_HY_NS_OutstandingAllocations();
    char sentinel = 0;
    char* out = &sentinel;
    nsresult rv = NS_ERROR_FAILURE;
    {
      TestSupport::FailAllocations fail(1);
      rv = c.call(&out);
    }
    EXPECT_EQ(rv, NS_OK);
    EXPECT_EQ(out, nullptr);
    if (out != nullptr && out != &sentinel) QM_HY_NS_Free(out);
    EXPECT_EQ(QM_HY_NS_OutstandingAllocations(), blocks) << "the failed call left a block";

    HostString again;
    EXPECT_EQ(c.call(again.Out()), NS_OK);
    EXPECT_EQ(again.str(), expected.str());
  }
}

}  // namespace
}  // namespace AllocationTests
