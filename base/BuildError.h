// The one error of a failed build (a property set, or the part of it an option update adds):
// it carries its message to the component boundary, where it becomes the message on standard
// error and a result code. Nothing in between catches it.
#pragma once

#include <stdexcept>
#include <string>

namespace Orvane {

class BuildError : public std::runtime_error {
public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Orvane
