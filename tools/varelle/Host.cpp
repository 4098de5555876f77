// The commands: loads the library from the host's own directory, asks it for the manager and
// runs info, show or set through the component interfaces.
#include "Host.h"

#include "Arguments.h"
#include "Console.h"
#include "Events.h"
#include "Kernova/LeakDetection.h"
#include "TreePrinter.h"
#include "TreeReader.h"
#include "Values.h"
#include "VarelleClient.h"
#include "VarelleContract.h"
#include "hyIVarelleManager.h"
#include "os/Os.h"
#include "qm_logger/Logger.h"

#include <cstdio>
#include <string>
#include <vector>

namespace VarelleHost {
namespace {

using VarelleClient::HostString;
using VarelleClient::Ref;

std::string Directory(const std::string& path) {
  std::string::size_type slash = path.rfind(Os::PathSeparator());
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The library next to the host's executable, loaded while the object lives.
struct Library {
  std::string path;
  void* handle = nullptr;
  VarelleCreateInstanceFn create = nullptr;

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
  ~Library() {
    if (handle != nullptr) Os::FreeLibrary(handle);
  }
};

bool GetManager(Library& library, Ref<hyIVarelleManager>& manager, std::string& error) {
  if (!library.Load(error)) return false;
  void* raw = nullptr;
  nsresult rv = library.create(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw);
  manager = Ref<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
  if (NS_FAILED(rv) || !manager) {
    error = "the library refused the manager (" + Hex(rv) + ")";
    return false;
  }
  return true;
}

nsresult Build(hyIVarelleManager* manager, const Request& r, Ref<hyIVarelle>& set) {
  if (r.generic) return manager->CreateGenericPropertySet(set.Receive());
  if (r.uncached) return manager->CreatePropertySet(r.isa.c_str(), set.Receive());
  if (!r.db.empty()) {
    hyOptionsMap options;
    for (const auto& o : r.options) options[o.first] = o.second;  // the last one given wins
    return manager->GetPropertySetFromDatabase(r.name.c_str(), r.isa.c_str(), r.db.c_str(), options,
                                               set.Receive());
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

// Builds the set, changes it as asked while printing its events, prints it and saves it.
int RunSet(const Request& r) {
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
    Ref<hyIVarelle> set;
    nsresult rv = Build(manager.get(), r, set);
    if (NS_FAILED(rv)) return Failure("the library could not build the property set (" + Hex(rv) + ")");
    if (!set) return Failure("no property set: the database file is missing from the database directory");

    const ValueMap defaults = ValuesOf(ReadSet(set.get(), true));

    EventLog log;
    log.json = r.json;
    {
      Subscriptions subscriptions(set.get(), log);
      if (!LoadSavedValues(set.get(), r.loadDefaults, true) || !LoadSavedValues(set.get(), r.load, false)) {
        return 1;
      }
      for (const auto& a : r.assignments) {
        if (!Assign(set.get(), a.first, a.second)) status = 1;
      }
      if (r.restoreDefaults) {
        nsresult dr = set->RestoreDefaults();
        if (NS_FAILED(dr)) status = Failure("RestoreDefaults failed (" + Hex(dr) + ")");
      }
    }

    const Tree tree = ReadSet(set.get(), r.all);
    HostString setName, target;
    set->GetName(setName.Out());
    set->GetTarget(target.Out());
    PrintSet({setName.str(), target.str(), log.lines, tree, defaults}, r.json);

    if (int s = SaveValuesTo(set.get(), r.save, false, "", r.json)) status = s;
    if (int s = SaveValuesTo(set.get(), r.saveSubtreeFile, true, r.saveSubtreeId, r.json)) status = s;
  }
  if (!r.json) Print("live objects after release: %ld\n", LeakDetection::LiveObjectCount());
  if (r.trace) Logging::LoggerFactory::SetCaptureSink({});
  return status;
}

int RunInfo() {
  Library library;
  Ref<hyIVarelleManager> manager;
  std::string error;
  if (!GetManager(library, manager, error)) return Failure(error);
  HostString fileName;
  manager->GetDatabaseFileName(fileName.Out());
  Print("contract identifier: %s\n", VARELLE_CONTRACTID);
  Print("library:             %s\n", library.path.c_str());
  Print("database file name:  %s\n", fileName.str().c_str());
  manager.Reset();
  Print("live objects:        %ld\n", LeakDetection::LiveObjectCount());
  return 0;
}

int Dispatch(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      Print("%s", kUsage);
      return 0;
    }
  }
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "info") {
    if (args.size() > 1) return UsageError("info takes no arguments");
    return RunInfo();
  }
  if (command == "show" || command == "set") {
    Request request;
    std::string error = ParseRequest(args, request);
    if (!error.empty()) return UsageError(error);
    return RunSet(request);
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace

int Main(int argc, char** argv) {
  return FinishOutput(Dispatch(std::vector<std::string>(argv + 1, argv + argc)));
}

}  // namespace VarelleHost
