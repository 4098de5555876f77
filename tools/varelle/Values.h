// Changing a property set's values: ID=VALUE through the properties' own SetValue, and saved
// values read from and written to files.
#pragma once

#include "hyIVarelle.h"

#include <string>

namespace VarelleHost {

// Applies id=text through the property's own SetValue. False, with its message on standard
// error, when the value was not applied: no such id, a value of the wrong form, a property
// that holds no value, or a value the property refused (with the result code's name and the
// reason, such as the range it allows). A change the library takes or ignores without a word
// draws a warning: a ChoiceList value outside its choices, a change to a read-only property,
// a change to a disabled property that keeps its value.
// With strict those cases are refusals, made before the value is offered: nothing changes.
bool Assign(hyIVarelle* set, const std::string& id, const std::string& text, bool strict);

// "no property with the id 'X'", with the nearest id of the set (hidden ones included) when
// one is near: "; did you mean 'Y'?".
std::string UnknownId(hyIVarelle* set, const std::string& id);

// Restores the saved values in file (LoadValues, or LoadDefaultValues with asDefaults); no
// file name is nothing to do, and so is a missing file when missingIsEmpty (--values: a
// settings file that does not exist yet). False with a message, the system's reason
// included, when the file cannot be read or is refused.
bool LoadSavedValues(hyIVarelle* set, const std::string& file, bool asDefaults, bool missingIsEmpty = false);

// Writes the SaveValues text to file (VarelleTools::ReplaceFileSafely), or with subtree the SavePropertyValues
// text of subtreeId; no file name is nothing to do. A file that is read-only for the user is
// refused unless force (--force). Says what was saved unless quiet. Returns the exit status:
// 0, or 1 with a message.
int SaveValuesTo(hyIVarelle* set, const std::string& file, bool subtree, const std::string& subtreeId,
                 bool force, bool quiet);

}  // namespace VarelleHost
