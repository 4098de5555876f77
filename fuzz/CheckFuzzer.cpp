// The input is any installation file, given to the database checker (varelle check) as the
// database, as the translator and as a per-part file: the checker reads it through the
// library's own parser set-up and bounds, then builds what the library would build from it.
#include "FuzzSupport.h"

#include "Commands.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  FuzzSupport::EnterTemporaryInstallation(*argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FuzzSupport::kMaxInputSize) return -1;
  const std::string directory = FuzzSupport::DatabaseDirectory();
  // The names tell the checker what the file is.
  const std::string files[] = {directory + "PropertiesDB.xml",
                               directory + "FlashPropertiesTranslator.xml",
                               directory + "ARVQ2100_FlashProperties.xml"};
  for (const std::string& file : files) FuzzSupport::WriteFile(file, data, size);

  const std::vector<VarelleCheck::Arguments> runs = {
      {"--all-targets", files[0], files[1], files[2]},
      {"--isa", "Cortex_M4", "--option", "partnum=ARVQ2100F256", "--json", files[0]},
  };
  for (const VarelleCheck::Arguments& args : runs) {
    std::ostringstream out;
    std::ostringstream err;
    VarelleCheck::RunCheck(args, out, err);
  }
  return 0;
}
