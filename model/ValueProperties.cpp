/*
 * Holds the value of a property, changes it on request and tells the owner about it. A write from
 * the host passes through SetValue and SetValueMarked into a writer frame, where ApplyValue has
 * StoreValue store the value and raise the events, and then runs the owner's rules. These steps
 * share rulesDue: it is set together with a new value of a rule source and cleared only after the
 * rules have run, so an evaluation cut short by an exception stays owed. The concrete classes add
 * bounds, a reset before disabling, list access and an action text on top of this.
 */
#include "model/ValueProperties.h"

#include "base/Frames.h"
#include "base/ObjectBlocks.h"
#include "base/HostString.h"

#include <new>
#include <type_traits>

namespace Orvane {
namespace {

std::string ToText(PRInt32 value) { return std::to_string(value); }
// Returns a reference, so that the copy ValueText returns is the only one made.
const std::string& ToText(const std::string& value) { return value; }

}  // namespace

// ---- ValueProperty ----

template <class T>
nsresult ValueProperty<T>::ApplyValue(const T& newValue, bool mark) {
  // The owner's listeners may let go of the set, and with it of this property: keep it alive
  // to the end of the step.
  RefPtr<Property> keepAlive(this);
  bool due = false;
  const nsresult rv = StoreValue(newValue, mark, due);
  // The flag is cleared only after EvaluateRules returns. If that throws, rulesDue stays set and a
  // later write, even of the same value, runs the rules again. Without an owner there are no rules
  // to run, and the debt is dropped.
  if (due) {
    if (OwnerHold owner = Owner()) owner->EvaluateRules(Id(), ValueText(), true);
    rulesDue = false;
  }
  return rv;
}

// Stores and raises the events but leaves the rules to the caller, who learns through due whether
// they must run. The tests go in order: a disabled property and an unchanged value both answer
// NS_OK, and only then may Accepts refuse. A refusal comes before the first assignment, so value
// and mark stay as they were.
template <class T>
nsresult ValueProperty<T>::StoreValue(const T& newValue, bool mark, bool& due) {
  VARELLE_ASSERT_LOCKED_UNLESS(Unpublished());
  due = false;
  if (OwnDisabled()) return NS_OK;
  if (newValue == value) {
    // Without a default, setting the shown value is still a choice worth recording.
    if (IsNoDefault()) SetExplicitlySet(IsExplicitlySet() || mark);
    // Nothing changed, but an earlier evaluation that did not finish may still be owed.
    due = rulesDue;
    return NS_OK;
  }
  if (!Accepts(newValue)) return NS_ERROR_FAILURE;
  // This replaces the mark rather than adding to it: RestoreDefault passes false, and the property
  // then follows its default again.
  SetExplicitlySet(mark);
  value = newValue;
  rulesDue = ruleSource;  // before the events, which may fail as well
  // Ask for the owner anew before each call: a set that goes away meanwhile detaches its
  // properties.
  RefPtr<Property> keepAlive(this);
  if (OwnerHold owner = Owner()) owner->OnPropertyChanged(this);
  if (OwnerHold owner = Owner()) owner->OnPropertyValueChanged(Id());
  // Read again after the events: a listener that set this property from within them has already
  // run the rules through its own ApplyValue and cleared the flag, so they are not run twice.
  due = rulesDue;
  return NS_OK;
}

template <class T>
nsresult ValueProperty<T>::SetValueMarked(const T& newValue, bool mark) {
  return WriterFrame(*this, [&] { return ApplyValue(newValue, mark); });
}

// An explicitly set value outlives a new default. With 3 set explicitly, a new default of 5
// changes only what RestoreDefault goes back to; without the mark the shown value becomes 5 as
// well.
template <class T>
void ValueProperty<T>::SetDefaultValue(const T& newDefault) {
  VARELLE_ASSERT_LOCKED_UNLESS(Unpublished());
  defaultValue = newDefault;
  if (IsExplicitlySet()) return;
  value = newDefault;
  if (OwnerHold owner = Owner()) owner->OnPropertyChanged(this);
}

template <class T>
void ValueProperty<T>::MarkRuleSource() {
  ruleSource = true;
  // Owed before the first evaluation starts, so that if it throws, the next write to an enabled
  // property catches up.
  rulesDue = true;
  if (OwnerHold owner = Owner()) {
    owner->EvaluateRules(Id(), ValueText(), NotifyOnFirstEvaluation());
  }
  rulesDue = false;
}

template <class T>
std::string ValueProperty<T>::ValueText() const {
  return ToText(value);
}

template <class T>
void ValueProperty<T>::RestoreDefault() {
  if constexpr (std::is_same_v<T, std::string>) {
    // The frame turns memory running out into its result; the caller's frame reports it.
    if (SetValueMarked(defaultValue, false) == NS_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  } else {
    // No frame stands between here and the caller, so whatever ApplyValue throws reaches the
    // caller's frame directly.
    ApplyValue(defaultValue, false);
  }
}

// The template bodies are in this source file, so a further value type needs its own instantiation
// here to link.
template class ValueProperty<PRInt32>;
template class ValueProperty<std::string>;

// ---- BooleanProperty ----

BooleanProperty::BooleanProperty(std::string_view id, std::string_view name,
                                 std::string_view parentId, PRInt32 value, bool resetOnDisable,
                                 PRUint32 flags, PropertyOwner* owner, Property* parent)
    : PropertyView(id, name, parentId, value, flags, owner, parent),
      resetOnDisable(resetOnDisable) {
  // Runs in the body, after the bases and members are built, so a construction that throws earlier
  // has counted nothing.
  CountInAncestors();
}

nsresult BooleanProperty::GetValue(PRInt32* result) { return ReadField(result, Value()); }

nsresult BooleanProperty::SetValue(PRInt32 newValue) { return SetValueMarked(newValue, true); }

std::optional<std::string> BooleanProperty::ResetBeforeDisable(bool state) {
  // The reset runs while the property is still enabled, so it takes effect and is reported
  // before the disable-status change; on a property already disabled it changes nothing.
  if (!state || !resetOnDisable) return std::nullopt;
  bool due = false;
  // StoreValue is used instead of ApplyValue so that the rules do not run here. For a rule source
  // going from 1 to its default 0, the caller receives "0" to evaluate, and rulesDue is still set
  // on return.
  StoreValue(DefaultValue(), true, due);
  return due ? std::optional<std::string>(ValueText()) : std::nullopt;
}

// ---- NumericProperty ----

NumericProperty::NumericProperty(std::string_view id, std::string_view name,
                                 std::string_view parentId, PRInt32 value, PRUint32 flags,
                                 PropertyOwner* owner, Property* parent)
    : PropertyView(id, name, parentId, value, flags, owner, parent),
      hasBounds(false),
      lower(0),
      upper(0) {
  CountInAncestors();
}

namespace {
// Above upper gives upper, otherwise below lower gives lower.
PRInt32 Clamp(PRInt32 value, PRInt32 lower, PRInt32 upper) {
  // Upper is tested first, which decides the result when the bounds cross: 7 with lower 10 and
  // upper 5 gives 5.
  if (value > upper) return upper;
  if (value < lower) return lower;
  return value;
}
}  // namespace

// An initial value outside the bounds is moved to the nearer one, whereas a later SetValue is
// refused: with bounds 0 to 10, constructing with 15 shows 10, and SetValue(15) on the enabled
// property then fails and leaves 10. Clamp reads the parameters, since the base is built before
// the members lower and upper.
NumericProperty::NumericProperty(std::string_view id, std::string_view name,
                                 std::string_view parentId, PRInt32 value, PRInt32 lower,
                                 PRInt32 upper, PRUint32 flags, PropertyOwner* owner,
                                 Property* parent)
    : PropertyView(id, name, parentId, Clamp(value, lower, upper), flags, owner, parent),
      hasBounds(true),
      lower(lower),
      upper(upper) {
  CountInAncestors();
}

// Both bounds are themselves allowed.
bool NumericProperty::Accepts(const PRInt32& candidate) const {
  return !hasBounds || (candidate >= lower && candidate <= upper);
}

nsresult NumericProperty::GetValue(PRInt32* result) { return ReadField(result, Value()); }

nsresult NumericProperty::SetValue(PRInt32 newValue) { return SetValueMarked(newValue, true); }

nsresult NumericProperty::GetHasBounds(PRBool* result) { return ReadField(result, hasBounds); }

nsresult NumericProperty::GetLower(PRInt32* result) {
  return ReaderFrame([&] {
    // Without bounds the fields hold 0, which is no limit, so the call fails instead of reporting
    // it.
    if (!hasBounds) return NS_ERROR_FAILURE;
    *result = lower;
    return NS_OK;
  });
}

nsresult NumericProperty::GetUpper(PRInt32* result) {
  return ReaderFrame([&] {
    if (!hasBounds) return NS_ERROR_FAILURE;
    *result = upper;
    return NS_OK;
  });
}

// ---- StringProperty and the lists ----

StringProperty::StringProperty(std::string_view id, std::string_view name,
                               std::string_view parentId, const std::string& value, PRUint32 flags,
                               PropertyOwner* owner, Property* parent)
    : PropertyView(id, name, parentId, value, flags, owner, parent) {
  CountInAncestors();
}

nsresult StringProperty::GetValue(char** result) { return ReadField(result, Value()); }

nsresult StringProperty::SetValue(const char* text) {
  return SetValueMarked(std::string(text), true);
}

template <class ListInterface, PropertyType Code>
nsresult ListProperty<ListInterface, Code>::GetValueCount(PRInt32* count) {
  return ReaderFrame([&] {
    *count = static_cast<PRInt32>(values.size());
    return NS_OK;
  });
}

template <class ListInterface, PropertyType Code>
nsresult ListProperty<ListInterface, Code>::GetValueAt(PRInt32 index, char** result) {
  return ReaderFrame([&] {
    // With three values, indexes 0 to 2 are served; -1 and 3 fail and leave result unwritten.
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return NS_ERROR_FAILURE;
    *result = CopyToHost(values[static_cast<std::size_t>(index)]);
    return NS_OK;
  });
}

// As with ValueProperty, only the list types named here get code.
template class ListProperty<hyIStringListProperty, kStringListType>;
template class ListProperty<hyIChoiceListProperty, kChoiceListType>;

// ---- TextProperty and Button ----

TextProperty::TextProperty(std::string_view id, std::string_view name, std::string_view parentId,
                           PRUint32 flags, PropertyOwner* owner, Property* parent)
    : PropertyView(id, name, parentId, flags, owner, parent) {
  CountInAncestors();
}

Button::Button(std::string_view id, std::string_view name, std::string_view parentId,
               std::string action, PRUint32 flags, PropertyOwner* owner, Property* parent)
    : PropertyView(id, name, parentId, flags, owner, parent), action(std::move(action)) {
  CountInAncestors();
}

nsresult Button::GetAction(char** result) { return ReadField(result, action); }

// Property's operator new gives pieces of ObjectBlocks, aligned for these.
static_assert(alignof(BooleanProperty) <= ObjectBlocks::kAlignment &&
                  alignof(NumericProperty) <= ObjectBlocks::kAlignment &&
                  alignof(StringProperty) <= ObjectBlocks::kAlignment &&
                  alignof(StringListProperty) <= ObjectBlocks::kAlignment &&
                  alignof(ChoiceListProperty) <= ObjectBlocks::kAlignment &&
                  alignof(TextProperty) <= ObjectBlocks::kAlignment &&
                  alignof(Button) <= ObjectBlocks::kAlignment,
              "the value classes fit the alignment of ObjectBlocks");

}  // namespace Orvane
