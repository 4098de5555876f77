// The properties database reader: a database file, validated against its schema, read into a
// set's tree and rule engine. Each read adds to them and never clears them, so a later file
// (a flash-properties file) can name parents from an earlier one.
//
// The file is read in one streaming pass into compact entry records (EntryRecords.h). Read
// builds the entries from them only when the whole file has been read without a message, in
// document order, so a file the parser reports on adds nothing. ReadFirst, for a set's own
// database, builds the entries batch by batch while the file is parsed; a file it refuses may
// leave entries built, and the set under construction goes with them.
#pragma once

#include "base/Installation.h"
#include "hyOptionsMap.h"

#include "os/OpenFile.h"

#include <locale>
#include <string>
#include <string_view>

namespace Orvane {

// The target words of the database: a set for "ALL" takes every property, and a property
// for "GENERIC" goes into every set built with the generic properties.
extern const char* const TargetAll;
extern const char* const TargetGeneric;

class EntryRecords;
struct EntryRecord;
class Property;
class PropertyOwner;
class PropertyTree;
class RuleEngine;

class DatabaseReader {
public:
  // What a read depends on besides the file: the set's target, options and generic switch,
  // where the schemas are, and the owner every new property points back to (whose lookup by
  // id is the tree's: a new property's parent is the tree's object under its parent id).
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
  // The same for a file already opened and checked (Os::OpenReadableFile).
  void Read(Os::ReadableFile file);
  // Reads a set's own database into the set's empty, unpublished tree and rule engine, which
  // the caller destroys when this throws. Each entry is built in document order while the
  // file is parsed, and its record's room is taken again by the next. Throws what Read
  // throws: the parse report (or the records' bound) before a build error met earlier in the
  // file, which stops the building while the parse runs on. A published or non-empty tree
  // or rule engine is read as Read reads.
  void ReadFirst(const std::string& path);

  // Reads the records of the file at path: the parse of Read and its failures, without the
  // building. Throws BuildError as Read does.
  static void ReadRecords(const std::string& path, const Installation& installation,
                          EntryRecords& records);
  static void ReadRecords(Os::ReadableFile file, const Installation& installation,
                          EntryRecords& records);
  // Builds the entries of records as Read does after a clean parse; path names the file in
  // messages.
  void Build(const EntryRecords& records, const std::string& path);

private:
  class StreamingBuild;

  void ReadStructureEntry(const EntryRecords& records, const EntryRecord& entry,
                          const std::string& path);
  // The target filter's upper-cased target, with the upper-casing of the global locale.
  struct TargetFilter {
    TargetFilter(const std::string& target, const std::ctype<char>& ctype)
        : ctype(ctype), upperTarget(target) {
      ctype.toupper(&upperTarget[0], &upperTarget[0] + upperTarget.size());
    }
    const std::ctype<char>& ctype;
    std::string upperTarget;
  };
  // Whether the target filter takes a property entry into this set.
  bool Taken(const EntryRecords& records, const EntryRecord& entry,
             const TargetFilter& filter) const;
  void ReadPropertyEntry(const EntryRecords& records, const EntryRecord& entry,
                         const std::string& path, const TargetFilter& filter);
  // One entry of either kind, as both ways of reading build it.
  void BuildEntry(const EntryRecords& records, const EntryRecord& entry,
                  const std::string& path, const TargetFilter& filter);
  // Fetches what building that entry will look at in the tree, some entries before it is
  // built: the tree's indexes are larger than the caches, and each look-up would otherwise
  // wait for memory.
  void PrefetchEntry(const EntryRecords& records, const EntryRecord& entry) const;
  void RecordConditions(const EntryRecords& records, const EntryRecord& entry,
                        const std::string& id);
  // The tree's object under a parent id, or null: handed to the new property, so that it
  // counts itself in its ancestors without a lookup through the owner.
  Property* ParentObject(std::string_view parentId) const;

  PropertyTree& tree;
  RuleEngine& rules;
  const Context& context;
};

}  // namespace Orvane
