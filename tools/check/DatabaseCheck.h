// The pieces shared by the checks of a properties-database file as written and the checks of
// what the library builds from it for each target.
#pragma once

#include "Check.h"
#include "DatabaseModel.h"
#include "propertyset/RuleEngine.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Orvane {
class Varelle;
}

namespace VarelleCheck::Checker {

// "12:5", for a place named inside a message.
std::string At(Position at);
// The text in quotes, with white space at either end pointed out.
std::string Quoted(const std::string& text);

// A number element's text read as the library's reader reads it (an optional sign, then
// decimal digits, modulo 2^64); false when it does not read as a number.
bool ReadNumber(const std::string& text, std::int64_t& number);
// The low 32 bits of a number, as a Numeric property uses it.
std::int32_t Low32(std::int64_t number);

// One set the checker builds, as the host would get it.
struct TargetRequest {
  std::string label;   // how findings name it
  std::string target;  // the set's target
  hyOptionsMap options;
  bool includeGeneric = true;
  bool withFlashProgrammer = false;
};

// Whether the library's reader takes an entry into a set for that target (the property
// filter by target words; a node or group in every set, but for the one node it leaves out).
bool TakenFor(const Entry& entry, const TargetRequest& request);
// Whether an entry builds an object once taken: a node, a group, or a property of one of the
// seven value types.
bool Builds(const Entry& entry);

// Where the library's rule records came from: each condition's place, found from the record.
class RuleLocator {
public:
  explicit RuleLocator(const Database& database);

  // Hands out the places of equal records one after the other, as the records come in
  // document order; one cursor per built set.
  class Cursor {
  public:
    explicit Cursor(const RuleLocator& locator) : locator_(locator) {}
    Position Of(const Orvane::PropertyRule& rule);
    Position Of(const Orvane::OptionRule& rule);

  private:
    Position Next(const std::string& key);
    const RuleLocator& locator_;
    std::unordered_map<std::string, std::size_t> used_;
  };

private:
  std::unordered_map<std::string, std::vector<Position>> places_;
};

// A child id named in a node's or group's list.
struct Listing {
  std::size_t parent;  // the entry that lists it
  Position at;
};

// What the checks of one database file share.
struct DatabaseFacts {
  std::string path;
  FileKind kind;
  const Database& db;
  Orvane::Installation installation;
  // Child id to every listing of it, in document order.
  std::unordered_map<std::string, std::vector<Listing>> listings;
  RuleLocator rules;
  Position rootAt{1, 1};

  DatabaseFacts(std::string path, FileKind kind, const Database& db,
                Orvane::Installation installation);
};

// The checks of one built set: duplicates, parents, bounds and choices, rules.
void CheckBuiltSet(const DatabaseFacts& facts, const TargetRequest& request, const Orvane::Varelle& set,
                   FileReport& report);

}  // namespace VarelleCheck::Checker
