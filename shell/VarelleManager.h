// The manager singleton: creates property sets and keeps the named ones in its cache.
#pragma once

#include "base/Implements.h"
#include "base/RefPtr.h"
#include "base/Installation.h"
#include "hyIVarelleManager.h"
#include "hyIVarelleManager2.h"

#include <map>
#include <optional>
#include <string>

namespace Orvane {

// The database a set is built from: the file, the directories it reads beside it, whether it
// builds the flash-programmer properties, and the path its errors name.
struct DatabaseSource {
  std::string path;
  Installation installation;
  bool withFlashProgrammer;
  std::string shownPath;
};

// The database file at given (absolute, or relative to the working directory) as
// GetPropertySetFromPath reads it: resolved, its folder the database directory, the schemas
// the installation's; nothing when it names no readable regular file.
std::optional<DatabaseSource> DatabaseAtPath(const std::string& given);

class VarelleManager final : public Implements<VarelleManager, hyIVarelleManager, hyIVarelleManager2> {
public:
  VarelleManager();

  NS_IMETHOD CreateGenericPropertySet(hyIVarelle** result) override;
  NS_IMETHOD CreatePropertySet(const char* isa, hyIVarelle** result) override;
  NS_IMETHOD GetPropertySet(const char* name, const char* isa, hyIVarelle** result) override;
  NS_IMETHOD GetPropertySetWithOptions(const char* name, const char* isa, PRUint32 ignored,
                                     PRUint32 count, const char** optionNames,
                                     const char** optionValues, hyIVarelle** result) override;
  NS_IMETHOD GetPropertySetFromDatabase(const char* name, const char* isa, const char* databaseFile,
                                      const hyOptionsMap& options, hyIVarelle** result) override;
  NS_IMETHOD RemovePropertySet(const char* name) override;
  NS_IMETHOD GetDatabaseFileName(char** fileName) override;
  NS_IMETHOD SetDatabaseFileName(const char* fileName) override;

  NS_IMETHOD GetPropertySetFromPath(const char* name, const char* isa, const char* path,
                                    const hyOptionsMap& options, hyIVarelle** result) override;

private:
  ~VarelleManager() override = default;

  // Number of cache entries, live or dead. Read by the tests alone, through
  // VarelleManagerProbe, which only they define.
  std::size_t CacheSize() const { return propertySetCache.size(); }
  friend struct VarelleManagerProbe;

  // The installation's database file of that name.
  static DatabaseSource InstalledDatabase(const std::string& fileName);
  // The cached set of that name, or a new one built from the database.
  nsresult FindOrCreatePropertySet(const std::string& name, const char* isa,
                                   const hyOptionsMap& options, const DatabaseSource& database,
                                   hyIVarelle** result);
  // The path of a database file of the installation.
  static std::string DatabasePath(const std::string& fileName);

  // Sets built under a name. The cache never owns a set: each entry is a weak reference, and
  // an entry whose set has died counts as absent.
  std::map<std::string, RefPtr<nsIWeakReference>> propertySetCache;
  std::string databaseFileName;
};

// The singleton, or a new manager when none lives; one reference for the caller.
RefPtr<hyIVarelleManager> ObtainManager();

}  // namespace Orvane
