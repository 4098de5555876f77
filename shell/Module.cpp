// The module's load-time state, defined in one place so that it is built in this order and torn
// down in the reverse order at unload: the layout, the shared constants, the preload of the
// component-utility library, then the XML parser.
#include "shell/Layout.h"
#include "shell/ModuleLoader.h"
#include "xml/ReserveMemoryManager.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace Orvane {
namespace {

// The schemas directory first (which computes the root), then the database directory.
[[maybe_unused]] const std::string& gSchemasDirectory = Layout::SchemasDirectory();
[[maybe_unused]] const std::string& gDatabaseDirectory = Layout::DatabaseDirectory();

KernovaLibraryLoader gKernovaLoader;

// Initialises the XML parser at load, with its memory manager, and terminates it at unload.
struct XmlPlatform {
  XmlPlatform() {
    xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale, nullptr,
                                          nullptr, &ReserveMemoryManager::Instance());
  }
  ~XmlPlatform() { xercesc::XMLPlatformUtils::Terminate(); }
} gXmlPlatform;

}  // namespace
}  // namespace Orvane
