// The commands: loads the library from the host's own directory, asks it for the manager and
// runs info, show or set through the component interfaces; families lists the mapping.
#include "Host.h"

#include "Arguments.h"
#include "Console.h"
#include "DatabaseFamilies.h"
#include "Events.h"
#include "Families.h"
#include "DatabaseFile.h"
#include "HtmlSheet.h"
#include "Kernova/LeakDetection.h"
#include "SafeFile.h"
#include "TreePrinter.h"
#include "TreeReader.h"
#include "Values.h"
#include "VarelleClient.h"
#include "VarelleContract.h"
#include "HostSheetCss.h"
#include "hyIVarelleManager.h"
#include "hyIVarelleManager2.h"
#include "os/Os.h"
#include "qm_logger/Logger.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace VarelleHost {
namespace {

using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleClient::Ref;

// The trailing separator is kept, so a file name can be appended directly: with '/' as separator,
// "/opt/bin/varelle" gives "/opt/bin/". A path without a separator gives an empty string.
std::string Directory(const std::string& path) {
  std::string::size_type slash = path.rfind(Os::PathSeparator());
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The library next to the host's executable, loaded while the object lives.
struct Library {
  std::string path;
  void* handle = nullptr;
  VarelleCreateInstanceFn create = nullptr;

  // error is written only on failure. When just the export is missing, handle stays set and the
  // destructor unloads the library.
  bool Load(std::string& error) {
    path = Directory(Os::ExecutablePath()) + Os::ModuleFileName("Varelle");
    handle = Os::LoadLibrary(path);
    if (handle == nullptr) {
      error = "cannot load " + path + ": " + Os::LastLoadError();
      return false;
    }
    create = reinterpret_cast<VarelleCreateInstanceFn>(Os::FindSymbol(handle, VARELLE_EXPORT_NAME));
    if (create == nullptr) {
      error = std::string("no export ") + VARELLE_EXPORT_NAME + " in " + path;
      return false;
    }
    return true;
  }
  // Whatever the library handed out has to be released before this runs, since its code goes away
  // here. Callers therefore declare the Library before their Refs: locals die in reverse order, on
  // early returns too.
  ~Library() {
    if (handle != nullptr) Os::FreeLibrary(handle);
  }
};

bool GetManager(Library& library, Ref<hyIVarelleManager>& manager, std::string& error) {
  if (!library.Load(error)) return false;
  void* raw = nullptr;
  nsresult rv = library.create(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw);
  // The pointer goes into the Ref before rv is tested, so success and failure leave through the
  // same owner. A success code with a null pointer still counts as a refusal.
  manager = Ref<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
  if (NS_FAILED(rv) || !manager) {
    error = "the library refused the manager (" + Describe(rv) + ")";
    return false;
  }
  return true;
}

nsresult Build(hyIVarelleManager* manager, const Request& r, const DatabaseFile* databaseFile,
               Ref<hyIVarelle>& set) {
  if (r.generic) return manager->CreateGenericPropertySet(set.Receive());
  if (r.uncached) return manager->CreatePropertySet(r.isa.c_str(), set.Receive());
  if (databaseFile != nullptr) {
    // A database file anywhere, read from its own folder: the manager's second interface.
    Ref<hyIVarelleManager2> second = QueryTo<hyIVarelleManager2>(manager);
    if (!second) return NS_ERROR_NO_INTERFACE;
    hyOptionsMap options;
    for (const auto& o : r.options) options[o.first] = o.second;  // the last one given wins
    return second->GetPropertySetFromPath(r.name.c_str(), r.isa.c_str(), databaseFile->path.c_str(),
                                          options, set.Receive());
  }
  std::vector<const char*> names, values;
  for (const auto& o : r.options) {
    names.push_back(o.first.c_str());
    values.push_back(o.second.c_str());
  }
  return manager->GetPropertySetWithOptions(r.name.c_str(), r.isa.c_str(), 0,
                                            static_cast<PRUint32>(names.size()), names.data(),
                                            values.data(), set.Receive());
}

// The time the build may take before the host says how long it took: one second, or what
// VARELLE_SLOW_BUILD_SECONDS gives (for tests).
double SlowBuildSeconds() {
  const char* text = std::getenv("VARELLE_SLOW_BUILD_SECONDS");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // Trailing text is refused, so "0.5x" falls back to 1. The negated comparison also refuses NaN,
  // which a plain seconds < 0 would let through.
  if (*end != '\0' || !(seconds >= 0)) {
    Warning(std::string("VARELLE_SLOW_BUILD_SECONDS=") + text + " is not a number of seconds; 1 is taken");
    return 1.0;
  }
  return seconds;
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Warns when the family the set was built for is one that no property of the database names:
// such a set holds only the generic properties, which is seldom what --isa meant.
void WarnAboutUnknownFamily(const Request& r, const std::string& target, const std::string& path,
                            const std::string& databaseFile) {
  const std::string family = Upper(target);
  if (r.generic || family == "ALL") return;
  std::set<std::string> families;
  std::string error;
  if (!ReadDatabaseFamilies(path, families, error)) {
    Warning("cannot read the families " + databaseFile + " names: " + error);
    return;
  }
  if (families.count(family) != 0) return;
  constexpr std::size_t kListed = 12;
  std::string named;
  std::size_t listed = 0;
  for (const std::string& f : families) {
    if (listed++ == kListed) break;
    named += (named.empty() ? "" : ", ") + f;
  }
  if (families.size() > kListed) named += " and " + std::to_string(families.size() - kListed) + " more";
  Warning("--isa " + r.isa + " maps to the family " + target + ", which no property of " + databaseFile +
          " names (it names " + (named.empty() ? std::string("none") : named) +
          "); see varelle families");
}

// get: the value alone, as the tree shows it but without quotes.
int PrintValue(hyIVarelle* set, const Request& r) {
  const std::string& id = r.ids.front();
  if (!LoadSavedValues(set, r.values, false, true) || !LoadSavedValues(set, r.load, false)) return 1;
  Ref<hyIProperty> property;
  set->GetProperty(id.c_str(), property.Receive());
  if (!property) return Failure(UnknownId(set, id));
  const PropertyView view = ReadProperty(property.get());
  if (!view.hasValue) return Failure("the property '" + id + "' is a " + view.type + ", which holds no value");
  Print("%s\n", view.value.c_str());
  return 0;
}

// list: the ids in tree order, a container listed again only once.
int PrintIds(hyIVarelle* set, const Request& r) {
  if (!LoadSavedValues(set, r.values, false, true) || !LoadSavedValues(set, r.load, false)) return 1;
  for (const TreeEntry& e : ReadSet(set, r.all)) {
    if (!e.shownAbove) Print("%s\n", e.view.id.c_str());
  }
  return 0;
}

// How the set was asked for, as the command line said it.
std::string RequestText(const Request& r) {
  std::string text = r.generic ? "--generic" : "--isa " + r.isa;
  if (r.uncached) text += " --uncached";
  if (r.dbGiven) text += " --db " + r.db;
  if (!r.generic && !r.uncached) text += " --name " + r.name;
  for (const std::string* file : {&r.loadDefaults, &r.values, &r.load}) {
    if (file->empty()) continue;
    text += file == &r.loadDefaults ? " --load-defaults " : file == &r.values ? " --values " : " --load ";
    text += *file;
  }
  if (r.restoreDefaults) text += " --restore-defaults";
  return text;
}

// show --html: the static sheet, written by the safe save or to standard output ("-").
int WriteHtmlSheet(const Request& r, const SheetHeading& heading, const Tree& tree, const ValueMap& defaults) {
  const std::string page = HtmlSheet(heading, tree, defaults, std::string(HostSheetCss, HostSheetCssSize));
  if (r.html == "-") {
    Print("%s", page.c_str());
    return 0;
  }
  if (std::string error; !VarelleTools::ReplaceFileSafely(r.html, page, r.force, error)) {
    return Failure("cannot write " + r.html + ": " + error);
  }
  Print("wrote the sheet to %s\n", r.html.c_str());
  return 0;
}

// show and set: changes the set as asked while printing its events, prints it and saves it.
// A refused value leaves the tree unprinted: standard output holds a listing only of what
// was asked for.
int ChangeAndPrint(hyIVarelle* set, const Request& r, const std::string& setName, const std::string& target,
                   const std::string& databasePath) {
  // The subtree to save must be there before anything runs: an unknown id changes nothing.
  if (!r.saveSubtreeFile.empty()) {
    Ref<hyIProperty> subtree;
    set->GetProperty(r.saveSubtreeId.c_str(), subtree.Receive());
    if (!subtree) return Failure(UnknownId(set, r.saveSubtreeId));
  }
  const ValueMap defaults = ValuesOf(ReadSet(set, true));
  int status = 0;
  EventLog log;
  log.json = r.json;
  {
    Subscriptions subscriptions(set, log);
    if (!LoadSavedValues(set, r.loadDefaults, true) || !LoadSavedValues(set, r.values, false, true) ||
        !LoadSavedValues(set, r.load, false)) {
      return 1;
    }
    for (const auto& a : r.assignments) {
      if (!Assign(set, a.first, a.second, r.strict)) status = 1;
    }
    if (r.restoreDefaults) {
      nsresult dr = set->RestoreDefaults();
      if (NS_FAILED(dr)) status = Failure("RestoreDefaults failed (" + Describe(dr) + ")");
    }
  }
  const bool html = !r.html.empty();
  if (status == 0 && html) {
    // The sheet shows the hidden properties too, marked.
    const SheetHeading heading{setName, target, RequestText(r), r.options, databasePath, VersionLine()};
    status = WriteHtmlSheet(r, heading, ReadSet(set, true), defaults);
  } else if (status == 0) {
    const Tree tree = ReadSet(set, r.all);
    PrintSet({setName, target, log.lines, tree, defaults}, r.json);
  }
  // Standard output holds the page alone when it goes there.
  const bool quiet = r.json || r.html == "-";
  if (r.command == "set") {
    if (int s = SaveValuesTo(set, r.values, false, "", r.force, true)) status = s;
    if (r.values.empty() && r.save.empty() && r.saveSubtreeFile.empty()) {
      std::fprintf(stderr, "varelle: nothing saved: use --values FILE or --save FILE\n");
    }
  }
  if (int s = SaveValuesTo(set, r.save, false, "", r.force, quiet)) status = s;
  if (int s = SaveValuesTo(set, r.saveSubtreeFile, true, r.saveSubtreeId, r.force, quiet)) status = s;
  return status;
}

// Builds the set and runs the command on it. databaseFile is the file --db named, or null.
int RunSet(const Request& r, const DatabaseFile* databaseFile) {
  if (r.trace) {
    Logging::LoggerFactory::SetCaptureSink([](const Logging::TraceLine& line) {
      std::fprintf(stderr, "trace [channel %d, phase %d] %s\n", line.channel, line.phase, line.text.c_str());
    });
  }
  int status = 0;
  {
    Library library;
    Ref<hyIVarelleManager> manager;
    std::string error;
    if (!GetManager(library, manager, error)) return Failure(error);
    HostString managerFile;
    manager->GetDatabaseFileName(managerFile.Out());
    const std::string fileRead = databaseFile == nullptr ? managerFile.str() : databaseFile->name;
    const std::string pathRead =
        databaseFile == nullptr ? InstallationDatabaseDirectory() + fileRead : databaseFile->path;
    Ref<hyIVarelle> set;
    const auto started = std::chrono::steady_clock::now();
    nsresult rv = Build(manager.get(), r, databaseFile, set);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (took.count() > SlowBuildSeconds()) {
      std::fprintf(stderr, "varelle: building the property set from %s took %.2f s\n", fileRead.c_str(),
                   took.count());
    }
    if (NS_FAILED(rv)) return Failure("the library could not build the property set (" + Describe(rv) + ")");
    if (!set) return Failure("no property set: the database file is missing from the database directory");

    HostString setName, target;
    set->GetName(setName.Out());
    set->GetTarget(target.Out());
    WarnAboutUnknownFamily(r, target.str(), pathRead, fileRead);
    if (r.command == "get" || r.command == "list") {
      status = r.command == "get" ? PrintValue(set.get(), r) : PrintIds(set.get(), r);
    } else {
      status = ChangeAndPrint(set.get(), r, setName.str(), target.str(), pathRead);
    }
  }
  const long live = LeakDetection::LiveObjectCount();
  // Standard output holds the listing alone; a leak is always worth a word.
  if (r.verbose || live != 0) std::fprintf(stderr, "live objects after release: %ld\n", live);
  if (r.trace) Logging::LoggerFactory::SetCaptureSink({});
  return status;
}

// The set commands: a --db file is read, wherever it lies, with the files beside it.
int RunShowOrSet(const Request& r) {
  if (!r.dbGiven) return RunSet(r, nullptr);
  DatabaseFile file;
  std::string error;
  if (!LocateDatabase(r.db, file, error)) return Failure(error);
  return RunSet(r, &file);
}

int RunInfo() {
  Library library;
  Ref<hyIVarelleManager> manager;
  std::string error;
  if (!GetManager(library, manager, error)) return Failure(error);
  HostString fileName;
  manager->GetDatabaseFileName(fileName.Out());
  Print("version:             %s\n", VARELLE_VERSION);
  Print("contract identifier: %s\n", VARELLE_CONTRACTID);
  Print("library:             %s\n", library.path.c_str());
  Print("database file name:  %s\n", fileName.str().c_str());
  // Released by hand so that the count below leaves the manager out; the library stays loaded
  // until the function returns.
  manager.Reset();
  Print("live objects:        %ld\n", LeakDetection::LiveObjectCount());
  return 0;
}

int Dispatch(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case Action::Help:
    case Action::Version:
      Print("%s", line.text.c_str());
      return 0;
    case Action::UsageError:
      return UsageError(line.text, line.request.command);
    case Action::Run:
      break;
  }
  const Request& r = line.request;
  if (r.command == "info") return RunInfo();
  if (r.command == "families") return RunFamilies(r.names, r.json);
  return RunShowOrSet(r);
}

}  // namespace

int Main(int argc, char** argv) {
  try {
    // Both routes pass their status through FinishOutput. Exceptions not derived from
    // std::exception are not caught here.
    return FinishOutput(Dispatch(argc, argv));
  } catch (const std::exception& e) {
    return FinishOutput(Failure(std::string("internal error: ") + e.what()));
  }
}

}  // namespace VarelleHost
