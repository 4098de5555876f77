// Saved property values: the explicitly set values as an XML text, and restoring them.
#include "propertyset/Varelle.h"

namespace Orvane {

nsresult Varelle::SaveValues(char** /*text*/) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult Varelle::SavePropertyValues(const char* /*id*/, char** /*text*/) {
  return NS_ERROR_NOT_IMPLEMENTED;
}

nsresult Varelle::LoadValues(const char* /*text*/) { return NS_ERROR_NOT_IMPLEMENTED; }

nsresult Varelle::LoadDefaultValues(const char* /*text*/) { return NS_ERROR_NOT_IMPLEMENTED; }

}  // namespace Orvane
