#include "propertyset/Varelle.h"

#include "model/Model.h"
#include "base/ComponentLock.h"
#include "base/Frames.h"
#include "base/HostString.h"

#include <algorithm>
#include <new>

namespace Orvane {

Varelle::Varelle(const std::string& name, const std::string& target, const hyOptionsMap& options,
                 bool includeGeneric, const std::string& databasePath, bool withFlashProgrammer,
                 const Installation& installation)
    : name(name),
      target(target),
      installation(installation),
      options(options),
      withFlashProgrammer(withFlashProgrammer),
      includeGeneric(includeGeneric) {
  this->options.emplace("target", target);  // a "target" the host gave keeps its value
  try {
    ParsePropertiesDB(databasePath);
    if (this->withFlashProgrammer) BuildFlashProgrammerProperties();
    ApplyOptionRules();
    ApplyPropertyRules();
  } catch (...) {
    // The destructor does not run for a failed construction: let go of the tree here, so
    // nothing the parse built keeps pointing at this object.
    ReleaseTree();
    throw;
  }
}

Varelle::~Varelle() { ReleaseTree(); }

void Varelle::ReleaseTree() {
  // Properties the host still holds outlive the set: cut their way back first, under the lock
  // that every property call holds while it uses the way back, so that a call running on
  // another thread finishes before the tree goes.
  ComponentLockGuard lock;
  for (auto& entry : idMap) entry.second->Detach();
  for (auto& node : rootNodes) node->Detach();
  for (auto& property : valueProperties) property->Detach();
  idMap.clear();
  rootNodes.clear();
  valueProperties.clear();
}

nsresult Varelle::GetName(char** result) { return ReadField(result, name); }

nsresult Varelle::GetTarget(char** result) { return ReadField(result, target); }

nsresult Varelle::GetNodes(hyIProperties** nodes) {
  return ReaderFrame([&] {
    std::vector<RefPtr<Property>> taken;
    for (const RefPtr<Node>& node : rootNodes) {
      if (node->IsVisible() && node->ValueDescendants() > 0) taken.emplace_back(node.get());
    }
    *nodes = new Properties(std::move(taken));
    return NS_OK;
  });
}

nsresult Varelle::GetProperty(const char* id, hyIProperty** property) {
  return ReaderFrame([&] {
    RefPtr<Property> found = GetProperty(std::string(id));
    *property = found ? static_cast<hyIProperty*>(found.Forget()) : nullptr;
    return NS_OK;
  });
}

RefPtr<Property> Varelle::GetProperty(const std::string& id) {
  auto it = idMap.find(id);
  return it != idMap.end() ? it->second : RefPtr<Property>();
}

nsresult Varelle::RestoreDefaults() {
  return WriterFrame(*this, [&] {
    // A listener may let go of the set while the defaults are applied; it lives to the end.
    RefPtr<Varelle> self = HoldSelf();
    // A change may raise events whose listeners call back in; walk a snapshot of the map, in
    // id order.
    std::vector<RefPtr<Property>> snapshot;
    snapshot.reserve(idMap.size());
    for (auto& entry : idMap) snapshot.push_back(entry.second);
    std::sort(snapshot.begin(), snapshot.end(),
              [](const RefPtr<Property>& a, const RefPtr<Property>& b) { return a->Id() < b->Id(); });
    for (const RefPtr<Property>& property : snapshot) property->RestoreDefault();
    return NS_OK;
  });
}

nsresult Varelle::GetPropertyChangedEvent(hyIObjectEvent** event) {
  return EventFrame(*this, [&] { return propertyChangedEvent.HandOut(event); });
}

nsresult Varelle::GetDisableStatusChangedEvent(hyIStringEvent** event) {
  return EventFrame(*this, [&] { return disableStatusChangedEvent.HandOut(event); });
}

nsresult Varelle::GetPropertyValueChangedEvent(hyIStringEvent** event) {
  return EventFrame(*this, [&] { return propertyValueChangedEvent.HandOut(event); });
}

std::string Varelle::GetParentId(const std::string& id) const {
  auto it = parentIds.find(id);
  return it != parentIds.end() ? it->second : std::string();
}

void Varelle::UpdateOptions(const hyOptionsMap& given) {
  bool changed = false;
  for (const auto& entry : given) {
    std::string& stored = options[entry.first];
    if (!changed && stored == entry.second) continue;
    changed = true;
    stored = entry.second;
  }
  if (!changed) return;
  if (withFlashProgrammer) BuildFlashProgrammerProperties();
  ApplyOptionRules();
  ApplyPropertyRules();
}

void Varelle::Register(const RefPtr<Property>& property, bool isValueProperty) {
  idMap.emplace(property->Id(), property);
  Property::NoteChange();  // a rule target or a parent may exist from now on
  if (isValueProperty) valueProperties.push_back(property);
}

}  // namespace Orvane
