// The property set: one object per debug target that owns the tree parsed from the
// properties database, answers the host's lookups and raises the host's change events.
#pragma once

#include "base/Implements.h"
#include "base/BuildError.h"
#include "base/Installation.h"
#include "base/OwnedEvent.h"
#include "hyIObjectEvent.h"
#include "hyIStringEvent.h"
#include "hyIVarelle.h"
#include "hyIVarelleEvents.h"
#include "hyOptionsMap.h"
#include "model/PropertyOwner.h"
#include "propertyset/DatabaseReader.h"  // the target words, TargetAll and TargetGeneric
#include "propertyset/PropertyTree.h"
#include "propertyset/RuleEngine.h"
#include "base/RefPtr.h"

#include <string>
#include <vector>

namespace Orvane {

class Node;
class Property;

class Varelle final : public Implements<Varelle, hyIVarelle, hyIVarelleEvents>,
                      public PropertyOwner {
public:
  // Builds the tree for target; throws BuildError with the message when the database
  // cannot be read or breaks its grammar.
  Varelle(const std::string& name, const std::string& target, const hyOptionsMap& options,
          bool includeGeneric, const std::string& databasePath, bool withFlashProgrammer,
          const Installation& installation);

  // hyIVarelle
  NS_IMETHOD GetName(char** name) override;
  NS_IMETHOD GetTarget(char** target) override;
  NS_IMETHOD GetNodes(hyIProperties** nodes) override;
  NS_IMETHOD GetProperty(const char* id, hyIProperty** property) override;
  NS_IMETHOD SaveValues(char** text) override;
  NS_IMETHOD SavePropertyValues(const char* id, char** text) override;
  NS_IMETHOD LoadValues(const char* text) override;
  NS_IMETHOD LoadDefaultValues(const char* text) override;
  NS_IMETHOD RestoreDefaults() override;
  NS_IMETHOD GetPropertyChangedEvent(hyIObjectEvent** event) override;

  // hyIVarelleEvents
  NS_IMETHOD GetDisableStatusChangedEvent(hyIStringEvent** event) override;
  NS_IMETHOD GetPropertyValueChangedEvent(hyIStringEvent** event) override;

  // What the properties call back (no locks of their own: callers hold their frame).
  RefPtr<Property> GetProperty(std::string_view id) override;
  void OnPropertyChanged(Property* property) override;
  void OnPropertyValueChanged(std::string_view id) override;
  void OnDisableStatusChanged(std::string_view id) override;
  void EvaluateRules(std::string_view sourceId, const std::string& valueText, bool notify) override;
  bool Published() const override { return tree.Published(); }
  bool TryAddOwnerRef() override { return TryAddRef(); }
  void ReleaseOwnerRef() override { Release(); }

  // Internal operations, called inside the caller's locks.
  // Merges options; when a value changed, re-runs the option-dependent steps. Throws
  // BuildError when a flash-properties file fails to parse.
  void UpdateOptions(const hyOptionsMap& options);
  void ParsePropertiesDB(const std::string& path);
  void BuildFlashProgrammerProperties();

  // The set's parts, for the host tools and tests: the tree it owns and its rules.
  const PropertyTree& Tree() const { return tree; }
  RuleEngine& Rules() { return rules; }
  const RuleEngine& Rules() const { return rules; }
  const hyOptionsMap& Options() const { return options; }
  bool WithFlashProgrammer() const { return withFlashProgrammer; }

private:
  ~Varelle() override;

  // One reference to this set for the caller's scope, or empty when its count has reached
  // zero: a set being destroyed is never revived.
  RefPtr<Varelle> HoldSelf();

  // The raise shared by the two string events.
  void RaiseStringEvent(hyIStringEvent* event, const char* word, std::string_view id);
  // Restoring saved values, with or without marking them explicitly set.
  nsresult Restore(const char* text, bool mark);

  // The host's events; the set holds one reference to each, and they are torn down after the
  // tree is let go (members go in reverse order).
  OwnedEvent<hyIStringEvent> disableStatusChangedEvent;
  OwnedEvent<hyIStringEvent> propertyValueChangedEvent;
  OwnedEvent<hyIObjectEvent> propertyChangedEvent;
  std::string name;
  std::string target;
  Installation installation;  // where the flash files and the schemas are read
  // The set owns its properties through its tree, which detaches them when it goes (before
  // the events, which are declared earlier).
  PropertyTree tree;
  hyOptionsMap options;
  bool withFlashProgrammer;
  bool includeGeneric;
  // Memory ran out in the steps that follow the options since they last changed.
  bool optionStepsDue = false;

  // The property and option rules; declared after what they look properties up in.
  RuleEngine rules{*this};
};

}  // namespace Orvane
