// The flash-programmer step of a set: a per-part file chosen through the translator, with the
// library's own settings under its node, and the serial file for a serial connection.
#include "propertyset/Varelle.h"

#include "base/InsideDirectory.h"
#include "base/Report.h"
#include "model/Model.h"
#include "persist/FlashSettings.h"
#include "propertyset/DatabaseReader.h"
#include "propertyset/PartTranslator.h"

#include <optional>
#include <string>
#include <utility>

namespace Orvane {

namespace {

// The serial connection's file in the database directory.
const char* const kSerialFileName = "Serial_FlashProperties.xml";

}  // namespace

void Varelle::BuildFlashProgrammerProperties() {
  const DatabaseReader::Context context{target, options, includeGeneric, installation, this};
  auto partnum = options.find("partnum");
  auto switchedOff = options.find("disableInternalFlashManager");
  if (partnum != options.end() &&
      (switchedOff == options.end() || switchedOff->second != "true")) {
    const PartName part = TranslatePartNumber(partnum->second, installation);
    if (partnum->second.size() > kMaxPartNumberLength) {
      ReportToUser("the part number given is " + std::to_string(partnum->second.size()) +
                   " characters long, more than the " + std::to_string(kMaxPartNumberLength) +
                   " a part number may have: no flash-programmer file is read for it");
    } else if (!tree.Has(kFlashProgrammerNodeId)) {
      // A name that leads outside the database directory names no per-part file: nothing
      // outside is opened, as for a missing file. The file named is opened once, checked on
      // its handle (regular, inside the directory) and read from it.
      const std::optional<std::string> path =
          PerPartFilePath(part, installation.databaseDirectory);
      Os::ReadableFile file;
      if (path && OpenFileInsideIfPresent(*path, installation.databaseDirectory, file)) {
        DatabaseReader(tree, rules, context).Read(std::move(file));
        for (const RefPtr<Property>& setting : MakeFlashSettings(this)) tree.Add(setting, true);
      }
    }
    withFlashProgrammer = false;
  }
  auto connection = options.find("ConnectionClass");
  if (connection != options.end() && connection->second == "serial") {
    Os::ReadableFile file;
    if (OpenFileInsideIfPresent(installation.databaseDirectory + kSerialFileName,
                                installation.databaseDirectory, file)) {
      DatabaseReader(tree, rules, context).Read(std::move(file));
    }
    withFlashProgrammer = false;
  }
}

}  // namespace Orvane
