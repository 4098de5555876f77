#include "shell/VarelleManager.h"

#include "base/BuildError.h"
#include "propertyset/Varelle.h"
#include "shell/FamilyNames.h"
#include "base/Frames.h"
#include "base/HostString.h"
#include "base/InsideDirectory.h"
#include "base/Report.h"
#include "shell/Layout.h"

#include "os/OpenFile.h"


#include <mutex>

namespace Orvane {

VarelleManager::VarelleManager() : databaseFileName(DefaultDatabaseFileName) {}

std::string VarelleManager::DatabasePath(const std::string& fileName) {
  return Layout::DatabaseDirectory() + fileName;
}

DatabaseSource VarelleManager::InstalledDatabase(const std::string& fileName) {
  const std::string path = DatabasePath(fileName);
  return DatabaseSource{path, Layout::CurrentInstallation(), fileName == DefaultDatabaseFileName, path};
}

namespace {

// The message for an error thrown while a set is built or updated: the thrown text itself,
// or a description of any other exception.
std::string CurrentErrorText(const std::string& databasePath) {
  try {
    throw;
  } catch (const BuildError& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    // Not the file's fault: said as what it is.
    return "Varelle: memory ran out while building the property set from " + databasePath;
  } catch (const std::exception& error) {
    return "Varelle: error building the property set from " + databasePath + ": " + error.what();
  } catch (...) {
    return "Varelle: unknown error building the property set from " + databasePath;
  }
}

// The error text for a database that shownPath names; when the text does not name it (the
// file was read through its resolved path), the path as given follows.
std::string NamingPath(const std::string& text, const std::string& shownPath) {
  if (text.find(shownPath) != std::string::npos) return text;
  return text + " (the database " + shownPath + ")";
}

// Builds a set; an error thrown while building is reported and gives null.
RefPtr<Varelle> BuildSet(const std::string& name, const std::string& target,
                         const hyOptionsMap& options, bool includeGeneric,
                         const std::string& databasePath, bool withFlashProgrammer,
                         const Installation& installation, const std::string& shownPath) {
  try {
    return MakeRef<Varelle>(name, target, options, includeGeneric, databasePath,
                            withFlashProgrammer, installation);
  } catch (...) {
    ReportToUser(NamingPath(CurrentErrorText(databasePath), shownPath));
  }
  return nullptr;
}

RefPtr<Varelle> BuildSet(const std::string& name, const std::string& target,
                         const hyOptionsMap& options, bool includeGeneric,
                         const std::string& databasePath, bool withFlashProgrammer) {
  return BuildSet(name, target, options, includeGeneric, databasePath, withFlashProgrammer,
                  Layout::CurrentInstallation(), databasePath);
}

}  // namespace

nsresult VarelleManager::CreateGenericPropertySet(hyIVarelle** result) {
  return ReaderFrame([&] {
    const std::string path = DatabasePath(databaseFileName);
    if (!Os::ExistsAndIsNoFolder(path)) {
      ReportToUser(MissingOptionsMessage);
      return NS_ERROR_FAILURE;
    }
    RefPtr<Varelle> set = BuildSet("", "generic", hyOptionsMap{{"realtimeEnabled", "true"}},
                                   false, path, false);
    if (!set) return NS_ERROR_FAILURE;
    *result = set.Forget();
    return NS_OK;
  });
}

nsresult VarelleManager::CreatePropertySet(const char* isa, hyIVarelle** result) {
  return ReaderFrame([&] {
    const std::string path = DatabasePath(databaseFileName);
    if (!Os::ExistsAndIsNoFolder(path)) {
      ReportToUser(MissingOptionsMessage);
      return NS_ERROR_FAILURE;
    }
    RefPtr<Varelle> set = BuildSet("", NormaliseIsaName(isa), hyOptionsMap(), false, path, false);
    if (!set) return NS_ERROR_FAILURE;
    *result = set.Forget();
    return NS_OK;
  });
}

nsresult VarelleManager::GetPropertySet(const char* name, const char* isa, hyIVarelle** result) {
  return WriterFrame(*this, [&] {
    return FindOrCreatePropertySet(name, isa, hyOptionsMap(), InstalledDatabase(databaseFileName), result);
  });
}

nsresult VarelleManager::GetPropertySetWithOptions(const char* name, const char* isa,
                                                   PRUint32 /*ignored*/, PRUint32 count,
                                                   const char** optionNames,
                                                   const char** optionValues,
                                                   hyIVarelle** result) {
  return WriterFrame(*this, [&] {
    hyOptionsMap options(count);
    for (PRUint32 i = 0; i < count; ++i) {
      if (optionNames[i] != nullptr && optionValues[i] != nullptr) {
        options[optionNames[i]] = optionValues[i];
      }
    }
    return FindOrCreatePropertySet(name, isa, options, InstalledDatabase(databaseFileName), result);
  });
}

nsresult VarelleManager::GetPropertySetFromDatabase(const char* name, const char* isa,
                                                    const char* databaseFile,
                                                    const hyOptionsMap& options,
                                                    hyIVarelle** result) {
  return WriterFrame(*this, [&] {
    // A host listener reached through the set's events may release the manager meanwhile;
    // it lives until the file name below is reset.
    RefPtr<VarelleManager> self(this);
    // The file of this call; after it, also when it fails, the manager reads the default
    // file again.
    const std::string fileName = *databaseFile != '\0' ? std::string(databaseFile) : databaseFileName;
    struct RestoreDefaultName {
      std::string& fileName;
      ~RestoreDefaultName() { fileName = DefaultDatabaseFileName; }
    } restore{databaseFileName};
    std::string key = name;
    if (fileName != DefaultDatabaseFileName) key += "/" + fileName;
    return FindOrCreatePropertySet(key, isa, options, InstalledDatabase(fileName), result);
  });
}

nsresult VarelleManager::FindOrCreatePropertySet(const std::string& name, const char* isa,
                                                 const hyOptionsMap& options,
                                                 const DatabaseSource& database, hyIVarelle** result) {
  const std::string& path = database.path;
  auto cached = propertySetCache.find(name);
  if (cached != propertySetCache.end()) {
    void* raw = nullptr;
    if (NS_SUCCEEDED(cached->second->QueryReferent(hyIVarelle::GetIID(), &raw))) {
      auto set = RefPtr<hyIVarelle>::Adopt(static_cast<hyIVarelle*>(raw));
      try {
        static_cast<Varelle*>(set.get())->UpdateOptions(options);
      } catch (...) {
        ReportToUser(NamingPath(CurrentErrorText(path), database.shownPath));
        *result = nullptr;
        return NS_ERROR_FAILURE;
      }
      *result = set.Forget();
      return NS_OK;
    }
    // The host released the set without removing it: the entry is dead, build anew.
    propertySetCache.erase(cached);
  }

  if (!Os::ExistsAndIsNoFolder(path)) {
    *result = nullptr;
    return NS_OK;
  }
  RefPtr<Varelle> set = BuildSet(name, NormaliseIsaName(isa), options, true, path,
                                 database.withFlashProgrammer, database.installation,
                                 database.shownPath);
  if (!set) return NS_ERROR_FAILURE;
  RefPtr<nsIWeakReference> weak;
  if (NS_FAILED(set->GetWeakReference(weak.Receive()))) return NS_ERROR_FAILURE;
  propertySetCache[name] = weak;
  *result = set.Forget();
  return NS_OK;
}

nsresult VarelleManager::RemovePropertySet(const char* name) {
  return WriterFrame(*this, [&] {
    propertySetCache.erase(name);
    return NS_OK;
  });
}

nsresult VarelleManager::GetDatabaseFileName(char** fileName) { return ReadField(fileName, databaseFileName); }

nsresult VarelleManager::SetDatabaseFileName(const char* fileName) {
  return WriterFrame(*this, [&] {
    databaseFileName = fileName;
    return NS_OK;
  });
}

std::optional<DatabaseSource> DatabaseAtPath(const std::string& given) {
  // The file as the system resolves it (links followed, "." and ".." folded): the cache key
  // and, its folder, the database directory the set reads beside it.
  const Os::ResolvedPath resolved = given.empty() ? Os::ResolvedPath() : Os::ResolvePath(given);
  if (resolved.path.empty() || !resolved.regularFile) {
    return std::nullopt;
  }
  const std::string directory = DirectoryOf(resolved.path);
  const std::string fileName = resolved.path.substr(directory.size());
  return DatabaseSource{resolved.path, Installation{directory, Layout::SchemasDirectory()},
                        fileName == DefaultDatabaseFileName, given};
}

nsresult VarelleManager::GetPropertySetFromPath(const char* name, const char* isa,
                                                const char* path, const hyOptionsMap& options,
                                                hyIVarelle** result) {
  return WriterFrame(*this, [&] {
    // A host listener reached through the set's events may release the manager meanwhile.
    RefPtr<VarelleManager> self(this);
    const std::string given = path;
    const std::optional<DatabaseSource> database = DatabaseAtPath(given);
    if (!database) {
      ReportToUser("Varelle: no readable database file at " + given);
      return NS_ERROR_FAILURE;
    }
    const nsresult rv = FindOrCreatePropertySet(std::string(name) + "/" + database->path, isa,
                                                options, *database, result);
    // The database was there a moment ago: a set not built from it is a failure here.
    if (NS_SUCCEEDED(rv) && *result == nullptr) {
      ReportToUser("Varelle: no readable database file at " + given);
      return NS_ERROR_FAILURE;
    }
    return rv;
  });
}

// ---- The singleton ----

namespace {

// Created on first use; the weak reference is released at unload.
struct Singleton {
  std::mutex lock;
  RefPtr<nsIWeakReference> weak;
};

Singleton& TheSingleton() {
  static Singleton singleton;
  return singleton;
}

}  // namespace

RefPtr<hyIVarelleManager> ObtainManager() {
  Singleton& s = TheSingleton();
  std::unique_lock<std::mutex> lock(s.lock);
  RefPtr<hyIVarelleManager> result;
  RefPtr<nsIWeakReference> w;
  for (;;) {
    w = s.weak;
    if (!w) break;
    // Ask the weak reference outside the lock, so that a manager being destroyed on another
    // thread does not block us; then make sure the reference we asked is still the current one.
    lock.unlock();
    result.Reset();
    void* raw = nullptr;
    if (NS_SUCCEEDED(w->QueryReferent(hyIVarelleManager::GetIID(), &raw))) {
      result = RefPtr<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
    }
    lock.lock();
    if (s.weak.get() == w.get()) break;
  }
  if (!result) {
    auto* manager = new VarelleManager();
    result = RefPtr<hyIVarelleManager>::Adopt(manager);
    RefPtr<nsISupportsWeakReference> source = QueryTo<nsISupportsWeakReference>(manager);
    if (source) {
      RefPtr<nsIWeakReference> fresh;
      if (NS_SUCCEEDED(source->GetWeakReference(fresh.Receive()))) s.weak = fresh;
    }
  }
  return result;
}

}  // namespace Orvane
