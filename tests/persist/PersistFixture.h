// Shared pieces of the saved-values and flash-programmer tests: fixture databases, property
// sets built from them, typed access to their values, and the save operations checked
// against the installed saved-values schema.
#pragma once

#include "model/Model.h"
#include "propertyset/Varelle.h"
#include "base/RefPtr.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace PersistTests {

using Orvane::RefPtr;
using Orvane::Varelle;
using Strings = std::vector<std::string>;

// The target every fixture property is written for.
extern const char* const kTarget;

// A file name that no other test process uses: the stem with the process id and the running
// test's name.
std::string UniqueName(const std::string& stem);

// Entries of a fixture database. A property entry carries kTarget, its id as its name and
// the type word; more is appended inside the entry.
std::string StructureEntry(const std::string& tag, const std::string& id, const Strings& children);
std::string PropertyEntry(const std::string& id, const std::string& valueType,
                          const std::string& more = "");
// A complete database text of the given entries.
std::string DatabaseText(const std::string& entries);

// A set of the database at that path, read from the staged installation or the one given.
RefPtr<Varelle> MakeSet(const std::string& databasePath, const hyOptionsMap& options = {},
                        bool withFlashProgrammer = false,
                        const Orvane::Installation& installation =
                            TestSupport::StagedInstallation());

// The property of that id as model class T; null (and a failure) when it is missing or of
// another class. The set keeps the object alive.
template <class T>
T* As(Varelle& set, const std::string& id) {
  RefPtr<Orvane::Property> property = set.GetProperty(id);
  T* typed = dynamic_cast<T*>(property.get());
  EXPECT_NE(typed, nullptr) << "no property " << id << " of the expected class";
  return typed;
}

bool Has(Varelle& set, const std::string& id);

// Every value property's id with its value text and, when explicitly set, a trailing "*".
std::map<std::string, std::string> ValuesOf(Varelle& set);

// The ids that the set's value-changed event reports from now on, in order.
std::shared_ptr<Strings> RecordValueChanges(Varelle& set);

// One "property" element of a saved text.
struct SavedEntry {
  std::string id;
  std::string value;
  bool operator==(const SavedEntry& other) const {
    return id == other.id && value == other.value;
  }
};
std::ostream& operator<<(std::ostream& out, const SavedEntry& entry);
using SavedEntries = std::vector<SavedEntry>;

// The property elements of a saved text in document order, read without the schema. An
// element that does not hold exactly one "curValue" element fails the test.
SavedEntries EntriesOf(const std::string& text);

// Whether xmllint accepts the text against the installed saved-values schema.
::testing::AssertionResult SaveSchemaAccepts(const std::string& text);

// SaveValues and SavePropertyValues through the interface, each checked for NS_OK and a
// string block, and the host's copy against the schema.
std::string SaveAll(Varelle& set);
std::string SaveSubtree(Varelle& set, const char* id);

// Every test ends with every component released and every string block freed; the files it
// wrote through WriteTemporary are removed first.
class PersistTest : public TestSupport::LeakCheckedTest {
protected:
  void TearDown() override;
  std::string WriteTemporary(const std::string& path, const std::string& text);

private:
  Strings written_;
};

}  // namespace PersistTests
