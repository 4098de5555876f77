/*
 * Flattens a property set into a pre-order list. ReadSet fetches the root list and works through a
 * stack of half-read lists; for each item it takes a snapshot with ReadProperty and asks
 * ChildrenOf for the list to descend into next. The depth stored with an entry is what lets a
 * printer rebuild the nesting. ValuesOf then reduces such a list to a map from id to value text.
 */
#include "TreeReader.h"

#include "VarelleClient.h"
#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIStringListProperty.h"
#include "hyIStringProperty.h"

#include <unordered_set>
#include <utility>

namespace VarelleHost {
namespace {

using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleClient::Ref;

const char* TypeName(PRInt32 type) {
  // The position is the mapping: type 0 gives "Boolean" and 8 gives "Button". A name added at the
  // end needs the bound below raised with it.
  static const char* const names[] = {"Boolean", "Numeric", "StringList", "ChoiceList", "String",
                                      "Node",    "Group",   "Text",       "Button"};
  return type >= 0 && type <= 8 ? names[type] : "Unknown";
}

// One yes/no answer; no when the call fails without giving one.
template <class I>
bool Flag(I* p, nsresult (NS_STDCALL I::*get)(PRBool*)) {
  PRBool flag = 0;
  (p->*get)(&flag);
  return flag != 0;
}

Ref<hyIProperties> ChildrenOf(hyIProperty* p, bool all) {
  Ref<hyIProperties> children;
  // A property that is neither a node nor a group leaves children null, which ReadSet takes as
  // nothing to descend into.
  if (auto node = QueryTo<hyINode>(p)) {
    all ? node->GetChildren(children.Receive()) : node->GetVisibleChildren(children.Receive());
  } else if (auto group = QueryTo<hyIGroup>(p)) {
    all ? group->GetChildren(children.Receive()) : group->GetVisibleChildren(children.Receive());
  }
  return children;
}

}  // namespace

PropertyView ReadProperty(hyIProperty* p) {
  PropertyView v;
  HostString id, name;
  p->GetId(id.Out());
  p->GetName(name.Out());
  v.id = id.str();
  v.name = name.str();
  // Starts outside the name table, so a GetType that fails without writing gives "Unknown" and not
  // "Boolean".
  PRInt32 type = -1;
  p->GetType(&type);
  v.type = TypeName(type);
  v.disabled = Flag(p, &hyIProperty::GetDisabled);
  v.readOnly = Flag(p, &hyIProperty::GetReadOnly);
  v.visible = Flag(p, &hyIProperty::GetVisible);
  v.noDefault = Flag(p, &hyIProperty::GetNoDefault);
  v.explicitlySet = Flag(p, &hyIProperty::GetExplicitlySet);

  // The first interface that answers decides how the value is read. Assign in Values.cpp asks in
  // the same order, so that the text it expects can be compared with the text read here.
  if (auto b = QueryTo<hyIBooleanProperty>(p)) {
    PRInt32 value = 0;
    b->GetValue(&value);
    v.hasValue = true;
    v.value = value == 0 ? "false" : value == 1 ? "true" : std::to_string(value);
  } else if (auto n = QueryTo<hyINumericProperty>(p)) {
    PRInt32 value = 0;
    n->GetValue(&value);
    v.hasValue = true;
    v.value = std::to_string(value);
    v.hasBounds = Flag(n.get(), &hyINumericProperty::GetHasBounds);
    // Without bounds, lower and upper stay 0, so a reader must look at hasBounds before using
    // them.
    if (v.hasBounds) {
      n->GetLower(&v.lower);
      n->GetUpper(&v.upper);
    }
  } else if (auto s = QueryTo<hyIStringProperty>(p)) {
    HostString value;
    s->GetValue(value.Out());
    v.hasValue = true;
    v.quoted = true;
    v.value = value.str();
    auto readList = [&v](auto list) {
      PRInt32 count = 0;
      list->GetValueCount(&count);
      for (PRInt32 i = 0; i < count; ++i) {
        HostString entry;
        list->GetValueAt(i, entry.Out());
        v.choices.push_back(entry.str());
      }
    };
    // The two list interfaces are asked for only on a property that also answers as a string.
    if (auto l = QueryTo<hyIStringListProperty>(p)) readList(l);
    if (auto c = QueryTo<hyIChoiceListProperty>(p)) readList(c);
  } else if (auto button = QueryTo<hyIButton>(p)) {
    HostString action;
    button->GetAction(action.Out());
    v.action = action.str();
  }
  return v;
}

// Walks the listings with an explicit stack, so neither a deep tree nor a library that lists
// a cycle can exhaust the host's stack. Every container is descended into once, found by its
// id; any further listing of it becomes a reference entry.
Tree ReadSet(hyIVarelle* set, bool all) {
  Tree tree;
  Ref<hyIProperties> roots;
  if (NS_FAILED(set->GetNodes(roots.Receive())) || !roots) return tree;

  struct Level {
    Ref<hyIProperties> list;
    PRInt32 count = 0;
    PRInt32 next = 0;
  };
  std::vector<Level> stack;
  auto enter = [&stack](Ref<hyIProperties> list) {
    Level level;
    // A list that cannot tell its count is entered as empty, and the loop pops it on its next
    // turn.
    if (NS_FAILED(list->GetCount(&level.count)) || level.count < 0) level.count = 0;
    level.list = std::move(list);
    stack.push_back(std::move(level));
  };
  std::unordered_set<std::string> entered;  // ids of the containers descended into
  enter(roots);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.count) {
      stack.pop_back();
      continue;
    }
    Ref<hyIProperty> item;
    // next moves on before the result is looked at, so an item that cannot be had is skipped and
    // not asked for again.
    if (NS_FAILED(level.list->GetItem(level.next++, item.Receive())) || !item) continue;
    TreeEntry entry;
    entry.view = ReadProperty(item.get());
    // The stack holds one level for the roots alone, so a root gets 1 - 1 = 0 and its children get
    // 1.
    entry.depth = stack.size() - 1;
    Ref<hyIProperties> children = ChildrenOf(item.get(), all);
    entry.container = children || entry.view.type == "Node" || entry.view.type == "Group";
    // If A holds B and B lists A again, the entries are A at depth 0, B at 1 and A at 2 marked
    // shownAbove, where the descent ends.
    if (entry.container && !entered.insert(entry.view.id).second) entry.shownAbove = true;
    const bool descend = children && !entry.shownAbove;
    tree.push_back(std::move(entry));
    // Must come last: pushing onto the stack can move its elements and leave the reference level
    // dangling.
    if (descend) enter(std::move(children));  // level is not used after this
  }
  return tree;
}

ValueMap ValuesOf(const Tree& tree) {
  ValueMap values;
  for (const TreeEntry& e : tree) {
    // emplace leaves an id that is already present alone, where assigning through [] would let the
    // last entry win.
    if (e.view.hasValue) values.emplace(e.view.id, e.view.value);
  }
  return values;
}

}  // namespace VarelleHost
