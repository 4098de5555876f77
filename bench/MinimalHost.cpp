// The least a host does with the library, as one process to time whole: it loads the library
// at run time as a debugger loads its components, asks it for the manager, builds the set of
// one database file (hyIVarelleManager2::GetPropertySetFromPath, target ALL), checks that the
// set holds the property it is told of, releases everything and exits.
//
//   bench_host LIBRARY DATABASE ID
//
// Exit status: 0 when the set was built and holds ID; 1 otherwise, with the reason on standard
// error; 2 on a usage error. bench_goals times it beside bare validating scans of the file.
#include "VarelleHost.h"
#include "hyIVarelleManager2.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

using VarelleClient::QueryTo;
using VarelleClient::Ref;

int Fail(const std::string& message) {
  std::fprintf(stderr, "bench_host: %s\n", message.c_str());
  return 1;
}

std::string Hex(nsresult rv) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(rv));
  return text;
}

// Everything reached through the manager is released before the library goes.
int BuildAndRelease(VarelleCreateInstanceFn create, const char* database, const char* id) {
  void* raw = nullptr;
  const nsresult created = create(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw);
  Ref<hyIVarelleManager> manager =
      Ref<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
  if (NS_FAILED(created) || !manager)
    return Fail("the library refused the manager (" + Hex(created) + ")");
  Ref<hyIVarelleManager2> second = QueryTo<hyIVarelleManager2>(manager);
  if (!second) return Fail("the manager has no hyIVarelleManager2");

  Ref<hyIVarelle> set;
  const nsresult built =
      second->GetPropertySetFromPath("bench", "ALL", database, hyOptionsMap(), set.Receive());
  if (NS_FAILED(built) || !set)
    return Fail(std::string("no property set from ") + database + " (" + Hex(built) + ")");
  Ref<hyIProperty> property;
  if (NS_FAILED(set->GetProperty(id, property.Receive())) || !property) {
    return Fail(std::string("the set of ") + database + " has no property " + id);
  }
  return 0;  // property, set, second and manager go here, in that order
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_host LIBRARY DATABASE ID\n");
    return 2;
  }
  // RTLD_LOCAL: the library's own symbols stay out of the host's way, as in a debugger.
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(std::string("cannot load ") + argv[1] + ": " + dlerror());
  auto create = reinterpret_cast<VarelleCreateInstanceFn>(dlsym(library, VARELLE_EXPORT_NAME));
  const int status = create != nullptr
                         ? BuildAndRelease(create, argv[2], argv[3])
                         : Fail(std::string("no ") + VARELLE_EXPORT_NAME + " in " + argv[1]);
  dlclose(library);
  return status;
}
