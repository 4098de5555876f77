// Answers the parser's requests for outside resources so that a parse reads nothing but files
// of the installation:
// - the loader's own schema;
// - files a schema includes, imports or redefines, in the schemas directory;
// - the DTD that a file's document type declaration names, in the database or the schemas
//   directory.
// A reference resolves only when its target, after "..", links and the base it is relative to
// are resolved, is a plain file inside one of those folders. Every other request (a URL of any
// scheme but a file inside, a path elsewhere, an external entity) is refused with a message
// naming the reference and the file that made it, and the parse then fails. A schema location
// hint inside a document is not followed, as before: the loader names the schema itself.
#pragma once

#include "xml/XMLErrorHandler.h"

#include <xercesc/util/XMLEntityResolver.hpp>

#include <string>
#include <vector>

namespace Orvane {

class InstallationResolver : public xercesc::XMLEntityResolver {
public:
  // schemaPath: the schema the loader validates against ("" for none). Directories end in a
  // separator; empty ones hold nothing.
  InstallationResolver(const std::string& schemaPath, const std::string& schemasDirectory,
                       std::vector<std::string> dtdDirectories, XMLErrorHandler& handler);

  // The system id of the document type declaration being read, the only external entity
  // handed out.
  void SetDoctypeSystemId(const XMLCh* systemId);

  xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;

  // Whether some reference was refused: the parse has then failed.
  bool Refused() const { return refused; }

private:
  xercesc::InputSource* ResolveInside(const xercesc::XMLResourceIdentifier& resource,
                                      const std::vector<std::string>& directories,
                                      const char* what);
  xercesc::InputSource* Refuse(const xercesc::XMLResourceIdentifier& resource,
                               const std::string& reference, const std::string& why);

  std::string schemaPath;
  std::vector<std::string> schemaDirectories;
  std::vector<std::string> dtdDirectories;
  std::string doctypeSystemId;
  XMLErrorHandler& handler;
  bool refused = false;
};

}  // namespace Orvane
