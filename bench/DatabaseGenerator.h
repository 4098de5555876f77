// Writes properties databases of a chosen number of entries, shaped like the sample
// installation's: nodes holding groups and properties, every value type, children lists and
// targets; a rich database adds property rules, a few option rules, comments and markers, a
// plain one has none of them. The output depends on the entry count and the style alone.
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

// How a generated database is written.
struct DatabaseStyle {
  // Rich: the units with rules, comments and markers. Plain: the same entries, names, targets,
  // defaults, bounds and lists, without any enableIf, disableIf, uniqueDefault, comment,
  // hidden, readOnly, noDefault or valueOnDisabled.
  bool rich = true;
  // When not empty, the root names this file as its schema (xsi:noNamespaceSchemaLocation), so
  // that a validating tool that takes no schema argument validates against it.
  std::string schemaLocation;
};

// Writes a database of exactly `entries` entries (kFewestEntries..kMostEntries) to out, a
// stream at a time (nothing of the size is held in memory), and returns its shape.
DatabaseShape WriteDatabase(std::ostream& out, long entries, const DatabaseStyle& style);
// The rich style, with no schema named.
DatabaseShape WriteDatabase(std::ostream& out, long entries);

}  // namespace BenchData
