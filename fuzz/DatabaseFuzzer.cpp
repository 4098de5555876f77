// The input is a whole properties database. It becomes the temporary installation's
// PropertiesDB.xml; sets are built from it as the manager builds them (one with a per-part
// flash-programmer file merged in), and the ones the library accepts are driven as a host drives
// them: values changed, saved, loaded back, subtrees saved, defaults restored.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Request {
  const char* target;
  hyOptionsMap options;
  bool includeGeneric;
  bool withFlashProgrammer;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  FuzzSupport::EnterTemporaryInstallation(*argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FuzzSupport::kMaxInputSize) return -1;
  const std::string path = FuzzSupport::DatabaseDirectory() + "PropertiesDB.xml";
  FuzzSupport::WriteFile(path, data, size);

  // Every property; and one family with the generic ones, option rules and the
  // flash-programmer file of the installation's translator merged in.
  static const Request requests[] = {
      {"ALL", {}, false, false},
      {"ARVENQ",
       {{"interface", "VLX77"}, {"clockHz", "48000000"}, {"partnum", "ARVQ2101F512"}},
       true,
       true},
  };
  for (const Request& request : requests) {
    Orvane::RefPtr<Orvane::Varelle> set =
        FuzzSupport::TryBuild(path, request.target, request.options, request.includeGeneric,
                              request.withFlashProgrammer);
    if (!set) continue;
    FuzzSupport::ChangeSomeValues(*set, 8);
    const std::string saved = FuzzSupport::SaveAndReload(*set);
    FuzzSupport::SaveSomeSubtrees(*set, 4);
    set->RestoreDefaults();
    if (!saved.empty()) set->LoadDefaultValues(saved.c_str());
  }
  return 0;
}
