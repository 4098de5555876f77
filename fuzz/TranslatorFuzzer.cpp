// The input is a flash-properties translator file. It becomes the temporary installation's
// FlashPropertiesTranslator.xml; part numbers, ordinary and hostile, are translated through
// it, and sets are built with those part numbers so that the flash-programmer step reads the
// per-part file the translation names.
#include "FuzzSupport.h"

#include "base/Installation.h"
#include "propertyset/PartTranslator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kDatabase = R"(<?xml version="1.0" encoding="UTF-8"?>
<PropertiesDB>
  <node id="MainNode"><name>Main</name><children><child>MainValue</child></children></node>
  <property id="MainValue"><name>MainValue</name><valueType>Boolean</valueType>
    <target>ARVENQ</target><defaultValue>0</defaultValue></property>
</PropertiesDB>
)";

std::string& DatabasePath() {
  static std::string path;
  return path;
}

const std::vector<std::string>& PartNumbers() {
  static const std::vector<std::string> parts = {
      "ARVQ2101F512", "DK-ARVQ2101F512", "ARVQ3310LQ144", "XARVQ3320-ES", "", "\"null\"",
      "../x", "/etc/passwd", "a\\b", std::string("ARVQ2101F512\0/../x", 18),
      std::string(300, 'A'),
  };
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  FuzzSupport::EnterTemporaryInstallation(*argv);
  DatabasePath() = FuzzSupport::DatabaseDirectory() + "TranslatorFuzz.xml";
  FuzzSupport::WriteFile(DatabasePath(), kDatabase);
  if (!FuzzSupport::TryBuild(DatabasePath(), "ARVENQ", {}, false, true)) {
    std::fprintf(stderr, "the fixed database of fuzz_translator does not build\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FuzzSupport::kMaxInputSize) return -1;
  const std::string directory = FuzzSupport::DatabaseDirectory();
  FuzzSupport::WriteFile(directory + "FlashPropertiesTranslator.xml", data, size);

  for (const std::string& part : PartNumbers()) {
    Orvane::TranslatePartNumber(part, Orvane::Installation{directory, std::string()});
  }
  // The flash step for a part number of each per-part file, a name with a separator and one
  // with a NUL, the last over a serial connection.
  const std::size_t flashParts[] = {0, 3, 6, 9};
  for (const std::size_t i : flashParts) {
    hyOptionsMap options{{"partnum", PartNumbers()[i]}};
    if (i == 9) options.emplace("ConnectionClass", "serial");
    Orvane::RefPtr<Orvane::Varelle> set =
        FuzzSupport::TryBuild(DatabasePath(), "ARVENQ", options, false, true);
    if (!set) continue;
    FuzzSupport::ChangeSomeValues(*set, 3);
    FuzzSupport::SaveAndReload(*set);
  }
  return 0;
}
