// The database reader as it was before it streamed: a DOM parse of the whole file, then a walk
// of the document with XMLLoader's node operations. Kept as the reference the streaming reader
// is compared with: the same walk gives entry records (as the streaming pass gathers them) and,
// as the old reader did, builds a tree and rules directly from the document.
#pragma once

#include "base/Installation.h"
#include "hyOptionsMap.h"
#include "model/PropertyOwner.h"
#include "propertyset/EntryRecords.h"
#include "propertyset/PropertyTree.h"
#include "propertyset/RuleEngine.h"
#include "xml/XMLLoader.h"

#include <memory>
#include <string>
#include <string_view>

namespace DomReference {

// A tree and rule engine with an owner of their own, for reading outside a set: properties
// find their parents through it; it raises nothing.
class TreeOwner : public Orvane::PropertyOwner {
public:
  Orvane::RefPtr<Orvane::Property> GetProperty(std::string_view id) override {
    return tree.Get(id);
  }
  void OnPropertyChanged(Orvane::Property*) override {}
  void OnPropertyValueChanged(std::string_view) override {}
  void OnDisableStatusChanged(std::string_view) override {}
  void EvaluateRules(std::string_view, const std::string&, bool) override {}
  // Read on the test's thread alone, as a set under construction is.
  bool Published() const override { return tree.Published(); }

  Orvane::PropertyTree tree;
  Orvane::RuleEngine rules{*this};
};

// A database parsed with the DOM as the old reader parsed it: the loader holds the document
// when error is empty; otherwise error is the message the old reader threw.
struct ParsedDatabase {
  std::unique_ptr<Orvane::XMLLoader> loader;
  std::string path;
  std::string error;
};
ParsedDatabase Parse(const std::string& path, const Orvane::Installation& installation);

// The entry records of a parsed database, read from its document.
void ReadRecords(const ParsedDatabase& database, Orvane::EntryRecords& records);

// The old reader's walk: builds the entries of a parsed database into owner for a set with
// that target, options and generic switch. Returns the message it throws, or "".
std::string Build(const ParsedDatabase& database, TreeOwner& owner, const std::string& target,
                  const hyOptionsMap& options, bool includeGeneric);

}  // namespace DomReference
