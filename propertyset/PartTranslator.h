// Part-number translation for the flash-programmer step: the translator file of the database
// directory maps a host's part number to a part name, which names the per-part file.
#pragma once

#include "base/Installation.h"

#include <optional>
#include <string>

namespace Orvane {

// A part name with where it came from: an entry of the translator file (an installation file,
// which may name a file in a folder below the database directory), or the host's part number
// itself (when no entry matches, the file cannot be read, or the number is empty or "null").
struct PartName {
  std::string name;
  bool fromTranslator = false;
};

// The longest part number the flash step takes from a host. A translator's rules are matched
// against every position of the number, so its length bounds that work; a longer one is no
// part number of a real device.
constexpr std::size_t kMaxPartNumberLength = 256;

// Translates a part number through the translator file in the installation's database
// directory. A number longer than kMaxPartNumberLength is left as it is, unread.
PartName TranslatePartNumber(const std::string& partNumber, const Installation& installation);

// "*" in a pattern stands for exactly one character; text must have the pattern's length.
bool WildcardMatch(const std::string& text, const std::string& pattern);
// Whether some run of the pattern's length inside text matches it.
bool WildcardContains(const std::string& text, const std::string& pattern);

// Whether a part name can name a file in the database directory: no path separator and no
// NUL, not "." or "..". Part numbers come from the host and must not lead outside the directory.
bool IsPlainPartName(const std::string& partName);

// The per-part file that a part name names in the database directory (ending in a separator),
// or none. A host's part number must be plain (IsPlainPartName). A translator's name may hold
// a relative path; the file it names, with "..", "." and links resolved, must exist and lie
// inside the directory, and is given as that resolved path. A host's part number longer than
// kMaxPartNumberLength names none.
std::optional<std::string> PerPartFilePath(const PartName& part,
                                           const std::string& databaseDirectory);

}  // namespace Orvane
