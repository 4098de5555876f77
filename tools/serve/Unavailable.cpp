// varelle serve in a build without the HTTP server (the Windows one): the command is known,
// and says that it cannot run here.
#include "Commands.h"

namespace VarelleCheck {

int RunServe(const Arguments&, std::ostream&, std::ostream& err) {
  err << "varelle serve is not available in this build\n";
  return 2;
}

}  // namespace VarelleCheck
