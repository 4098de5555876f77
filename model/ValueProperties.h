// The leaves of a property tree. Boolean, Numeric and String (with the two list kinds) hold a
// value with a default and share one change step, ApplyValue; Text carries only the common
// attributes and Button an action string.
#pragma once

#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringListProperty.h"
#include "hyIStringProperty.h"
#include "hyITextProperty.h"
#include "base/KeptText.h"
#include "base/ObjectBlocks.h"
#include "model/Property.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvane {

// A property with a current value, a default and the rule-source mark; T is PRInt32 or
// std::string. The methods take no lock of their own unless they say so: callers hold the
// component lock, and the stores (StoreValue, SetDefaultValue) check that they do.
template <class T>
class ValueProperty : public Property {
public:
  const T& Value() const { return value; }
  const T& DefaultValue() const { return defaultValue; }
  bool IsRuleSource() const { return ruleSource; }

  // The change step. Ignored on a property whose own flag is disabled; an unchanged value
  // only lets a no-default property become explicitly set; otherwise the value is checked,
  // stored with the mark as its explicitly-set state, and reported to the owner and, for a
  // rule source, to the rule engine.
  nsresult ApplyValue(const T& newValue, bool mark);
  // ApplyValue without its last step: sets due when the rules of this property are to be
  // evaluated with its new value, which the caller then does. An evaluation that a failure
  // cut short (or never began) is due again with the next value given, even an unchanged one.
  nsresult StoreValue(const T& newValue, bool mark, bool& due);
  // ApplyValue inside the writer frame.
  nsresult SetValueMarked(const T& newValue, bool mark);
  // A new default; the value follows it while it has not been set explicitly.
  void SetDefaultValue(const T& newDefault);
  // Marks the property as the source of enable/disable rules and evaluates them once.
  void MarkRuleSource();
  // The value as the rule engine compares it: decimal for integers, the text for strings.
  std::string ValueText() const;

  std::optional<std::string> SavedText() const override { return ValueText(); }
  // Numbers return through the change step, texts through their writer frame; neither marks.
  void RestoreDefault() override;

protected:
  ValueProperty(std::string_view id, std::string_view name, std::string_view parentId,
                const T& value, PRUint32 flags, PropertyOwner* owner, Property* parent = nullptr)
      : Property(id, name, parentId, flags, owner, parent), value(value), defaultValue(value) {}
  ~ValueProperty() override = default;

  // Whether a new, different value may be stored (the numeric bounds).
  virtual bool Accepts(const T& /*candidate*/) const { return true; }
  // The notify switch of the first rule evaluation in MarkRuleSource.
  virtual bool NotifyOnFirstEvaluation() const { return false; }

private:
  T value;
  T defaultValue;
  bool ruleSource = false;
  // The rules have not been evaluated with the value in full since it was stored.
  bool rulesDue = false;
};

extern template class ValueProperty<PRInt32>;
extern template class ValueProperty<std::string>;

class BooleanProperty final : public PropertyView<ValueProperty<PRInt32>, hyIBooleanProperty> {
public:
  BooleanProperty(std::string_view id, std::string_view name, std::string_view parentId,
                  PRInt32 value, bool resetOnDisable, PRUint32 flags, PropertyOwner* owner,
                  Property* parent = nullptr);

  NS_IMETHOD GetValue(PRInt32* value) override;
  NS_IMETHOD SetValue(PRInt32 value) override;

  PRInt32 TypeCode() const override { return kBooleanType; }
  // Saved as 1 or 0, whatever non-zero value it holds.
  std::optional<std::string> SavedText() const override { return Value() != 0 ? "1" : "0"; }
  // Disabling first returns the value to the default when resetOnDisable is set.
  std::optional<std::string> ResetBeforeDisable(bool disabled) override;
  bool ResetOnDisable() const { return resetOnDisable; }

protected:
  bool NotifyOnFirstEvaluation() const override { return true; }

private:
  ~BooleanProperty() override = default;

  bool resetOnDisable;
};

class NumericProperty final : public PropertyView<ValueProperty<PRInt32>, hyINumericProperty> {
public:
  NumericProperty(std::string_view id, std::string_view name, std::string_view parentId,
                  PRInt32 value, PRUint32 flags, PropertyOwner* owner, Property* parent = nullptr);
  // Bounded: the initial value is clamped into lower..upper.
  NumericProperty(std::string_view id, std::string_view name, std::string_view parentId,
                  PRInt32 value, PRInt32 lower, PRInt32 upper, PRUint32 flags, PropertyOwner* owner,
                  Property* parent = nullptr);

  NS_IMETHOD GetValue(PRInt32* value) override;
  NS_IMETHOD SetValue(PRInt32 value) override;
  NS_IMETHOD GetHasBounds(PRBool* hasBounds) override;
  NS_IMETHOD GetLower(PRInt32* lower) override;
  NS_IMETHOD GetUpper(PRInt32* upper) override;

  PRInt32 TypeCode() const override { return kNumericType; }
  bool HasBounds() const { return hasBounds; }
  PRInt32 Lower() const { return lower; }
  PRInt32 Upper() const { return upper; }

protected:
  bool Accepts(const PRInt32& candidate) const override;

private:
  ~NumericProperty() override = default;

  bool hasBounds;
  PRInt32 lower;
  PRInt32 upper;
};

class StringProperty : public PropertyView<ValueProperty<std::string>, hyIStringProperty> {
public:
  StringProperty(std::string_view id, std::string_view name, std::string_view parentId,
                 const std::string& value, PRUint32 flags, PropertyOwner* owner,
                 Property* parent = nullptr);

  NS_IMETHOD GetValue(char** value) override;
  NS_IMETHOD SetValue(const char* value) override;

  PRInt32 TypeCode() const override { return kStringType; }

protected:
  ~StringProperty() override = default;
};

// A string property with a fixed list of values, shown to the host through ListInterface
// (hyIStringListProperty or hyIChoiceListProperty) as a third view. The list is only
// reported, never compared with the value.
template <class ListInterface, PropertyType Code>
class ListProperty : public PropertyView<StringProperty, ListInterface> {
public:
  // The values are kept as the other texts are (base/ObjectBlocks.h).
  ListProperty(std::string_view id, std::string_view name, std::string_view parentId,
               const std::string& value, KeptList values, PRUint32 flags, PropertyOwner* owner,
               Property* parent = nullptr)
      : PropertyView<StringProperty, ListInterface>(id, name, parentId, value, flags, owner,
                                                    parent),
        values(std::move(values.texts)) {}
  // The same with the values as strings, kept here.
  ListProperty(std::string_view id, std::string_view name, std::string_view parentId,
               const std::string& value, const std::vector<std::string>& values, PRUint32 flags,
               PropertyOwner* owner, Property* parent = nullptr)
      : ListProperty(id, name, parentId, value, KeptList(ObjectBlocks::KeepAll(values)), flags,
                     owner, parent) {}

  // The string slots of the list view answer as those of the hyIStringProperty view.
  NS_IMETHOD GetValue(char** value) override { return StringProperty::GetValue(value); }
  NS_IMETHOD SetValue(const char* value) override { return StringProperty::SetValue(value); }
  NS_IMETHOD GetValueCount(PRInt32* count) override;
  NS_IMETHOD GetValueAt(PRInt32 index, char** value) override;

  PRInt32 TypeCode() const override { return Code; }
  const std::vector<KeptText>& Values() const { return values; }

protected:
  ~ListProperty() override = default;

private:
  std::vector<KeptText> values;
};

extern template class ListProperty<hyIStringListProperty, kStringListType>;
extern template class ListProperty<hyIChoiceListProperty, kChoiceListType>;

class StringListProperty final : public ListProperty<hyIStringListProperty, kStringListType> {
public:
  using ListProperty::ListProperty;

private:
  ~StringListProperty() override = default;
};

class ChoiceListProperty final : public ListProperty<hyIChoiceListProperty, kChoiceListType> {
public:
  using ListProperty::ListProperty;

private:
  ~ChoiceListProperty() override = default;
};

class TextProperty final : public PropertyView<Property, hyITextProperty> {
public:
  TextProperty(std::string_view id, std::string_view name, std::string_view parentId,
               PRUint32 flags, PropertyOwner* owner, Property* parent = nullptr);

  PRInt32 TypeCode() const override { return kTextType; }

private:
  ~TextProperty() override = default;
};

class Button final : public PropertyView<Property, hyIButton> {
public:
  Button(std::string_view id, std::string_view name, std::string_view parentId, std::string action,
         PRUint32 flags, PropertyOwner* owner, Property* parent = nullptr);

  NS_IMETHOD GetAction(char** action) override;

  PRInt32 TypeCode() const override { return kButtonType; }
  const std::string& Action() const { return action; }

private:
  ~Button() override = default;

  std::string action;
};

// Calls f with the property as its value base: ValueProperty<PRInt32> for Boolean and Numeric,
// ValueProperty<std::string> for String and the list kinds. False, without a call, for a
// property that holds no value (Text, Button, Node, Group).
template <class F>
bool VisitValue(Property* property, F&& f) {
  if (auto* number = dynamic_cast<ValueProperty<PRInt32>*>(property)) {
    f(*number);
    return true;
  }
  if (auto* text = dynamic_cast<ValueProperty<std::string>*>(property)) {
    f(*text);
    return true;
  }
  return false;
}

}  // namespace Orvane
