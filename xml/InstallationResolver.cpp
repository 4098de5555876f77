#include "xml/InstallationResolver.h"

#include "base/InsideDirectory.h"
#include "xml/OpenedFileSource.h"
#include "xml/XMLText.h"

#include "os/OpenFile.h"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cctype>
#include <optional>
#include <utility>

namespace Orvane {

namespace {

using xercesc::XMLResourceIdentifier;

// The scheme of a URI reference ("http", "file"), or "" for a plain path. One letter before the
// colon is a Windows drive, not a scheme.
std::string SchemeOf(const std::string& reference) {
  const std::size_t colon = reference.find(':');
  // "C:/a.xsd" has its colon at 1 and so counts as a path.
  if (colon == std::string::npos || colon < 2) return std::string();
  if (!std::isalpha(static_cast<unsigned char>(reference[0]))) return std::string();
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(reference[i]);
    // A character that no scheme may hold makes the text a path: "dir/a:b" fails at the slash.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::string();
  }
  std::string scheme = reference.substr(0, colon);
  // Schemes ignore case, so "FILE:" has to match the "file" that LocalPathOf compares with.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file:" URI: its authority must be empty or "localhost", and escapes are
// decoded. Nothing when it names another host or holds a bad escape or a NUL.
std::optional<std::string> FilePathOf(const std::string& uri) {
  std::string rest = uri.substr(uri.find(':') + 1);
  if (rest.compare(0, 2, "//") == 0) {
    const std::size_t slash = rest.find('/', 2);
    const std::string authority = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
    if (!authority.empty() && authority != "localhost") return std::nullopt;
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // On Windows "file:///C:/dir" names "C:/dir".
  return Os::FileUrlLocalPath(path);
}

// A reference or base as a local path; nothing for a URL of another scheme.
std::optional<std::string> LocalPathOf(const std::string& reference) {
  const std::string scheme = SchemeOf(reference);
  // A plain path is returned as it stands; a percent sign in it is an ordinary character.
  if (scheme.empty()) return reference;
  if (scheme == "file") return FilePathOf(reference);
  return std::nullopt;
}

}  // namespace

// The handler is kept by reference and must outlive the resolver. The single schemas directory
// goes into a vector so that ResolveInside can take either set of directories.
InstallationResolver::InstallationResolver(const std::string& schemaPath,
                                           const std::string& schemasDirectory,
                                           std::vector<std::string> dtdDirectories,
                                           XMLErrorHandler& handler)
    : schemaPath(schemaPath),
      schemaDirectories{schemasDirectory},
      dtdDirectories(std::move(dtdDirectories)),
      handler(handler) {}

void InstallationResolver::SetDoctypeSystemId(const XMLCh* systemId) {
  doctypeSystemId = systemId != nullptr ? XMLText::ToString(systemId) : std::string();
}

xercesc::InputSource* InstallationResolver::resolveEntity(XMLResourceIdentifier* resource) {
  const std::string systemId = XMLText::ToString(resource->getSystemId());
  switch (resource->getResourceIdentifierType()) {
    case XMLResourceIdentifier::SchemaGrammar:
      // The loader's own schema; a location hint in the document is not followed.
      if (!schemaPath.empty() && systemId == schemaPath) {
        return ResolveInside(*resource, schemaDirectories, "the schemas directory");
      }
      return nullptr;
    case XMLResourceIdentifier::SchemaImport:
    case XMLResourceIdentifier::SchemaInclude:
    case XMLResourceIdentifier::SchemaRedefine:
      // An import without a location names only a namespace: there is nothing to read.
      if (systemId.empty()) return nullptr;
      return ResolveInside(*resource, schemaDirectories, "the schemas directory");
    case XMLResourceIdentifier::ExternalEntity:
      if (!doctypeSystemId.empty() && systemId == doctypeSystemId) {
        return ResolveInside(*resource, dtdDirectories,
                             "the database or the schemas directory");
      }
      return Refuse(*resource, systemId, "external entities are not read");
    default:
      return Refuse(*resource, systemId, "it is not a reference this library reads");
  }
}

xercesc::InputSource* InstallationResolver::ResolveInside(const XMLResourceIdentifier& resource,
                                                          const std::vector<std::string>& directories,
                                                          const char* what) {
  const std::string systemId = XMLText::ToString(resource.getSystemId());
  const std::optional<std::string> path = LocalPathOf(systemId);
  if (!path) {
    return Refuse(resource, systemId, "it is a URL, and this library reads local files only");
  }
  std::string target = *path;
  if (!IsAbsolutePath(target)) {
    const std::optional<std::string> base = LocalPathOf(XMLText::ToString(resource.getBaseURI()));
    if (base) target = DirectoryOf(*base) + target;
  }
  // Opened once and checked on the handle (a regular file inside one of the folders, links
  // resolved); the parser then reads that handle, so the file read is the file checked.
  Os::ReadableFile file;
  const Os::OpenResult opened = Os::OpenReadableFile(target, directories, file);
  if (opened) return new OpenedFileSource(std::move(file));
  if (opened.failure == Os::OpenFailure::TooLong) {
    return Refuse(resource, systemId, "its path is too long (" + opened.reason + ")");
  }
  return Refuse(resource, systemId,
                std::string("it does not name a file inside ") + what + " (" + opened.reason + ")");
}

xercesc::InputSource* InstallationResolver::Refuse(const XMLResourceIdentifier& resource,
                                                   const std::string& reference,
                                                   const std::string& why) {
  refused = true;
  const xercesc::Locator* where = resource.getLocator();
  std::string file = XMLText::ToString(resource.getBaseURI());
  if (file.empty() && where != nullptr) file = XMLText::ToString(where->getSystemId());
  handler.Add(XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Resolver, file,
              where != nullptr ? where->getLineNumber() : 0,
              where != nullptr ? where->getColumnNumber() : 0,
              "the reference \"" + reference + "\" in \"" + file + "\" is refused: " + why);
  return nullptr;
}

}  // namespace Orvane
