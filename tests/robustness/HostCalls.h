// What the robustness tests share: the library reached only as a host reaches it, through the
// export and the component interfaces, with small readers that turn the out-parameters into
// values. Every helper records a test failure for a failing call and may run on any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VarelleContract.h"
#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIProperties.h"
#include "hyIProperty.h"
#include "hyIStringListProperty.h"
#include "hyIStringProperty.h"
#include "hyITextProperty.h"
#include "hyIVarelle.h"
#include "hyIVarelleEvents.h"
#include "hyIVarelleManager.h"
#include "propertyset/SetFixture.h"
#include "base/RefPtr.h"
#include "support/TestSupport.h"

extern "C" nsresult NSCreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                 const nsID& iid, void** result);

namespace Robustness {

using Orvane::QueryTo;
using Orvane::RefPtr;
using SetTests::IdOf;
using SetTests::ObjectListener;
using SetTests::StringListener;
using TestSupport::HostString;

// The manager singleton through the export, with one reference for the caller.
inline RefPtr<hyIVarelleManager> Manager() {
  void* raw = nullptr;
  EXPECT_EQ(
      NSCreateInstanceByContractID(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw),
      NS_OK);
  return RefPtr<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
}

inline RefPtr<hyIVarelle> GetSet(hyIVarelleManager* manager, const std::string& name,
                                 const char* isa) {
  RefPtr<hyIVarelle> set;
  EXPECT_EQ(manager->GetPropertySet(name.c_str(), isa, set.Receive()), NS_OK) << name;
  EXPECT_TRUE(set) << name;
  return set;
}

inline RefPtr<hyIVarelle> GetSetWithOptions(hyIVarelleManager* manager, const std::string& name,
                                            const char* isa,
                                            const std::vector<const char*>& optionNames,
                                            const std::vector<const char*>& optionValues) {
  RefPtr<hyIVarelle> set;
  std::vector<const char*> names = optionNames;
  std::vector<const char*> values = optionValues;
  EXPECT_EQ(
      manager->GetPropertySetWithOptions(name.c_str(), isa, 0, static_cast<PRUint32>(names.size()),
                                         names.data(), values.data(), set.Receive()),
      NS_OK)
      << name;
  EXPECT_TRUE(set) << name;
  return set;
}

// The property with that id, as the interface I; empty (with a failure) when the set has no
// such property or it does not answer I.
template <class I = hyIProperty>
RefPtr<I> Typed(hyIVarelle* set, const std::string& id) {
  RefPtr<hyIProperty> property;
  EXPECT_EQ(set->GetProperty(id.c_str(), property.Receive()), NS_OK) << id;
  EXPECT_TRUE(property) << id;
  RefPtr<I> typed = QueryTo<I>(property.get());
  EXPECT_TRUE(typed) << id << " does not answer the interface asked for";
  return typed;
}

// The value of a number or Boolean (I is hyINumericProperty or hyIBooleanProperty), and of a
// text of any kind.
template <class I>
PRInt32 IntOf(I* property) {
  PRInt32 value = -1;
  EXPECT_EQ(property->GetValue(&value), NS_OK);
  return value;
}

inline std::string TextOf(hyIStringProperty* property) {
  HostString value;
  EXPECT_EQ(property->GetValue(value.Out()), NS_OK);
  return value.str();
}

// The id of the parent, "" when the property has none.
inline std::string ParentIdOf(hyIProperty* property) {
  RefPtr<hyIProperty> parent;
  EXPECT_EQ(property->GetParent(parent.Receive()), NS_OK);
  return parent ? IdOf(parent.get()) : std::string();
}

// The entries of a collection, each with one reference; the collection reference is taken over.
inline std::vector<RefPtr<hyIProperty>> ItemsOf(hyIProperties* adopted) {
  RefPtr<hyIProperties> collection = RefPtr<hyIProperties>::Adopt(adopted);
  std::vector<RefPtr<hyIProperty>> items;
  if (!collection) {
    ADD_FAILURE() << "no collection";
    return items;
  }
  PRInt32 count = -1;
  EXPECT_EQ(collection->GetCount(&count), NS_OK);
  for (PRInt32 i = 0; i < count; ++i) {
    RefPtr<hyIProperty> item;
    EXPECT_EQ(collection->GetItem(i, item.Receive()), NS_OK);
    EXPECT_TRUE(item) << "entry " << i << " of " << count;
    if (item) items.push_back(std::move(item));
  }
  return items;
}

// The children of a node or group, all or the visible ones; empty for any other property.
inline std::vector<RefPtr<hyIProperty>> ChildrenOf(hyIProperty* property, bool visibleOnly) {
  hyIProperties* raw = nullptr;
  if (RefPtr<hyINode> node = QueryTo<hyINode>(property)) {
    EXPECT_EQ(visibleOnly ? node->GetVisibleChildren(&raw) : node->GetChildren(&raw), NS_OK);
    return ItemsOf(raw);
  }
  if (RefPtr<hyIGroup> group = QueryTo<hyIGroup>(property)) {
    EXPECT_EQ(visibleOnly ? group->GetVisibleChildren(&raw) : group->GetChildren(&raw), NS_OK);
    return ItemsOf(raw);
  }
  return {};
}

inline std::vector<RefPtr<hyIProperty>> NodesOf(hyIVarelle* set) {
  hyIProperties* raw = nullptr;
  EXPECT_EQ(set->GetNodes(&raw), NS_OK);
  return ItemsOf(raw);
}

// The reference count of a component as it stands (one reference added and dropped again).
inline nsrefcnt ReferencesOf(nsISupports* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace Robustness
