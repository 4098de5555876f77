// The rule engine against a plain recursive evaluation of the same rules: the same effects and
// the same events in the same order, on chains, trees and generated rule sets; and a chain far
// longer than a thread's stack could follow recursively.
#include "SetFixture.h"

#include <map>
#include <random>
#include <set>

namespace {

using namespace SetTests;

// ---- The plain algorithm ----

// Booleans inside nested groups under one node, with property rules, evaluated the way the
// rules read: depth first, a resetting Boolean first returns to its default (raising its
// events and evaluating its own rules) and only then takes its new state.
class PlainRules {
public:
  struct Item {
    std::string parent;
    bool boolean = false;
    PRInt32 value = 0;
    PRInt32 defaultValue = 0;
    bool reset = true;
    bool disabled = false;
    bool ruleSource = false;
  };
  struct Rule {
    std::string source;
    std::string value;
    std::string target;
    bool disables;
  };

  std::map<std::string, Item> items;
  std::vector<Rule> rules;  // in database order
  Strings log;

  void Construct() {
    for (const Rule& rule : rules) {
      auto source = items.find(rule.source);
      if (source == items.end()) continue;
      source->second.ruleSource = true;
      Evaluate(rule.source, std::to_string(source->second.value), true);
    }
    log.clear();  // nobody listens during construction
  }

  void HostSet(const std::string& id, PRInt32 value) { ApplyValue(id, value); }

private:
  bool IsDisabled(const std::string& id) const {
    for (std::string at = id; !at.empty(); at = items.at(at).parent) {
      if (items.at(at).disabled) return true;
    }
    return false;
  }

  void ApplyValue(const std::string& id, PRInt32 value) {
    Item& item = items.at(id);
    if (item.disabled || item.value == value) return;
    item.value = value;
    log.push_back("changed:" + id);
    log.push_back("value:" + id);
    if (item.ruleSource) Evaluate(id, std::to_string(value), true);
  }

  void SetDisabledState(const std::string& id, bool state, bool notify) {
    Item& item = items.at(id);
    if (state && item.boolean && item.reset) ApplyValue(id, item.defaultValue);
    items.at(id).disabled = state;
    if (notify) log.push_back("disable:" + id);
  }

  void Evaluate(const std::string& source, const std::string& text, bool notify) {
    if (!evaluating.insert(source).second) return;
    for (const Rule& rule : rules) {
      if (rule.source != source || items.count(rule.target) == 0) continue;
      const bool want = rule.disables ? rule.value == text : rule.value != text;
      if (want != IsDisabled(rule.target)) SetDisabledState(rule.target, want, notify);
    }
    evaluating.erase(source);
  }

  std::set<std::string> evaluating;
};

// The database of a plain model: the node "top", then the groups, then the Booleans, each kind
// in map order (the generators name parent groups before their child groups), each entry with
// its own conditions.
std::string DatabaseOf(const PlainRules& model, std::vector<PlainRules::Rule>& ordered) {
  std::map<std::string, Strings> children;
  for (const auto& [id, item] : model.items) {
    if (!item.parent.empty()) children[item.parent].push_back(id);
  }
  auto conditions = [&](const std::string& target, bool disables) {
    std::string body;
    for (const PlainRules::Rule& rule : model.rules) {
      if (rule.target != target || rule.disables != disables) continue;
      body += "<property id=\"" + rule.source + "\">" + rule.value + "</property>";
      ordered.push_back(rule);
    }
    if (body.empty()) return body;
    return disables ? "<disableIf>" + body + "</disableIf>" : "<enableIf>" + body + "</enableIf>";
  };
  std::string entries = Node("top", children["top"]);
  for (const bool booleans : {false, true}) {
    for (const auto& [id, item] : model.items) {
      if (id == "top" || item.boolean != booleans) continue;
      std::string body = conditions(id, false);  // enableIf first: rules keep database order
      body += conditions(id, true);
      if (item.boolean) {
        entries += Prop(id, "Boolean",
                        Default(std::to_string(item.defaultValue)) + body +
                            (item.reset ? "" : "<valueOnDisabled>currentValue</valueOnDisabled>"));
      } else {
        entries += Group(id, children[id], body);
      }
    }
  }
  return entries;
}

// Builds the set of a model, brings the model's rule order in line with the database's and
// runs the model's construction.
RefPtr<Varelle> BuildBoth(PlainRules& model) {
  std::vector<PlainRules::Rule> ordered;
  const std::string path = WriteDatabase(DatabaseOf(model, ordered));
  model.rules = ordered;
  for (auto& [id, item] : model.items) {
    item.disabled = false;
    for (const PlainRules::Rule& rule : model.rules) {
      if (rule.target == id && !rule.disables) item.disabled = true;  // an enableIf starts disabled
    }
  }
  model.Construct();
  return Build(path);
}

void ExpectSameState(Varelle& set, const PlainRules& model) {
  for (const auto& [id, item] : model.items) {
    RefPtr<Property> property = Get(set, id);
    ASSERT_TRUE(property) << id;
    EXPECT_EQ(property->OwnDisabled(), item.disabled) << id;
    if (item.boolean) {
      EXPECT_EQ(IntValue(set, id), item.value) << id;
    }
  }
}

// Changes values through the host interface on both sides and compares every event.
void ExpectSameRun(Varelle& set, PlainRules& model,
                   const std::vector<std::pair<std::string, PRInt32>>& changes) {
  ExpectSameState(set, model);
  EventRecorder recorder(set);
  for (const auto& [id, value] : changes) {
    SCOPED_TRACE(id + "=" + std::to_string(value));
    EXPECT_EQ(SetInt(set, id, value), NS_OK);
    model.HostSet(id, value);
    EXPECT_EQ(recorder.Take(), model.log);
    model.log.clear();
    ExpectSameState(set, model);
  }
}

PlainRules::Item BooleanIn(const std::string& parent, PRInt32 defaultValue, bool reset = true) {
  PlainRules::Item item;
  item.parent = parent;
  item.boolean = true;
  item.value = item.defaultValue = defaultValue;
  item.reset = reset;
  return item;
}

PlainRules::Item GroupIn(const std::string& parent) {
  PlainRules::Item item;
  item.parent = parent;
  return item;
}

std::string Name(const char* prefix, int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%04d", prefix, i);  // map order is creation order
  return text;
}

class RuleEngineTest : public TestSupport::LeakCheckedTest {};

TEST_F(RuleEngineTest, ResetChainRaisesEventsInDepthFirstOrder) {
  // b1 is enabled while b0 is 1, b2 while b1 is 1, ...: switching all on, then b0 off, resets
  // the chain link by link, each reset completing before its own disable is reported.
  PlainRules model;
  model.items["top"] = GroupIn("");
  const int length = 6;
  for (int i = 0; i < length; ++i) model.items[Name("b", i)] = BooleanIn("top", 0);
  for (int i = 0; i + 1 < length; ++i) model.rules.push_back({Name("b", i), "1", Name("b", i + 1), false});
  RefPtr<Varelle> set = BuildBoth(model);
  std::vector<std::pair<std::string, PRInt32>> changes;
  for (int i = 0; i < length; ++i) changes.emplace_back(Name("b", i), 1);
  changes.emplace_back(Name("b", 0), 0);
  ExpectSameRun(*set, model, changes);
}

TEST_F(RuleEngineTest, TreesOfRulesAndRulesOnGroupsMatchThePlainOrder) {
  // Every Boolean disables its two children when it is 0 (a binary tree of resets), and the
  // groups along the way are enabled or disabled by other Booleans, so that ancestors' states
  // decide what the rules see.
  PlainRules model;
  model.items["top"] = GroupIn("");
  model.items[Name("g", 0)] = GroupIn("top");
  model.items[Name("g", 1)] = GroupIn(Name("g", 0));
  const int count = 31;
  for (int i = 0; i < count; ++i) {
    model.items[Name("b", i)] = BooleanIn(i < count / 2 ? Name("g", 0) : Name("g", 1), 1, i % 5 != 0);
  }
  for (int i = 0; 2 * i + 2 < count; ++i) {
    model.rules.push_back({Name("b", i), "0", Name("b", 2 * i + 1), true});
    model.rules.push_back({Name("b", i), "0", Name("b", 2 * i + 2), true});
  }
  model.rules.push_back({Name("b", 3), "1", Name("g", 1), false});
  model.rules.push_back({Name("b", 30), "1", Name("g", 0), true});
  RefPtr<Varelle> set = BuildBoth(model);
  ExpectSameRun(*set, model,
                {{Name("b", 0), 0}, {Name("b", 0), 1}, {Name("b", 3), 0}, {Name("b", 30), 0},
                 {Name("b", 1), 0}, {Name("b", 0), 0}, {Name("b", 3), 1}, {Name("b", 30), 1}});
}

TEST_F(RuleEngineTest, GeneratedRuleSetsMatchThePlainAlgorithm) {
  // Random sources, targets, directions and values, cycles included, with many rules on few
  // sources, so that skipped re-evaluations, the cycle guard and the reset order all take
  // part.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    PlainRules model;
    model.items["top"] = GroupIn("");
    const int groups = 1 + pick(4);
    for (int g = 0; g < groups; ++g) model.items[Name("g", g)] = GroupIn(g == 0 ? "top" : Name("g", pick(g)));
    const int booleans = 8 + pick(25);
    for (int b = 0; b < booleans; ++b) {
      model.items[Name("h", b)] = BooleanIn(Name("g", pick(groups)), pick(2), pick(4) != 0);
    }
    const int sources = 1 + pick(4);
    const int rules = booleans * (1 + pick(4));
    for (int r = 0; r < rules; ++r) {
      const std::string target = pick(6) == 0 ? Name("g", pick(groups)) : Name("h", pick(booleans));
      model.rules.push_back({Name("h", pick(sources)), pick(2) ? "1" : "0", target, pick(2) == 0});
    }
    RefPtr<Varelle> set = BuildBoth(model);
    std::vector<std::pair<std::string, PRInt32>> changes;
    for (int c = 0; c < 40; ++c) changes.emplace_back(Name("h", pick(booleans)), pick(2));
    ExpectSameRun(*set, model, changes);
  }
}

TEST_F(RuleEngineTest, SourcesWithLongIdsAmongShortOnesKeepTheirRules) {
  // Source ids far longer than the engine's key blocks, between short ones: every source keeps
  // its own rules, and a short id after a long one is kept apart from it.
  PlainRules model;
  model.items["top"] = GroupIn("");
  std::vector<std::string> sources;
  for (int s = 0; s < 6; ++s) {
    const std::string id = s % 2 == 1 ? std::string(20000 + s, static_cast<char>('p' + s)) + "L"
                                      : Name("s", s);
    sources.push_back(id);
    model.items[id] = BooleanIn("top", 0);
  }
  for (int t = 0; t < 12; ++t) model.items[Name("t", t)] = BooleanIn("top", 0);
  for (int t = 0; t < 12; ++t) {
    model.rules.push_back({sources[t % 6], "1", Name("t", t), false});
    model.rules.push_back({sources[(t + 1) % 6], "1", Name("t", t), true});
  }
  RefPtr<Varelle> set = BuildBoth(model);
  std::vector<std::pair<std::string, PRInt32>> changes;
  for (int round = 0; round < 3; ++round) {
    for (int s = 0; s < 6; ++s) changes.emplace_back(sources[(s * 5 + round) % 6], (s + round) % 2);
  }
  ExpectSameRun(*set, model, changes);
}

// ---- A chain longer than any stack ----

struct ChainRun {
  int links = 0;
  std::size_t events = 0;
  std::string lastEvent;
  bool allDisabled = false;
  bool allReset = false;
  nsresult result = NS_ERROR_FAILURE;
};

void RunLongChain(const std::string& path, ChainRun& run) {
  RefPtr<Varelle> set = Build(path);
  auto link = [](int i) { return "c" + std::to_string(i); };
  for (int i = 0; i < run.links; ++i) SetInt(*set, link(i), 1);  // switches the chain on
  EventRecorder recorder(*set);
  run.result = SetInt(*set, link(0), 0);  // and off again, link by link
  run.events = recorder.log.size();
  run.lastEvent = recorder.log.empty() ? "" : recorder.log.back();
  run.allDisabled = run.allReset = true;
  for (int i = 1; i < run.links; ++i) {
    run.allDisabled = run.allDisabled && Disabled(*set, link(i));
    run.allReset = run.allReset && IntValue(*set, link(i)) == 0;
  }
}

TEST_F(RuleEngineTest, HundredThousandLinkResetChainRunsOnAWindowsSizedStack) {
  const int links = 100000;
  std::string entries = Node("top", {"c0"});
  for (int i = 0; i < links; ++i) {
    const std::string id = "c" + std::to_string(i);
    entries += Prop(id, "Boolean",
                    Default("0") + (i > 0 ? EnableIfProperty("c" + std::to_string(i - 1), "1") : ""));
  }
  const std::string path = WriteDatabase(entries);

  ChainRun run;
  run.links = links;
  ASSERT_TRUE(TestSupport::RunOnStack(1024 * 1024, [&] { RunLongChain(path, run); }));

  EXPECT_EQ(run.result, NS_OK);
  // The head's own change, then for every further link its reset and its disable.
  EXPECT_EQ(run.events, 2u + 3u * (links - 1));
  EXPECT_EQ(run.lastEvent, "disable:c1");
  EXPECT_TRUE(run.allDisabled);
  EXPECT_TRUE(run.allReset);
}

}  // namespace
