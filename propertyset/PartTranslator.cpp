// Part-number translation through the translator file, and the per-part file a part name
// names.
#include "propertyset/PartTranslator.h"

#include "base/InsideDirectory.h"
#include "base/Report.h"
#include "xml/XMLLoader.h"
#include "xml/XMLNodes.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <new>
#include <system_error>
#include <utility>

using xercesc::DOMElement;

namespace Orvane {

namespace {

const char* const kNullPartNumber = "\"null\"";
const char* const kTranslatorFileName = "FlashPropertiesTranslator.xml";
const char* const kPerPartSuffix = "_FlashProperties.xml";

bool RuleHolds(const DOMElement* rule, const std::string& part) {
  const std::string begins = XMLNodes::GetAttribute(rule, "beginsWith");
  if (!begins.empty() && part.size() >= begins.size() &&
      WildcardMatch(part.substr(0, begins.size()), begins)) {
    return true;
  }
  const std::string ends = XMLNodes::GetAttribute(rule, "endsWith");
  if (!ends.empty() && part.size() >= ends.size() &&
      WildcardMatch(part.substr(part.size() - ends.size()), ends)) {
    return true;
  }
  const std::string contains = XMLNodes::GetAttribute(rule, "contains");
  return !contains.empty() && WildcardContains(part, contains);
}

}  // namespace

bool WildcardMatch(const std::string& text, const std::string& pattern) {
  if (pattern.find('*') == std::string::npos) return text == pattern;
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '*' && pattern[i] != text[i]) return false;
  }
  return true;
}

bool WildcardContains(const std::string& text, const std::string& pattern) {
  if (pattern.find('*') == std::string::npos) return text.find(pattern) != std::string::npos;
  // Compared in place at each position: no copy of the run.
  for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < pattern.size() && (pattern[k] == '*' || pattern[k] == text[i + k])) ++k;
    if (k == pattern.size()) return true;
  }
  return false;
}

bool IsPlainPartName(const std::string& partName) {
  // A NUL ends the path where the file is opened, so what follows it is never checked there.
  static const std::string refused("/\\\0", 3);
  return partName.find_first_of(refused) == std::string::npos && partName != "." &&
         partName != "..";
}

PartName TranslatePartNumber(const std::string& partNumber, const Installation& installation) {
  const PartName unchanged{partNumber, false};
  if (partNumber.empty() || partNumber == kNullPartNumber) return unchanged;
  if (partNumber.size() > kMaxPartNumberLength) return unchanged;
  // No schema; a document type declaration may name a DTD inside the installation only.
  XMLLoader loader(installation.schemasDirectory, installation.databaseDirectory);
  std::string errorText;
  try {
    // Opened once, checked on its handle (regular, inside the database directory) and read
    // from it; a missing file leaves the part number as it is without a word.
    Os::ReadableFile file;
    if (!OpenFileInsideIfPresent(installation.databaseDirectory + kTranslatorFileName,
                                 installation.databaseDirectory, file)) {
      return unchanged;
    }
    loader.Parse(std::move(file), nullptr, errorText);
  } catch (const std::bad_alloc&) {
    throw;  // the set cannot be built whole: its construction fails instead
  } catch (const xercesc::OutOfMemoryException&) {
    throw std::bad_alloc();
  } catch (...) {
    // The set is still built, with the part number as the host gave it, but not silently.
    std::string why;
    try {
      throw;
    } catch (const std::exception& error) {
      why = std::string(" (") + error.what() + ")";
    } catch (...) {
    }
    ReportToUser("Varelle: the part-number translator " + installation.databaseDirectory +
                 kTranslatorFileName + " could not be read" + why + ": the part number \"" +
                 partNumber + "\" is used as it is");
    return unchanged;
  }
  const xercesc::DOMDocument* document = loader.GetDocument();
  if (!errorText.empty() || document == nullptr || document->getDocumentElement() == nullptr) {
    return unchanged;
  }
  // The first entry in document order with a rule that holds gives the part name.
  for (const DOMElement* entry = XMLNodes::GetFirstChildElement(document->getDocumentElement());
       entry != nullptr; entry = XMLNodes::GetNextSiblingElement(entry)) {
    for (const DOMElement* rule = XMLNodes::GetFirstChildElement(entry); rule != nullptr;
         rule = XMLNodes::GetNextSiblingElement(rule)) {
      if (RuleHolds(rule, partNumber)) {
        return PartName{XMLNodes::GetAttribute(entry, "name"), true};
      }
    }
  }
  return unchanged;
}

std::optional<std::string> PerPartFilePath(const PartName& part,
                                           const std::string& databaseDirectory) {
  const std::string fileName = part.name + kPerPartSuffix;
  if (!part.fromTranslator) {
    if (!IsPlainPartName(part.name) || part.name.size() > kMaxPartNumberLength) return std::nullopt;
    return databaseDirectory + fileName;
  }
  // A NUL would end the path where the file is opened, after the check.
  if (part.name.find('\0') != std::string::npos) return std::nullopt;
  // Both sides fully resolved: an absolute name replaces the directory, and a file that does
  // not exist (or a dangling link) names nothing, as a missing file.
  // (Resolved by the system rather than through std::filesystem, whose path lists do not
  // survive an allocation failure midway in this standard library.)
  const std::string candidate =
      IsAbsolutePath(part.name) ? fileName : databaseDirectory + fileName;
  return ResolveFileInside(candidate, databaseDirectory);
}

}  // namespace Orvane
