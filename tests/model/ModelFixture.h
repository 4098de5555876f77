// The model's tests run against a small owner: an id map holding one reference to every
// property it is given, and a log of the notifications it receives, in order.
#pragma once

#include "model/Model.h"
#include "base/ComponentLock.h"
#include "base/Frames.h"
#include "support/TestSupport.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ModelTests {

using Orvane::RefPtr;
using Strings = std::vector<std::string>;

class TestOwner final : public Orvane::PropertyOwner {
public:
  TestOwner() = default;
  TestOwner(const TestOwner&) = delete;
  TestOwner& operator=(const TestOwner&) = delete;
  ~TestOwner() { Clear(); }

  // Takes over the creation reference of a new property; the object stays alive until
  // Clear. Register containers before the properties inside them, as the builders do.
  template <class T>
  T* Add(T* created) {
    RefPtr<T> held = RefPtr<T>::Adopt(created);
    properties[std::string(created->Id())] = RefPtr<Orvane::Property>(created);
    return created;
  }

  // What a set going away does: detach every property, then let go of them.
  void Clear() {
    for (auto& entry : properties) entry.second->Detach();
    properties.clear();
  }

  // The owner lives on the test's thread and is handed to no other: its properties change
  // without the component lock, as those of a set being built do. The tests that ask whether
  // a method takes the lock (lockHeld) still see the frames take it.
  bool Published() const override { return false; }

  RefPtr<Orvane::Property> GetProperty(std::string_view id) override {
    ++lookups;
    auto it = properties.find(id);
    return it != properties.end() ? it->second : RefPtr<Orvane::Property>();
  }
  void OnPropertyChanged(Orvane::Property* property) override {
    Record("changed:" + std::string(property->Id()));
  }
  void OnPropertyValueChanged(std::string_view id) override { Record("value:" + std::string(id)); }
  void OnDisableStatusChanged(std::string_view id) override {
    Record("disable:" + std::string(id));
  }
  void EvaluateRules(std::string_view sourceId, const std::string& valueText,
                     bool notify) override {
    Record("rules:" + std::string(sourceId) + "=" + valueText + (notify ? ",notify" : ",quiet"));
  }

  std::vector<std::string> log;
  // Whether the component lock was held at each notification, parallel to log.
  std::vector<bool> lockHeld;
  long lookups = 0;
  std::map<std::string, RefPtr<Orvane::Property>, std::less<>> properties;

private:
  void Record(std::string entry) {
    log.push_back(std::move(entry));
    lockHeld.push_back(Orvane::ComponentLock::HeldByCurrentThread());
  }
};

// Every test checks that what it created was released and every string block freed; the
// owner lets go of its properties before that check.
class ModelTest : public TestSupport::LeakCheckedTest {
protected:
  void TearDown() override {
    owner.Clear();
    LeakCheckedTest::TearDown();
  }

  TestOwner owner;
};

// The id of a property reached through any interface pointer.
inline std::string IdOf(hyIProperty* property) {
  TestSupport::HostString id;
  EXPECT_EQ(property->GetId(id.Out()), NS_OK);
  return id.str();
}

inline std::string IdOf(Orvane::Property* property) {
  return IdOf(static_cast<hyIProperty*>(property));
}

// The ids of a collection's entries, in order.
inline std::vector<std::string> IdsOf(hyIProperties* collection) {
  std::vector<std::string> ids;
  PRInt32 count = -1;
  EXPECT_EQ(collection->GetCount(&count), NS_OK);
  for (PRInt32 i = 0; i < count; ++i) {
    hyIProperty* item = nullptr;
    EXPECT_EQ(collection->GetItem(i, &item), NS_OK);
    RefPtr<hyIProperty> held = RefPtr<hyIProperty>::Adopt(item);
    if (held) ids.push_back(IdOf(held.get()));
  }
  return ids;
}

}  // namespace ModelTests
