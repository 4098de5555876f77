// The one error of a refused input: a failed build (a property set, or the part of it an option
// update adds), or a saved-values text that a restore refuses. It carries its message to the
// component boundary, where it becomes the message on standard error and a result code; nothing
// in between catches it but to add the file's name. Memory running out is std::bad_alloc.
#pragma once

#include <stdexcept>
#include <string>

namespace Orvane {

class BuildError : public std::runtime_error {
public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Orvane
