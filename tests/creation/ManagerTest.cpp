// The manager's five property-set operations and its cache: what each hands the set, when the
// database is tested, the cache keys, the weak entries, and the messages on standard error.
#include <cstdio>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "VarelleContract.h"
#include "hyIVarelleManager.h"
#include "hyIVarelleManager2.h"
#include "propertyset/SetFixture.h"
#include "base/Frames.h"
#include "os/Os.h"
#include "shell/Layout.h"
#include "shell/VarelleManager.h"

// Drives the property-set manager through its interface, created by contract id, and checks both
// what callers receive and what the cache keeps. Most tests stage a small database file in the
// installation's directory, point the manager at it by name, request sets and then inspect
// options, target, cache size and reference counts. The implementation behind an interface pointer
// is reached by a cast where the interface does not show enough. The order of calls matters,
// because the selected file name is state of the manager that some operations put back to the
// default.
extern "C" nsresult NSCreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                 const nsID& iid, void** result);

namespace Orvane {

// The tests' seam into the manager: the size of its cache, which no host can read.
struct VarelleManagerProbe {
  static std::size_t CacheSize(const VarelleManager& manager) { return manager.CacheSize(); }
};

}  // namespace Orvane

namespace SetTests {
namespace {

using Orvane::VarelleManager;
using TestSupport::HostString;

// A database file in the installation's database directory, named for the running test and
// removed again when the test ends.
class StagedDatabase {
 public:
  // The path is built from fileName, so it relies on the order in which the two members are
  // declared.
  explicit StagedDatabase(const std::string& entries)
      : fileName(UniqueStem("staged") + ".xml"),
        path(Orvane::Layout::DatabaseDirectory() + fileName) {
    Write(entries);
  }
  // Runs on an early return from a failed ASSERT too, so no staged file stays behind in the shared
  // directory.
  ~StagedDatabase() { std::filesystem::remove(path); }
  // A copy would delete the file when it went away, while the first object still needed it.
  StagedDatabase(const StagedDatabase&) = delete;
  StagedDatabase& operator=(const StagedDatabase&) = delete;

  // Replaces the contents under the same name, so a test can change the database between two
  // requests to the manager. It is const because only the file changes.
  void Write(const std::string& entries) const {
    TestSupport::WriteFile(path, DatabaseText(entries));
  }

  // Must stay declared before path: members are initialised in this order, and path reads
  // fileName.
  const std::string fileName;
  const std::string path;
};

// Properties for telling sets apart: one for each of two families and one generic.
const std::string kFamilyEntries =
    "<property id=\"forArvenc\"><target>ARVENC</target><name>c</name><valueType>Boolean"
    "</valueType><defaultValue>0</defaultValue></property>\n"
    "<property id=\"forArvenq\"><target>ARVENQ</target><name>q</name><valueType>Boolean"
    "</valueType><defaultValue>0</defaultValue></property>\n"
    "<property id=\"forGeneric\"><target>GENERIC</target><name>g</name><valueType>Boolean"
    "</valueType><defaultValue>0</defaultValue></property>\n";

// "ten" is not a number, so reading the default of this Numeric property fails. It has both
// targets so that the failure reaches the generic set as well as the ARVENC one.
const std::string kBrokenEntries =
    "<property id=\"broken\"><name>b</name><valueType>Numeric</valueType><defaultValue>ten"
    "</defaultValue><target>ARVENC</target><target>GENERIC</target></property>\n";

class ManagerTest : public TestSupport::LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    // Through the export, as the host gets it.
    void* raw = nullptr;
    ASSERT_EQ(NSCreateInstanceByContractID(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(),
                                           &raw),
              NS_OK);
    // The call already returned a reference for the caller. Adopt takes that one over without
    // adding another, which would never be released.
    manager = RefPtr<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
    // Staged files are written to the directory the layout reports. If the two differed, the tests
    // would run against some other installation.
    ASSERT_EQ(Orvane::Layout::DatabaseDirectory(), TestSupport::StageDatabaseDir());
  }
  void TearDown() override {
    // The manager has to go before the base class's TearDown, or it would still be alive when that
    // runs.
    manager.Reset();
    LeakCheckedTest::TearDown();
  }

  VarelleManager& Impl() { return *static_cast<VarelleManager*>(manager.get()); }
  // The number of the manager's cache entries, live or dead.
  std::size_t CacheSize() { return Orvane::VarelleManagerProbe::CacheSize(Impl()); }

  void UseDatabase(const StagedDatabase& database) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(manager->SetDatabaseFileName(database.fileName.c_str()), NS_OK);
  }

  // The set behind an interface pointer the manager handed out (owned by the caller).
  static Varelle& SetOf(const RefPtr<hyIVarelle>& set) { return *static_cast<Varelle*>(set.get()); }

  // Returns by value and so uses EXPECT. If the call fails, the test goes on with whatever the
  // string holds.
  static std::string NameOf(const RefPtr<hyIVarelle>& set) {
    HostString name;
    EXPECT_EQ(set->GetName(name.Out()), NS_OK);
    return name.str();
  }
  static std::string TargetOf(const RefPtr<hyIVarelle>& set) {
    HostString target;
    EXPECT_EQ(set->GetTarget(target.Out()), NS_OK);
    return target.str();
  }

  std::string DatabaseFileName() {
    HostString name;
    EXPECT_EQ(manager->GetDatabaseFileName(name.Out()), NS_OK);
    return name.str();
  }

  // Starts from null, so a request that yields no set gives an empty pointer that a test can check
  // directly. A set that is returned is owned by the result and released with it.
  RefPtr<hyIVarelle> GetSet(const char* name, const char* isa, nsresult expected = NS_OK) {
    hyIVarelle* raw = nullptr;
    EXPECT_EQ(manager->GetPropertySet(name, isa, &raw), expected);
    return RefPtr<hyIVarelle>::Adopt(raw);
  }

  RefPtr<hyIVarelleManager> manager;
};

// Runs a call with standard error captured; returns what was written.
template <class Call>
std::string StandardErrorOf(Call&& call) {
  // GoogleTest allows one capture of standard error at a time, so calls to this helper must not be
  // nested.
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

// A marker that is neither null nor a real object and must never be dereferenced. It lets a test
// tell an out parameter that was left alone from one that was set to null.
hyIVarelle* const kUntouched = reinterpret_cast<hyIVarelle*>(0x10);

// ---- The two uncached creations ----

TEST_F(ManagerTest, CreateGenericPropertySetBuildsTheGenericSetUncached) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  hyIVarelle* raw = nullptr;
  ASSERT_EQ(manager->CreateGenericPropertySet(&raw), NS_OK);
  RefPtr<hyIVarelle> set = RefPtr<hyIVarelle>::Adopt(raw);
  EXPECT_EQ(NameOf(set), "");
  EXPECT_EQ(TargetOf(set), "generic");
  EXPECT_EQ(SetOf(set).Options(),
            (hyOptionsMap{{"realtimeEnabled", "true"}, {"target", "generic"}}));
  EXPECT_TRUE(Has(SetOf(set), "forGeneric"));
  EXPECT_FALSE(Has(SetOf(set), "forArvenc"));
  EXPECT_FALSE(SetOf(set).WithFlashProgrammer());
  EXPECT_EQ(CacheSize(), 0u);
}

TEST_F(ManagerTest, CreatePropertySetBuildsAFreshSetForTheFamilyEachTime) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  hyIVarelle* first = nullptr;
  hyIVarelle* second = nullptr;
  ASSERT_EQ(manager->CreatePropertySet("arm9", &first), NS_OK);
  ASSERT_EQ(manager->CreatePropertySet("arm9", &second), NS_OK);
  RefPtr<hyIVarelle> a = RefPtr<hyIVarelle>::Adopt(first);
  RefPtr<hyIVarelle> b = RefPtr<hyIVarelle>::Adopt(second);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(TargetOf(a), "ARVENC");
  EXPECT_EQ(NameOf(a), "");
  EXPECT_EQ(SetOf(a).Options(), (hyOptionsMap{{"target", "ARVENC"}}));
  EXPECT_TRUE(Has(SetOf(a), "forArvenc"));
  EXPECT_FALSE(Has(SetOf(a), "forGeneric"));  // uncached sets leave the generic entries out
  EXPECT_FALSE(SetOf(a).WithFlashProgrammer());
  EXPECT_EQ(CacheSize(), 0u);

  EXPECT_EQ(manager->RemovePropertySet(""), NS_OK);
  EXPECT_EQ(a->AddRef(), 2u);  // untouched by the removal
  a->Release();
}

// ---- A missing database ----

TEST_F(ManagerTest, AMissingDatabaseFailsTheUncachedCreationsWithOneMessageEach) {
  // Only the name is set here; whether the file exists comes out when a set is requested.
  ASSERT_EQ(manager->SetDatabaseFileName((UniqueStem("absent") + ".xml").c_str()), NS_OK);
  const std::string expected = std::string(Orvane::MissingOptionsMessage) + "\n";
  hyIVarelle* result = kUntouched;
  EXPECT_EQ(StandardErrorOf(
                [&] { EXPECT_EQ(manager->CreatePropertySet("arm9", &result), NS_ERROR_FAILURE); }),
            expected);
  // A failed uncached creation does not write to its out parameter at all.
  EXPECT_EQ(result, kUntouched);
  EXPECT_EQ(StandardErrorOf(
                [&] { EXPECT_EQ(manager->CreateGenericPropertySet(&result), NS_ERROR_FAILURE); }),
            expected);
  EXPECT_EQ(result, kUntouched);
}

TEST_F(ManagerTest, AMissingDatabaseGivesTheCachedOperationsNullWithoutAMessage) {
  const std::string absent = UniqueStem("absent") + ".xml";
  ASSERT_EQ(manager->SetDatabaseFileName(absent.c_str()), NS_OK);
  const std::string written = StandardErrorOf([&] {
    hyIVarelle* result = kUntouched;
    EXPECT_EQ(manager->GetPropertySet("core0", "arm9", &result), NS_OK);
    EXPECT_EQ(result, nullptr);
    result = kUntouched;
    EXPECT_EQ(manager->GetPropertySetWithOptions("core0", "arm9", 0, 0, nullptr, nullptr, &result),
              NS_OK);
    EXPECT_EQ(result, nullptr);
    result = kUntouched;
    EXPECT_EQ(manager->GetPropertySetFromDatabase("core0", "arm9", absent.c_str(), hyOptionsMap(),
                                                  &result),
              NS_OK);
    EXPECT_EQ(result, nullptr);
  });
  EXPECT_EQ(written, "");
  EXPECT_EQ(CacheSize(), 0u);
}

TEST_F(ManagerTest, ADirectoryNamedAsTheDatabaseCountsAsMissing) {
  // An empty file name makes the database path the database directory itself.
  for (const char* fileName : {"", "."}) {
    SCOPED_TRACE(fileName);
    ASSERT_EQ(manager->SetDatabaseFileName(fileName), NS_OK);
    hyIVarelle* result = kUntouched;
    EXPECT_EQ(StandardErrorOf([&] {
                EXPECT_EQ(manager->GetPropertySet("core0", "arm9", &result), NS_OK);
              }),
              "");
    EXPECT_EQ(result, nullptr);
    result = kUntouched;
    EXPECT_EQ(StandardErrorOf([&] {
                EXPECT_EQ(manager->CreatePropertySet("arm9", &result), NS_ERROR_FAILURE);
              }),
              std::string(Orvane::MissingOptionsMessage) + "\n");
    EXPECT_EQ(result, kUntouched);
  }
}

// ---- A database that fails the construction ----

TEST_F(ManagerTest, AFailedConstructionPrintsItsMessageAndCachesNothing) {
  StagedDatabase database(kBrokenEntries);
  const std::string message = BuildError(database.path, {"ARVENC"});
  ASSERT_NE(message.find(database.path), std::string::npos) << message;
  const std::string expected = message + "\n";

  struct Operation {
    const char* name;
    std::function<nsresult(hyIVarelle**)> call;
  };
  const std::vector<Operation> operations = {
      {"CreateGenericPropertySet",
       [&](hyIVarelle** r) { return manager->CreateGenericPropertySet(r); }},
      {"CreatePropertySet", [&](hyIVarelle** r) { return manager->CreatePropertySet("arm9", r); }},
      {"GetPropertySet",
       [&](hyIVarelle** r) { return manager->GetPropertySet("core0", "arm9", r); }},
      {"GetPropertySetWithOptions",
       [&](hyIVarelle** r) {
         const char* names[] = {"a"};
         const char* values[] = {"1"};
         return manager->GetPropertySetWithOptions("core0", "arm9", 0, 1, names, values, r);
       }},
      {"GetPropertySetFromDatabase", [&](hyIVarelle** r) {
         return manager->GetPropertySetFromDatabase("core0", "arm9", database.fileName.c_str(),
                                                    hyOptionsMap(), r);
       }}};
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    UseDatabase(database);
    hyIVarelle* result = kUntouched;
    EXPECT_EQ(StandardErrorOf([&] { EXPECT_EQ(op.call(&result), NS_ERROR_FAILURE); }), expected);
    EXPECT_EQ(result, kUntouched);
    EXPECT_EQ(CacheSize(), 0u);
  }
  // The database file name is back to the default after the failed call.
  EXPECT_EQ(DatabaseFileName(), "PropertiesDB.xml");
}

// ---- The cache ----

TEST_F(ManagerTest, TheSameNameGivesTheSameSetWithoutAnotherParse) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  RefPtr<hyIVarelle> first = GetSet("core0", "arm9");
  ASSERT_TRUE(first);
  EXPECT_EQ(NameOf(first), "core0");
  EXPECT_EQ(TargetOf(first), "ARVENC");
  EXPECT_TRUE(Has(SetOf(first), "forGeneric"));      // cached sets take the generic entries too
  EXPECT_FALSE(SetOf(first).WithFlashProgrammer());  // built from another file than the default

  // Another family, and a database that would no longer parse: the cached set all the same.
  database.Write(kBrokenEntries);
  RefPtr<hyIVarelle> second = GetSet("core0", "Cortex_M4");
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(TargetOf(second), "ARVENC");
  second.Reset();
  EXPECT_EQ(first->AddRef(), 2u);  // the second call's reference went with it
  first->Release();

  // Cache names are case-sensitive.
  database.Write(kFamilyEntries);
  RefPtr<hyIVarelle> other = GetSet("Core0", "Cortex_M4");
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), first.get());
  EXPECT_EQ(TargetOf(other), "ARVENQ");
  EXPECT_EQ(CacheSize(), 2u);
}

TEST_F(ManagerTest, RemovingAnEntryLetsTheNextCallBuildANewSet) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  RefPtr<hyIVarelle> first = GetSet("core0", "arm9");
  ASSERT_TRUE(first);
  EXPECT_EQ(manager->RemovePropertySet("core0"), NS_OK);
  EXPECT_EQ(manager->RemovePropertySet("core0"), NS_OK);
  EXPECT_EQ(CacheSize(), 0u);
  EXPECT_EQ(first->AddRef(), 2u);  // the set itself is not released
  first->Release();

  RefPtr<hyIVarelle> second = GetSet("core0", "Cortex_M4");
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(TargetOf(second), "ARVENQ");
}

TEST_F(ManagerTest, ASetReleasedWithoutRemovingItIsBuiltAnewUnderItsName) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  {
    RefPtr<hyIVarelle> first = GetSet("core0", "arm9");
    ASSERT_TRUE(first);
    EXPECT_EQ(TargetOf(first), "ARVENC");
  }  // released, still in the cache
  EXPECT_EQ(CacheSize(), 1u);

  RefPtr<hyIVarelle> second = GetSet("core0", "Cortex_M4");
  ASSERT_TRUE(second);
  EXPECT_EQ(TargetOf(second), "ARVENQ");  // a new set, built for the new request
  EXPECT_EQ(NameOf(second), "core0");
  EXPECT_EQ(NodesOf(SetOf(second)), Strings{});
  hyIProperty* found = nullptr;
  ASSERT_EQ(second->GetProperty("forArvenq", &found), NS_OK);
  ASSERT_NE(found, nullptr);
  found->Release();
  EXPECT_EQ(CacheSize(), 1u);

  // The new entry is live: the same set comes back.
  EXPECT_EQ(GetSet("core0", "arm9").get(), second.get());

  // A dead entry with the database gone: nothing to build, and the entry is dropped.
  second.Reset();
  ASSERT_EQ(manager->SetDatabaseFileName((UniqueStem("absent") + ".xml").c_str()), NS_OK);
  EXPECT_FALSE(GetSet("core0", "arm9"));
  EXPECT_EQ(CacheSize(), 0u);
}

// A host that keeps a property past its set and then asks for the set again gets a new set,
// which never sees what the kept property takes. The kept property refuses the change rather
// than taking it with NS_OK and the explicitly-set mark, which no save could reach.
TEST_F(ManagerTest, APropertyKeptPastItsSetRefusesAChangeNoSaveCouldReach) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  RefPtr<hyIProperty> kept;
  {
    RefPtr<hyIVarelle> first = GetSet("core0", "Cortex_M4");
    ASSERT_TRUE(first);
    hyIProperty* raw = nullptr;
    ASSERT_EQ(first->GetProperty("forArvenq", &raw), NS_OK);
    kept = RefPtr<hyIProperty>::Adopt(raw);
  }  // the set goes with its last reference; the property stays
  ASSERT_TRUE(kept);
  RefPtr<hyIBooleanProperty> boolean = Orvane::QueryTo<hyIBooleanProperty>(kept.get());
  ASSERT_TRUE(boolean);
  EXPECT_EQ(boolean->SetValue(1), HY_ERROR_COMPONENT_INVALID);
  PRInt32 value = -1;
  PRBool explicitlySet = -1;
  EXPECT_EQ(boolean->GetValue(&value), NS_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(kept->GetExplicitlySet(&explicitlySet), NS_OK);
  EXPECT_EQ(explicitlySet, PR_FALSE);

  RefPtr<hyIVarelle> second = GetSet("core0", "Cortex_M4");
  ASSERT_TRUE(second);
  HostString saved;
  ASSERT_EQ(second->SaveValues(saved.Out()), NS_OK);
  EXPECT_EQ(saved.str().find("<property"), std::string::npos) << saved.str();
}

TEST_F(ManagerTest, SetsOutliveTheManagerAndANewManagerStartsEmpty) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  RefPtr<hyIVarelle> set = GetSet("core0", "arm9");
  ASSERT_TRUE(set);
  manager.Reset();
  EXPECT_EQ(TargetOf(set), "ARVENC");

  manager = Orvane::ObtainManager();
  EXPECT_EQ(DatabaseFileName(), "PropertiesDB.xml");
  EXPECT_EQ(CacheSize(), 0u);
}

// ---- Cache keys of GetPropertySetFromDatabase ----

TEST_F(ManagerTest, AnotherDatabaseFileMakesItsOwnCacheKeyWithoutFlashProperties) {
  StagedDatabase other(kFamilyEntries);
  RefPtr<hyIVarelle> set;
  {
    hyIVarelle* raw = nullptr;
    // The manager still has its default file selected here; the staged one is named only in this
    // call.
    ASSERT_EQ(manager->GetPropertySetFromDatabase("core0", "arm9", other.fileName.c_str(),
                                                  hyOptionsMap{{"interface", "JTAG"}}, &raw),
              NS_OK);
    set = RefPtr<hyIVarelle>::Adopt(raw);
  }
  ASSERT_TRUE(set);
  // The key is the name, a slash and the file name, and the set carries that key as its own name.
  // A "core0" from the default database can therefore sit beside it.
  EXPECT_EQ(NameOf(set), "core0/" + other.fileName);
  EXPECT_EQ(SetOf(set).Options(), (hyOptionsMap{{"interface", "JTAG"}, {"target", "ARVENC"}}));
  EXPECT_FALSE(SetOf(set).WithFlashProgrammer());
  EXPECT_TRUE(Has(SetOf(set), "forArvenc"));
  // The file given in the call does not stay selected.
  EXPECT_EQ(DatabaseFileName(), "PropertiesDB.xml");

  // Found again under that key, whatever file the manager reads now.
  EXPECT_EQ(GetSet(("core0/" + other.fileName).c_str(), "Cortex_M4").get(), set.get());
}

TEST_F(ManagerTest, AnEmptyDatabaseFileKeysByNameAlone) {
  StagedDatabase other(kFamilyEntries);
  RefPtr<hyIVarelle> set;
  {
    hyIVarelle* raw = nullptr;
    // With the default file selected, an empty file name means that file, and the key is just
    // "core0".
    ASSERT_EQ(manager->GetPropertySetFromDatabase("core0", "arm9", "", hyOptionsMap(), &raw),
              NS_OK);
    set = RefPtr<hyIVarelle>::Adopt(raw);
  }
  ASSERT_TRUE(set);
  EXPECT_EQ(NameOf(set), "core0");
  EXPECT_TRUE(SetOf(set).WithFlashProgrammer());  // the installation's own database
  // The same entry is found by GetPropertySet, since both operations arrive at the same key.
  EXPECT_EQ(GetSet("core0", "arm9").get(), set.get());

  // An empty name keeps the one set before the call, for this call only.
  UseDatabase(other);
  hyIVarelle* raw = nullptr;
  // Now the staged file is selected, so the empty argument means that one. The key gets the file
  // part because the file in effect is not the default.
  ASSERT_EQ(manager->GetPropertySetFromDatabase("core1", "arm9", "", hyOptionsMap(), &raw), NS_OK);
  RefPtr<hyIVarelle> fromOther = RefPtr<hyIVarelle>::Adopt(raw);
  ASSERT_TRUE(fromOther);
  EXPECT_EQ(NameOf(fromOther), "core1/" + other.fileName);
  // The call also ends the earlier selection: the name is the default again and not the staged
  // file.
  EXPECT_EQ(DatabaseFileName(), "PropertiesDB.xml");

  // The default file named explicitly keys by name alone as well.
  ASSERT_EQ(
      manager->GetPropertySetFromDatabase("core0", "x", "PropertiesDB.xml", hyOptionsMap(), &raw),
      NS_OK);
  RefPtr<hyIVarelle> again = RefPtr<hyIVarelle>::Adopt(raw);
  EXPECT_EQ(again.get(), set.get());
}

TEST_F(ManagerTest, ASetDatabaseFileNameIsReadByGetPropertySetUnderThePlainName) {
  StagedDatabase other(kFamilyEntries);
  UseDatabase(other);
  RefPtr<hyIVarelle> set = GetSet("core0", "arm9");
  ASSERT_TRUE(set);
  // GetPropertySet never adds the file to the key. A set from a staged file and one from the
  // default file would share the entry "core0", unlike with GetPropertySetFromDatabase.
  EXPECT_EQ(NameOf(set), "core0");
  EXPECT_TRUE(Has(SetOf(set), "forArvenc"));
  EXPECT_FALSE(SetOf(set).WithFlashProgrammer());
  // This operation leaves the selected file in place for the next request.
  EXPECT_EQ(DatabaseFileName(), other.fileName);
}

// ---- GetPropertySetWithOptions ----

TEST_F(ManagerTest, OptionArraysBuildTheOptionsAndMergeIntoACachedSet) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  hyIVarelle* raw = nullptr;
  // With a count of 0 the arrays are not needed and may be null.
  ASSERT_EQ(manager->GetPropertySetWithOptions("core0", "arm9", 0, 0, nullptr, nullptr, &raw),
            NS_OK);
  RefPtr<hyIVarelle> empty = RefPtr<hyIVarelle>::Adopt(raw);
  ASSERT_TRUE(empty);
  EXPECT_EQ(SetOf(empty).Options(), (hyOptionsMap{{"target", "ARVENC"}}));
  EXPECT_EQ(GetSet("core0", "arm9").get(), empty.get());  // as GetPropertySet

  // Read pair by pair: a is "1" and then "2", so the later value wins; b has no value and the
  // fourth pair has no name, so both are left out; c is "4". The set adds target itself.
  const char* names[] = {"a", "a", "b", nullptr, "c"};
  const char* values[] = {"1", "2", nullptr, "3", "4"};
  ASSERT_EQ(manager->GetPropertySetWithOptions("core1", "arm9", 7, 5, names, values, &raw), NS_OK);
  RefPtr<hyIVarelle> built = RefPtr<hyIVarelle>::Adopt(raw);
  ASSERT_TRUE(built);
  EXPECT_EQ(SetOf(built).Options(), (hyOptionsMap{{"a", "2"}, {"c", "4"}, {"target", "ARVENC"}}));

  // Asked again with other options: the same set, with them merged in.
  const char* moreNames[] = {"c", "d"};
  const char* moreValues[] = {"5", "6"};
  // On a hit the options are merged but the set is not rebuilt: c goes from "4" to "5", d is
  // added, a stays, and target remains ARVENC whatever family is passed.
  ASSERT_EQ(
      manager->GetPropertySetWithOptions("core1", "ignored", 0, 2, moreNames, moreValues, &raw),
      NS_OK);
  RefPtr<hyIVarelle> again = RefPtr<hyIVarelle>::Adopt(raw);
  EXPECT_EQ(again.get(), built.get());
  EXPECT_EQ(SetOf(built).Options(),
            (hyOptionsMap{{"a", "2"}, {"c", "5"}, {"d", "6"}, {"target", "ARVENC"}}));
}

TEST_F(ManagerTest, AFailedOptionUpdateOfACachedSetPrintsItsMessageAndKeepsTheSet) {
  // The installation's database with the flash step still due: a part number whose flash file
  // does not validate makes the update fail.
  const std::string part = UniqueStem("ZZPART");
  // The file name is made from the part number, so setting the option partnum to this value leads
  // the set to this file.
  const std::string flashFile = Orvane::Layout::DatabaseDirectory() + part + "_FlashProperties.xml";
  TestSupport::WriteFile(flashFile, DatabaseText(Prop("Bad", "Numeric", "<lower>low</lower>")));
  // Removes the flash file at the end of the test, also after a failed ASSERT.
  struct Remove {
    std::string path;
    ~Remove() { std::filesystem::remove(path); }
  } removeFlashFile{flashFile};

  RefPtr<hyIVarelle> set = GetSet("core0", "Cortex_M4");
  ASSERT_TRUE(set);
  // A precondition of the test: without the flash step the new part number would not cause the
  // file to be read, and the update below could not fail.
  ASSERT_TRUE(SetOf(set).WithFlashProgrammer());

  const char* names[] = {"partnum"};
  const char* values[] = {part.c_str()};
  hyIVarelle* result = kUntouched;
  // Cortex_M4 built the set and arm9 asks for it, which is still a hit on "core0". The failure
  // therefore comes from the option update and not from a construction.
  const std::string written = StandardErrorOf([&] {
    EXPECT_EQ(manager->GetPropertySetWithOptions("core0", "arm9", 0, 1, names, values, &result),
              NS_ERROR_FAILURE);
  });
  // Here the pointer is set to null, whereas a failed construction leaves it as it was.
  EXPECT_EQ(result, nullptr);
  // rfind with position 0 can only match at the start, so this checks that the text begins with
  // the heading.
  EXPECT_EQ(written.rfind("Error parsing file:\n", 0), 0u) << written;
  EXPECT_EQ(written.back(), '\n');
  EXPECT_EQ(set->AddRef(), 2u);  // no reference was added for the failed call
  set->Release();

  // Still cached, with what it had.
  EXPECT_EQ(GetSet("core0", "arm9").get(), set.get());
  // The failed update is not rolled back: the option keeps its new value although its flash file
  // was refused.
  EXPECT_EQ(SetOf(set).Options().at("partnum"), part);
}

TEST_F(ManagerTest, AManagerReleasedByAListenerDuringACachedRequestFinishesIt) {
  // An option default that changes when the options change raises an event on the cache hit;
  // the listener drops the host's only reference to the manager.
  StagedDatabase database(
      "<property id=\"speed\"><target>ARVENC</target><name>s</name><valueType>Numeric"
      "</valueType><uniqueDefault value=\"FROM_DEVICE\"><speed>x</speed></uniqueDefault>"
      "<defaultValue>1</defaultValue></property>\n");
  hyIVarelle* raw = nullptr;
  // The first request has no speed option and builds the set, so the second one below finds it in
  // the cache.
  ASSERT_EQ(manager->GetPropertySetFromDatabase("core0", "arm9", database.fileName.c_str(),
                                                hyOptionsMap(), &raw),
            NS_OK);
  RefPtr<hyIVarelle> set = RefPtr<hyIVarelle>::Adopt(raw);
  ASSERT_TRUE(set);
  RefPtr<hyIObjectEvent> changed;
  ASSERT_EQ(set->GetPropertyChangedEvent(changed.Receive()), NS_OK);
  int events = 0;
  // Subscribed only after the set is built, so just the change caused by the second request is
  // counted.
  auto listener = RefPtr<ObjectListener>::Adopt(new ObjectListener([&](nsISupports*) {
    ++events;
    // Releases the manager in the middle of its own call. The operation must not depend on the
    // caller's reference to finish.
    manager.Reset();
  }));
  changed->Subscribe(listener.get());

  // A plain pointer taken beforehand, because the listener empties manager during the call. It
  // must not be used after the call returns.
  hyIVarelleManager* held = manager.get();
  // The same name and file give the same key, so this is a hit, and the new speed option is merged
  // into the existing set.
  ASSERT_EQ(held->GetPropertySetFromDatabase("core0", "arm9", database.fileName.c_str(),
                                             hyOptionsMap{{"speed", "250"}}, &raw),
            NS_OK);
  RefPtr<hyIVarelle> again = RefPtr<hyIVarelle>::Adopt(raw);
  EXPECT_EQ(again.get(), set.get());
  // One request, one event; together with the empty manager below it shows that the listener
  // really ran during the call.
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(manager);
  // Drops the subscription before the listener and the set go out of scope.
  changed->Unsubscribe(listener.get());
}

// ---- An invalid manager ----

TEST_F(ManagerTest, AnInvalidManagerRefusesTheCachedOperations) {
  StagedDatabase database(kFamilyEntries);
  UseDatabase(database);
  Impl().AboutToDestruct();
  hyIVarelle* result = kUntouched;
  EXPECT_EQ(manager->GetPropertySet("core0", "arm9", &result), HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(manager->GetPropertySetWithOptions("core0", "arm9", 0, 0, nullptr, nullptr, &result),
            HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(manager->GetPropertySetFromDatabase("core0", "arm9", "", hyOptionsMap(), &result),
            HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(result, kUntouched);
  EXPECT_EQ(CacheSize(), 0u);
  // The uncached creations are readers and still answer.
  ASSERT_EQ(manager->CreatePropertySet("arm9", &result), NS_OK);
  RefPtr<hyIVarelle> set = RefPtr<hyIVarelle>::Adopt(result);
  EXPECT_EQ(TargetOf(set), "ARVENC");
}

// ---- Sets from a database file anywhere ----

// A folder outside the installation holding a database file and, beside it, a translator
// that maps the part number P1 to MYPART and MYPART's per-part file.
class PathManagerTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    RefPtr<hyIVarelleManager2> second = Orvane::QueryTo<hyIVarelleManager2>(manager.get());
    ASSERT_TRUE(second);
    manager2 = second;
    folder = TestSupport::ScratchDir() + UniqueStem("folder") + "/";
    std::filesystem::create_directories(folder);
    database = TestSupport::WriteFile(folder + "PropertiesDB.xml", DatabaseText(kFamilyEntries));
    TestSupport::WriteFile(folder + "FlashPropertiesTranslator.xml",
                           "<t><e name=\"MYPART\"><r beginsWith=\"P1\"/></e></t>\n");
    TestSupport::WriteFile(folder + "MYPART_FlashProperties.xml", kFlashFile);
  }
  void TearDown() override {
    manager2.Reset();
    ManagerTest::TearDown();
  }

  // The call's result code, its set and what it wrote to standard error.
  struct Outcome {
    nsresult rv;
    RefPtr<hyIVarelle> set;
    std::string written;
  };
  Outcome FromPath(const std::string& path, const hyOptionsMap& options = hyOptionsMap()) {
    Outcome outcome{NS_OK, nullptr, ""};
    hyIVarelle* raw = kUntouched;
    outcome.written = StandardErrorOf([&] {
      outcome.rv = manager2->GetPropertySetFromPath("core0", "arm9", path.c_str(), options, &raw);
    });
    if (NS_SUCCEEDED(outcome.rv)) {
      outcome.set = RefPtr<hyIVarelle>::Adopt(raw);
    } else {
      EXPECT_EQ(raw, kUntouched);
    }
    return outcome;
  }

  static std::string Resolved(const std::string& path) {
    return Os::ResolvePath(path).path;
  }

  const std::string kFlashFile =
      DatabaseText(Node("FlashProgrammerNode", {"FlashBeside"}) +
                   Prop("FlashBeside", "Numeric", "<target>ARVENC</target>" + Default("1")));

  RefPtr<hyIVarelleManager2> manager2;
  std::string folder;
  std::string database;
};

TEST_F(PathManagerTest, TheManagerAnswersTheSecondInterfaceAndBackAgain) {
  RefPtr<hyIVarelleManager> first = Orvane::QueryTo<hyIVarelleManager>(manager2.get());
  EXPECT_EQ(first.get(), manager.get());
  void* raw = nullptr;
  ASSERT_EQ(NSCreateInstanceByContractID(VARELLE_CONTRACTID, nullptr,
                                         hyIVarelleManager2::GetIID(), &raw),
            NS_OK);
  auto direct = RefPtr<hyIVarelleManager2>::Adopt(static_cast<hyIVarelleManager2*>(raw));
  EXPECT_EQ(direct.get(), manager2.get());
}

TEST_F(PathManagerTest, ASetIsBuiltFromAFileOutsideTheInstallationWithTheFilesBesideIt) {
  Outcome built = FromPath(database, {{"partnum", "P1-0042"}});
  ASSERT_EQ(built.rv, NS_OK) << built.written;
  ASSERT_TRUE(built.set);
  EXPECT_EQ(built.written, "");
  EXPECT_EQ(NameOf(built.set), "core0/" + Resolved(database));
  EXPECT_EQ(TargetOf(built.set), "ARVENC");
  EXPECT_TRUE(Has(SetOf(built.set), "forArvenc"));
  // The translator beside the file chose MYPART, whose per-part file beside it was read.
  EXPECT_TRUE(Has(SetOf(built.set), "FlashBeside"));
  // The manager's own database file is untouched.
  EXPECT_EQ(DatabaseFileName(), "PropertiesDB.xml");
}

TEST_F(PathManagerTest, AnotherFileNameBuildsNoFlashProgrammer) {
  const std::string other =
      TestSupport::WriteFile(folder + "Other.xml", DatabaseText(kFamilyEntries));
  Outcome plain = FromPath(database);
  Outcome renamed = FromPath(other);
  ASSERT_TRUE(plain.set && renamed.set) << plain.written << renamed.written;
  EXPECT_TRUE(SetOf(plain.set).WithFlashProgrammer());
  EXPECT_FALSE(SetOf(renamed.set).WithFlashProgrammer());
}

TEST_F(PathManagerTest, TheSameResolvedFileGivesTheCachedSet) {
  Outcome first = FromPath(database);
  ASSERT_TRUE(first.set) << first.written;
  std::vector<std::string> sameFile = {
      std::filesystem::relative(database).string(),
      folder + "./../" + std::filesystem::path(folder).parent_path().filename().string() +
          "/PropertiesDB.xml"};
#ifndef _WIN32
  const std::string link = TestSupport::ScratchDir() + UniqueStem("link") + ".xml";
  std::filesystem::create_symlink(database, link);
  sameFile.push_back(link);
#endif
  for (const std::string& path : sameFile) {
    SCOPED_TRACE(path);
    Outcome again = FromPath(path);
    ASSERT_EQ(again.rv, NS_OK) << again.written;
    EXPECT_EQ(again.set.get(), first.set.get());
  }
  EXPECT_EQ(CacheSize(), 1u);
  // The installation's own database is another key.
  RefPtr<hyIVarelle> installed = GetSet("core0", "arm9");
  ASSERT_TRUE(installed);
  EXPECT_NE(installed.get(), first.set.get());
}

TEST_F(PathManagerTest, APathNamingNoReadableFileFailsNamingThePath) {
  std::vector<std::string> refused = {"", folder + "absent.xml", folder,
                                      std::filesystem::relative(folder + "absent.xml").string()};
#ifndef _WIN32
  const std::string fifo = folder + "fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  refused.push_back(fifo);
#endif
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    Outcome outcome = FromPath(path);
    EXPECT_EQ(outcome.rv, NS_ERROR_FAILURE);
    EXPECT_EQ(outcome.written, "Varelle: no readable database file at " + path + "\n");
  }
  EXPECT_EQ(CacheSize(), 0u);
}

TEST_F(PathManagerTest, ABrokenDatabaseIsRefusedNamingThePathGiven) {
  TestSupport::WriteFile(database, DatabaseText(kBrokenEntries));
  for (const std::string& path : {database, std::filesystem::relative(database).string()}) {
    SCOPED_TRACE(path);
    Outcome outcome = FromPath(path);
    EXPECT_EQ(outcome.rv, NS_ERROR_FAILURE);
    EXPECT_NE(outcome.written.find(path), std::string::npos) << outcome.written;
    EXPECT_EQ(outcome.written.back(), '\n');
  }
  EXPECT_EQ(CacheSize(), 0u);
}

#ifndef _WIN32
TEST_F(PathManagerTest, AFileBesideThatLinksOutOfTheFolderIsNotRead) {
  // The per-part file beside the database is a link to one outside its folder.
  const std::string outside = TestSupport::WriteFile(
      TestSupport::ScratchDir() + UniqueStem("outside") + "_FlashProperties.xml", kFlashFile);
  std::filesystem::remove(folder + "MYPART_FlashProperties.xml");
  std::filesystem::create_symlink(outside, folder + "MYPART_FlashProperties.xml");
  Outcome built = FromPath(database, {{"partnum", "P1-0042"}});
  ASSERT_TRUE(built.set) << built.written;
  EXPECT_FALSE(Has(SetOf(built.set), "FlashBeside"));
}
#endif

TEST_F(PathManagerTest, AnInvalidManagerRefusesIt) {
  Impl().AboutToDestruct();
  Outcome outcome = FromPath(database);
  EXPECT_EQ(outcome.rv, HY_ERROR_COMPONENT_INVALID);
  EXPECT_EQ(CacheSize(), 0u);
}

}  // namespace
}  // namespace SetTests
