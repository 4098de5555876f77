// Writes properties databases of a chosen number of entries, shaped like the sample
// installation's: nodes holding groups and properties, every value type, children lists,
// property rules, a few option rules, targets and comments. The output depends on the entry
// count alone.
#pragma once

#include <ostream>
#include <string>

namespace BenchData {

// What a generated database holds.
struct DatabaseShape {
  long entries = 0;  // nodes + groups + properties
  long nodes = 0;
  long groups = 0;
  long properties = 0;          // every property entry, Text and Button included
  long valueProperties = 0;     // Boolean, Numeric, String, StringList and ChoiceList
  long propertyRules = 0;       // conditions on another property's value
  long optionRules = 0;         // conditions on an option, unique defaults included
  std::string ruleSource;       // a Boolean that the rules of three other properties test
  std::string ruleTarget;       // one of them, enabled exactly when ruleSource is 1
  std::string option;           // an option that enableIf and uniqueDefault conditions test
  std::string optionValues[2];  // a value that enableIf conditions match, and one that disableIf
                                // conditions match
  std::string optionTarget;     // a group enabled by optionValues[0] and disabled by the other
};

// The fewest and the most entries a database may have: one whole unit of the repeating
// pattern, and a size whose file stays well inside what the library reads.
constexpr long kFewestEntries = 20;
constexpr long kMostEntries = 1000000;

// Writes a database of exactly `entries` entries (kFewestEntries..kMostEntries) to out, a
// stream at a time (nothing of the size is held in memory), and returns its shape.
DatabaseShape WriteDatabase(std::ostream& out, long entries);

}  // namespace BenchData
