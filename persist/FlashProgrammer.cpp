// Flash-programmer properties, filled from per-part files chosen through a translator file.
#include "propertyset/Varelle.h"

namespace Orvane {

void Varelle::BuildFlashProgrammerProperties() {}

}  // namespace Orvane
