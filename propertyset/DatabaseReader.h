// The properties database reader: a database file, validated against its schema, read into a
// set's tree and rule engine. Each read adds to them and never clears them, so a later file
// (a flash-properties file) can name parents from an earlier one.
#pragma once

#include "base/Installation.h"
#include "hyOptionsMap.h"

#include <string>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace Orvane {

class PropertyOwner;
class PropertyTree;
class RuleEngine;

class DatabaseReader {
public:
  // What a read depends on besides the file: the set's target, options and generic switch,
  // where the schemas are, and the owner every new property points back to.
  struct Context {
    const std::string& target;
    const hyOptionsMap& options;
    bool includeGeneric;
    const Installation& installation;
    PropertyOwner* owner;
  };

  DatabaseReader(PropertyTree& tree, RuleEngine& rules, const Context& context)
      : tree(tree), rules(rules), context(context) {}

  // Reads the file at path; throws BuildError with the parser's report or the reader's own
  // message when the file cannot be read or breaks its grammar.
  void Read(const std::string& path);

private:
  void ReadStructureEntry(const xercesc::DOMElement* entry, bool isNode, const std::string& path);
  void ReadPropertyEntry(const xercesc::DOMElement* entry, const std::string& path);
  void RecordConditions(const xercesc::DOMElement* entry, const std::string& id);

  PropertyTree& tree;
  RuleEngine& rules;
  const Context& context;
};

}  // namespace Orvane
