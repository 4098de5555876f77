// The database checker: what the library silently tolerates in its installation files, with
// the place of each finding. RunCheck (Commands.h) is its command line; the functions here
// are its parts, for the command and the tests.
#pragma once

#include "Diagnostics.h"
#include "base/Installation.h"
#include "hyOptionsMap.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VarelleCheck::Checker {

struct CheckSettings {
  std::optional<std::string> isa;  // one target: the set the host gets for this name
  bool allTargets = false;         // every target the file names, and that the host can ask for
  std::vector<std::pair<std::string, std::string>> options;  // as the host would pass them
  // The schemas folder used for a file that has none of its own beside its folder.
  std::string shippedSchemas;
};

// What a file is, from its name or its content.
enum class FileKind { Database, PerPart, Serial, Translator };
const char* KindWord(FileKind kind);

// Where the library would read a file and its schemas from: the file's own folder, and the
// schemas folder beside it (or the shipped one when there is none).
Orvane::Installation InstallationOf(const std::string& path, const CheckSettings& settings);

// Checks one file and returns its findings in the order they are printed.
std::vector<Diagnostic> CheckFile(const std::string& path, const CheckSettings& settings);

// The parts behind CheckFile.
void CheckDatabase(const std::string& path, FileKind kind, const CheckSettings& settings,
                   FileReport& report);
void CheckTranslator(const std::string& path, const CheckSettings& settings, FileReport& report);

// The parser's messages as errors: each one makes the library refuse the file. validated:
// the file was checked against its schema.
void ReportScanMessages(const ScanResult& scan, bool validated, FileReport& report);

// The option names the library itself sets or reads.
bool IsLibraryOption(const std::string& name);

}  // namespace VarelleCheck::Checker
