// The settings the library adds under the flash-programmer node.
#include "persist/FlashSettings.h"

#include "model/Model.h"

namespace Orvane {

const char* const kFlashProgrammerNodeId = "FlashProgrammerNode";
const char* const kFlashSettingIds[kFlashSettingCount] = {
    "FlashVerboseMode", "FlashTimeoutValue", "FlashDiagnostics", "FlashRAMBackup"};

namespace {

// The settings added under the flash-programmer node, in the order of kFlashSettingIds.
struct FlashSetting {
  const char* name;
  bool numeric;
  PRInt32 value;
  PRUint32 flags;
};
const FlashSetting kFlashSettings[kFlashSettingCount] = {
    {"Enable Verbose Output", false, 0, kFlagVisible},
    {"Flash Timeout", true, 20, 0},
    {"Enable Flash Diagnostics", false, 0, 0},
    {"Enable Flash RAM Backup", false, 1, 0},
};

}  // namespace

std::vector<RefPtr<Property>> MakeFlashSettings(PropertyOwner* owner) {
  std::vector<RefPtr<Property>> settings;
  const std::string parent = kFlashProgrammerNodeId;
  for (int i = 0; i < kFlashSettingCount; ++i) {
    const FlashSetting& s = kFlashSettings[i];
    if (s.numeric) {
      settings.push_back(
          MakeRef<NumericProperty>(kFlashSettingIds[i], s.name, parent, s.value, s.flags, owner));
    } else {
      settings.push_back(MakeRef<BooleanProperty>(kFlashSettingIds[i], s.name, parent, s.value,
                                                  false, s.flags, owner));
    }
  }
  return settings;
}

}  // namespace Orvane
