/*
 * Gives the fuzz targets a private installation and the calls that drive a property set in it.
 * EnterTemporaryInstallation must come first: it runs once to build the directory and replace the
 * process image, and once more in the new image to adopt that directory. The root it stores is
 * shared with the cleanup, which runs at exit or just before Fail aborts. After that a target
 * writes its input, builds a set with TryBuild and passes it to the change and save helpers. Those
 * ignore refused values; a refused reload of the set's own text ends the process.
 */
#include "FuzzSupport.h"

#include "hyIBooleanProperty.h"
#include "hyIChoiceListProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringListProperty.h"
#include "hyIStringProperty.h"
#include "model/Model.h"
#include "os/Os.h"
#include "shell/Layout.h"
#include "xpcom/Memory.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using Orvane::QueryTo;
using Orvane::RefPtr;
using Orvane::Varelle;

namespace FuzzSupport {
namespace {

// "<pid>:<root>" of the process that made the installation. A process started by the fuzzer
// (fork and merge modes) has another pid and makes one of its own.
const char* const kInstallationVariable = "VARELLE_FUZZ_INSTALLATION";
// The platform libraries the library and the loader find in the bin directory.
const char* const kPlatformModules[] = {"qm_logger", "qm_xpcom", "Kernova"};

std::string& InstallationRoot() {
  static std::string root;
  return root;
}

// Does nothing while the root is still empty. The platform modules in the bin directory are
// symbolic links, and remove_all deletes links without following them, so the real libraries stay.
void RemoveInstallation() {
  std::error_code ignored;
  if (!InstallationRoot().empty()) fs::remove_all(InstallationRoot(), ignored);
}

// Ends the process as a crash, which the fuzzer reports with the input; the installation goes
// first, since an abort runs no exit handlers.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fuzz support: %s\n", message.c_str());
  RemoveInstallation();
  std::abort();
}

// Creates missing parents too, so the first copy also makes the host directory. The copy is
// skipped after a failed creation, which keeps the first error for the message.
void CopyDirectory(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (!error) fs::copy(from, to, fs::copy_options::recursive, error);
  if (error) Fail("cannot copy " + from + " to " + to + ": " + error.message());
}

// A host string block, freed when it goes.
struct HostText {
  // Filled through its address by a call that hands out a block. Use a new holder for each call: a
  // second fill would lose the first block.
  char* text = nullptr;
  ~HostText() { QM_HY_NS_Free(text); }
  std::string str() const { return text != nullptr ? std::string(text) : std::string(); }
};

// The value to try on a string property: a list entry when it has some, else a fixed text.
template <class List>
std::string ListEntryOr(List* list, const std::string& fallback) {
  // Takes the last entry: for Off, On, Log File the count is 3 and index 2 gives Log File. A
  // failed call or an empty list gives the fallback.
  PRInt32 count = 0;
  if (list == nullptr || NS_FAILED(list->GetValueCount(&count)) || count <= 0) return fallback;
  HostText entry;
  if (NS_FAILED(list->GetValueAt(count - 1, &entry.text)) || entry.text == nullptr) {
    return fallback;
  }
  return entry.str();
}

}  // namespace

void EnterTemporaryInstallation(char** argv) {
  const std::string pidPrefix = std::to_string(getpid()) + ":";
  const char* entered = std::getenv(kInstallationVariable);
  // execv keeps the pid, so the second start matches. With pid 4321 the prefix is "4321:", and the
  // root begins 5 characters in; the colon keeps pid 432 from matching 4321.
  if (entered != nullptr && std::strncmp(entered, pidPrefix.c_str(), pidPrefix.size()) == 0) {
    // The second start: the library must now see the temporary installation.
    InstallationRoot() = entered + pidPrefix.size();
    std::atexit(RemoveInstallation);
    // Both sides must end in a slash to compare equal. A mismatch must stop here, or inputs would
    // be written into some other installation.
    if (Orvane::Layout::InstallationRoot() != InstallationRoot()) {
      Fail("the library sees the installation " + Orvane::Layout::InstallationRoot() +
           " instead of " + InstallationRoot());
    }
    return;
  }

  // The staged installation this program was built against, as the library sees it now.
  const std::string staged = Orvane::Layout::HostDirectory();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/varelle-fuzz-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Fail("cannot create " + pattern);
  // Normalizing turns the double slash that a TMPDIR of "/tmp/" produces into one, as the root is
  // later compared as text.
  const std::string root = fs::absolute(buffer.data()).lexically_normal().string() + "/";
  // Stored before anything is copied, so that a Fail from here on removes the partly filled
  // directory.
  InstallationRoot() = root;

  const std::string host = root + "Halcyra/";
  CopyDirectory(staged + "propertyDB", host + "propertyDB");
  CopyDirectory(staged + "schemas", host + "schemas");
  std::error_code error;
  fs::create_directories(host + "bin", error);
  if (error) Fail("cannot create " + host + "bin");
  for (const char* module : kPlatformModules) {
    const std::string file = Os::ModuleFileName(module);
    const std::string loaded = Os::LoadedModulePath(file);
    if (loaded.empty()) Fail(file + " is not loaded");
    // The link target must be absolute: a relative one would be resolved from the new bin
    // directory.
    fs::create_symlink(fs::canonical(loaded), host + "bin/" + file, error);
    if (error) Fail("cannot link " + file + ": " + error.message());
  }

  const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
  std::string searchPath = host + "bin";
  // The previous path stays behind the new directory. An empty one is not appended, since the
  // loader reads an empty entry as the current directory.
  if (libraryPath != nullptr && *libraryPath != '\0') searchPath += std::string(":") + libraryPath;
  if (setenv("LD_LIBRARY_PATH", searchPath.c_str(), 1) != 0 ||
      setenv(kInstallationVariable, (pidPrefix + root).c_str(), 1) != 0) {
    Fail("cannot set the environment");
  }
  // execv discards unflushed stdio buffers and returns only on failure. Exit handlers do not
  // survive it either, so the removal is registered in the second start.
  std::fflush(nullptr);
  execv("/proc/self/exe", argv);
  Fail(std::string("cannot execute the program again: ") + std::strerror(errno));
}

std::string DatabaseDirectory() { return Orvane::Layout::DatabaseDirectory(); }

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a late error such as a full disk shows in the stream state only
  // after this.
  out.close();
  if (!out) Fail("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

RefPtr<Varelle> TryBuild(const std::string& databasePath, const std::string& target,
                         const hyOptionsMap& options, bool includeGeneric,
                         bool withFlashProgrammer) {
  try {
    return RefPtr<Varelle>::Adopt(
        new Varelle("fuzz", target, options, includeGeneric, databasePath, withFlashProgrammer,
                    Orvane::Layout::CurrentInstallation()));
  } catch (...) {
    return nullptr;
  }
}

void ChangeSomeValues(Varelle& set, std::size_t count) {
  // Taken first: a change may add or reset properties through the rules.
  std::vector<std::string> ids;
  for (const RefPtr<Orvane::Property>& property : set.Tree().ValueProperties()) {
    if (ids.size() == count) break;
    if (property) ids.emplace_back(property->Id());
  }
  for (const std::string& id : ids) {
    hyIProperty* raw = nullptr;
    // Looked up again by id, so a property that an earlier change removed is skipped.
    if (NS_FAILED(set.GetProperty(id.c_str(), &raw)) || raw == nullptr) continue;
    RefPtr<hyIProperty> property = RefPtr<hyIProperty>::Adopt(raw);

    if (RefPtr<hyIBooleanProperty> flag = QueryTo<hyIBooleanProperty>(property.get())) {
      PRInt32 value = 0;
      flag->GetValue(&value);
      flag->SetValue(value != 0 ? 0 : 1);
      flag->SetValue(7);  // any nonzero number is a boolean's "true"
    } else if (RefPtr<hyINumericProperty> number = QueryTo<hyINumericProperty>(property.get())) {
      PRBool bounded = PR_FALSE;
      PRInt32 lower = 0, upper = 0, value = 0;
      number->GetHasBounds(&bounded);
      number->GetLower(&lower);
      number->GetUpper(&upper);
      // Read before the attempts so it can be put back. For bounds 1 to 10 and value 5 the calls
      // try INT_MAX, INT_MIN, 10, 11, 1, then 5. The INT_MAX test keeps upper + 1 from
      // overflowing.
      number->GetValue(&value);
      number->SetValue(INT_MAX);
      number->SetValue(INT_MIN);
      if (bounded) {
        number->SetValue(upper);
        if (upper < INT_MAX) number->SetValue(upper + 1);  // refused
        number->SetValue(lower);
      }
      number->SetValue(value);
    } else if (RefPtr<hyIStringProperty> text = QueryTo<hyIStringProperty>(property.get())) {
      std::string value = "fuzz <&> \"value\"";
      if (RefPtr<hyIChoiceListProperty> choices = QueryTo<hyIChoiceListProperty>(property.get())) {
        value = ListEntryOr(choices.get(), value);
      } else if (RefPtr<hyIStringListProperty> list =
                     QueryTo<hyIStringListProperty>(property.get())) {
        value = ListEntryOr(list.get(), value);
      }
      text->SetValue(value.c_str());
      text->SetValue("tab\tbell\a");  // a control character XML cannot carry
      text->SetValue(value.c_str());
    }
    PRBool disabled = PR_FALSE;
    // Flips the state and puts it back, for every kind of property, including those no branch
    // above handles. If the state cannot be read, it is left alone.
    if (NS_SUCCEEDED(property->GetDisabled(&disabled))) {
      property->SetDisabled(disabled ? PR_FALSE : PR_TRUE);
      property->SetDisabled(disabled);
    }
  }
}

std::string SaveAndReload(Varelle& set) {
  HostText saved;
  // A failed save is not fatal: the empty result tells the caller there is no text to load back.
  if (NS_FAILED(set.SaveValues(&saved.text)) || saved.text == nullptr) return std::string();
  if (NS_FAILED(set.LoadValues(saved.text))) {
    Fail("the set refused its own saved text:\n" + saved.str());
  }
  return saved.str();
}

void SaveSomeSubtrees(Varelle& set, std::size_t count) {
  hyIProperties* raw = nullptr;
  if (NS_FAILED(set.GetNodes(&raw)) || raw == nullptr) return;
  RefPtr<hyIProperties> nodes = RefPtr<hyIProperties>::Adopt(raw);
  PRInt32 total = 0;
  nodes->GetCount(&total);
  // Skipped nodes count toward the limit too. A failed GetCount leaves total at 0, and the loop
  // does not run.
  for (PRInt32 i = 0; i < total && static_cast<std::size_t>(i) < count; ++i) {
    hyIProperty* item = nullptr;
    if (NS_FAILED(nodes->GetItem(i, &item)) || item == nullptr) continue;
    RefPtr<hyIProperty> node = RefPtr<hyIProperty>::Adopt(item);
    HostText id;
    if (NS_FAILED(node->GetId(&id.text)) || id.text == nullptr) continue;
    HostText saved;
    set.SavePropertyValues(id.text, &saved.text);
  }
}

}  // namespace FuzzSupport
