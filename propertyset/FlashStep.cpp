// The flash-programmer step of a set: a per-part file chosen through the translator, with the
// library's own settings under its node, and the serial file for a serial connection.
#include "propertyset/Varelle.h"

#include "base/FileExists.h"
#include "model/Model.h"
#include "persist/FlashSettings.h"
#include "propertyset/PartTranslator.h"

#include <optional>

namespace Orvane {

void Varelle::BuildFlashProgrammerProperties() {
  auto partnum = options.find("partnum");
  auto switchedOff = options.find("disableInternalFlashManager");
  if (partnum != options.end() &&
      (switchedOff == options.end() || switchedOff->second != "true")) {
    const PartName part = TranslatePartNumber(partnum->second, installation);
    if (!tree.Has(kFlashProgrammerNodeId)) {
      // A name that leads outside the database directory names no per-part file: nothing
      // outside is opened, as for a missing file.
      const std::optional<std::string> path =
          PerPartFilePath(part, installation.databaseDirectory);
      if (path && FileExists(*path)) {
        ParsePropertiesDB(*path);
        for (const RefPtr<Property>& setting : MakeFlashSettings(this)) tree.Add(setting, true);
      }
    }
    withFlashProgrammer = false;
  }
  auto connection = options.find("ConnectionClass");
  if (connection != options.end() && connection->second == "serial") {
    const std::string path = installation.databaseDirectory + "Serial_FlashProperties.xml";
    if (FileExists(path)) ParsePropertiesDB(path);
    withFlashProgrammer = false;
  }
}

}  // namespace Orvane
