// Changing a property set's values: ID=VALUE through the properties' own SetValue, and saved
// values read from and written to files.
#pragma once

#include "hyIVarelle.h"

#include <string>

namespace VarelleHost {

// Applies id=text through the property's own SetValue. A value the property refuses is
// printed with its result code and is no user error; false on a user error (no such id, a
// value of the wrong form, a property that holds no value), with its message on stderr.
bool Assign(hyIVarelle* set, const std::string& id, const std::string& text);

// Restores the saved values in file (LoadValues, or LoadDefaultValues with asDefaults); no
// file name is nothing to do. False with a message when the file cannot be read or is refused.
bool LoadSavedValues(hyIVarelle* set, const std::string& file, bool asDefaults);

// Writes the SaveValues text to file, or with subtree the SavePropertyValues text of subtreeId;
// no file name is nothing to do. Says what was saved unless quiet. Returns the exit status: 0,
// or 1 with a message.
int SaveValuesTo(hyIVarelle* set, const std::string& file, bool subtree, const std::string& subtreeId,
                 bool quiet);

}  // namespace VarelleHost
