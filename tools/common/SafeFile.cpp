#include "SafeFile.h"

#include "os/Files.h"

namespace VarelleTools {

bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error) {
  return Os::ReplaceFileSafely(path, text, error);
}

}  // namespace VarelleTools
