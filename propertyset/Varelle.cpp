#include "propertyset/Varelle.h"

#include "model/Model.h"
#include "base/Frames.h"
#include "base/HostString.h"
#include "base/LockCheck.h"
#include "base/Report.h"
#include "persist/SavedValues.h"

#include <new>

namespace Orvane {

Varelle::Varelle(const std::string& name, const std::string& target, const hyOptionsMap& given,
                 bool includeGeneric, const std::string& databasePath, bool withFlashProgrammer,
                 const Installation& installation)
    : name(name),
      target(target),
      installation(installation),
      options(given),
      withFlashProgrammer(withFlashProgrammer),
      includeGeneric(includeGeneric) {
  options.emplace("target", target);  // a "target" the host gave keeps its value
  // A failure below destroys what was built so far, the tree (which detaches its properties)
  // and the events included. So the set's own database is built while it is parsed, into
  // the empty tree: a file it refuses takes what was built of it with the set.
  DatabaseReader(tree, rules, {target, options, includeGeneric, installation, this})
      .ReadFirst(databasePath);
  if (this->withFlashProgrammer) BuildFlashProgrammerProperties();
  rules.ApplyOptionRules(options);
  rules.ApplyPropertyRules();
  // Built: from here on the set can reach other threads, and what changes it holds the lock.
  tree.Publish();
}

Varelle::~Varelle() = default;

// A further database file read into this set's tree and rules, all of it or nothing (the
// flash step reads its files through DatabaseReader::Read the same way).
void Varelle::ParsePropertiesDB(const std::string& path) {
  DatabaseReader(tree, rules, {target, options, includeGeneric, installation, this}).Read(path);
}

nsresult Varelle::GetName(char** result) { return ReadField(result, name); }

nsresult Varelle::GetTarget(char** result) { return ReadField(result, target); }

nsresult Varelle::GetNodes(hyIProperties** nodes) {
  return ReaderFrame([&] {
    std::vector<RefPtr<Property>> taken;
    for (const RefPtr<Node>& node : tree.RootNodes()) {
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

RefPtr<Property> Varelle::GetProperty(std::string_view id) { return tree.Get(id); }

nsresult Varelle::RestoreDefaults() {
  return WriterFrame(*this, [&] {
    // A listener may let go of the set while the defaults are applied; it lives to the end.
    RefPtr<Varelle> self = HoldSelf();
    // A change may raise events whose listeners call back in; walk a snapshot, in id order.
    for (const RefPtr<Property>& property : tree.InIdOrder()) property->RestoreDefault();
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


void Varelle::UpdateOptions(const hyOptionsMap& given) {
  // Only a built set is updated, by the manager inside its writer frame.
  VARELLE_ASSERT_LOCKED();
  bool changed = false;
  for (const auto& entry : given) {
    std::string& stored = options[entry.first];
    if (!changed && stored == entry.second) continue;
    changed = true;
    stored = entry.second;
  }
  if (!changed && !optionStepsDue) return;
  // Memory running out cuts the steps short with the options already stored: they run again
  // with the next update, even an unchanged one. A file that fails them is not tried again
  // until the options change.
  optionStepsDue = false;
  try {
    if (withFlashProgrammer) BuildFlashProgrammerProperties();
    rules.ApplyOptionRules(options);
    rules.ApplyPropertyRules();
  } catch (const std::bad_alloc&) {
    optionStepsDue = true;
    throw;
  }
}

// ---- Saved values ----

nsresult Varelle::SaveValues(char** text) {
  return WriterFrame(*this, [&] {
    *text = CopyToHost(SaveValuesText(tree.ValueProperties()));
    return NS_OK;
  });
}

nsresult Varelle::SavePropertyValues(const char* id, char** text) {
  return WriterFrame(*this, [&] {
    RefPtr<Property> start = GetProperty(std::string(id));
    *text = CopyToHost(SaveSubtreeText(*this, start.get()));
    return NS_OK;
  });
}

nsresult Varelle::LoadValues(const char* text) {
  return WriterFrame(*this, [&] { return Restore(text, true); });
}

nsresult Varelle::LoadDefaultValues(const char* text) {
  return WriterFrame(*this, [&] { return Restore(text, false); });
}

nsresult Varelle::Restore(const char* text, bool mark) {
  // A listener may let go of the set while the values are applied; it lives to the end.
  RefPtr<Varelle> self = HoldSelf();
  SavedValues saved;
  try {
    saved = ReadSavedValues(text, installation.schemasDirectory);
  } catch (const BuildError& refused) {
    // Said the way a refused database is: the host's user sees where the text is broken.
    ReportToUser(std::string(mark ? "Varelle::LoadValues()" : "Varelle::LoadDefaultValues()") +
                  " refused the saved values, and applied none: " + refused.what());
    return NS_ERROR_FAILURE;
  }
  ApplySavedValues(*this, saved, mark);
  return NS_OK;
}

}  // namespace Orvane
