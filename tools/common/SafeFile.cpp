/*
 * Passes the write on to the OS layer and adds the --force hint to its error when the refusal was
 * for a read-only file.
 */
#include "SafeFile.h"

#include "os/Files.h"

namespace VarelleTools {

bool ReplaceFileSafely(const std::string& path, const std::string& text, bool force, std::string& error) {
  Os::ReplaceOptions options;
  options.force = force;
  Os::ReplaceRefusal refusal = Os::ReplaceRefusal::kNone;
  if (Os::ReplaceFileSafely(path, text, error, options, &refusal)) return true;
  if (refusal == Os::ReplaceRefusal::kReadOnly) error += "; --force replaces it";
  return false;
}

}  // namespace VarelleTools
