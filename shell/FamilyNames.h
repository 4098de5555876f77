// Maps the host's instruction-set names onto the family names the database uses.
#pragma once

#include <string>

namespace Orvane {

std::string NormaliseIsaName(std::string isa);

}  // namespace Orvane
