// Runs one of the database tool's commands in process and keeps what it printed.
#pragma once

#include "Commands.h"

#include <sstream>
#include <string>
#include <vector>

namespace CommandRun {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

using Command = int (*)(const VarelleCheck::Arguments&, std::ostream&, std::ostream&);

inline Result Run(Command command, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Result result;
  result.status = command(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace CommandRun
