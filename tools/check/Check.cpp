// varelle check: the command line, what each file is, and the parser's messages.
#include "Check.h"

#include "Commands.h"
#include "Options.h"
#include "SourceLines.h"
#include "XmlScan.h"
#include "shell/Layout.h"

#include "os/OpenFile.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>

namespace VarelleCheck::Checker {
namespace {

namespace fs = std::filesystem;

// Turns the words after the command into settings, a filter and a file list, runs each file
// through CheckFile and gathers the findings. CheckFile opens the file, settles its kind and hands
// it, with a FileReport to fill, to the translator or the database checks. The gathered list is
// filtered once, printed as JSON or text, and what is left of it decides the exit status.
// InstallationOf, ReportScanMessages and IsLibraryOption also serve the checks behind CheckFile,
// so a change to them reaches further than the command line.
const char* const kUsage =
    "usage: varelle check [--isa NAME | --all-targets] [--option NAME=VALUE ...] [--json]\n"
    "                     [--werror] [--ignore CODE ...] [--quiet] FILE...\n"
    "\n"
    "Checks properties databases, per-part and serial flash files and flash translators for\n"
    "what the library silently tolerates, and builds each file's property sets with the\n"
    "library's own code to say what it makes of them. The kind of each FILE is told from its\n"
    "name or its content.\n"
    "\n"
    "  --isa NAME            check the one set the host gets for this instruction-set name\n"
    "  --all-targets         check a set for every target the file names (as without --isa),\n"
    "                        and that the host can ask for each of them\n"
    "  --option NAME=VALUE   an option as the host passes it (repeatable); its name counts as\n"
    "                        known to the option rules\n"
    "  --json                print the diagnostics as a JSON array\n"
    "  --werror              warnings count as errors for the exit status\n"
    "  --ignore CODE         leave out the warnings and notes of this code (repeatable;\n"
    "                        an error code cannot be left out)\n"
    "  --quiet               leave out the notes that stand alone (summaries among them)\n"
    "  --help                print this text\n"
    "\n"
    "Diagnostics go to standard error, each with its source line and a caret under the\n"
    "column: FILE:LINE:COLUMN: error|warning|note: TEXT [code]; docs/check.md lists the\n"
    "codes. With --json standard output holds the JSON array alone. Exit status: 0 clean,\n"
    "1 errors (or warnings with --werror), 2 usage error.\n";

int UsageError(const std::string& why, std::ostream& err) {
  err << "varelle check: " << why << "\n" << kUsage;
  return 2;
}

// The exact, case-sensitive name decides first; only a file with another name has its head read.
FileKind KindOf(const std::string& path, const CheckSettings& settings) {
  const std::string name = fs::path(path).filename().string();
  if (name == "FlashPropertiesTranslator.xml") return FileKind::Translator;
  // This must be tested before the suffix below, which the serial file's name also ends with.
  if (name == "Serial_FlashProperties.xml") return FileKind::Serial;
  if (boost::algorithm::ends_with(name, "_FlashProperties.xml")) {
    return FileKind::PerPart;
  }
  if (name == "PropertiesDB.xml") return FileKind::Database;
  // Another name: a database has entries under its root, a translator has any root.
  const Orvane::Installation installation = InstallationOf(path, settings);
  const FileHead head =
      ReadHead({path, "", installation.schemasDirectory, installation.databaseDirectory});
  // A head without a root name goes to the database checks, whose scan reports the parser's
  // messages. A root of another name with a first child <group> is a database too; with any first
  // child but these three it is a translator.
  if (head.rootName.empty() || head.rootName == "PropertiesDB" || head.firstChildName == "node" ||
      head.firstChildName == "group" || head.firstChildName == "property") {
    return FileKind::Database;
  }
  return FileKind::Translator;
}

}  // namespace

const char* KindWord(FileKind kind) {
  switch (kind) {
    case FileKind::Database:
      return "database";
    case FileKind::PerPart:
      return "per-part flash file";
    case FileKind::Serial:
      return "serial flash file";
    case FileKind::Translator:
      return "flash translator";
  }
  // Reached only for a value outside the enumerators; without it the function could end with no
  // return value.
  return "file";
}

bool IsLibraryOption(const std::string& name) {
  static const char* const kOptions[] = {"target",          "partnum",
                                         "interface",       "ConnectionClass",
                                         "realtimeEnabled", "disableInternalFlashManager"};
  // The match is exact. WrittenChecks::Option repeats these six names for its hints, so the two
  // lists have to change together.
  for (const char* option : kOptions) {
    if (name == option) return true;
  }
  return false;
}

Orvane::Installation InstallationOf(const std::string& path, const CheckSettings& settings) {
  std::error_code error;
  // Normalising comes before parent_path, so that a ".." in the path is not taken for a folder's
  // name. A file /kit/db/a.xml gives the folder /kit/db/ and a look for
  // /kit/schemas/PropertiesDB.xsd.
  const fs::path folder = fs::absolute(path, error).lexically_normal().parent_path();
  const fs::path own = folder.parent_path() / "schemas";
  Orvane::Installation installation;
  installation.databaseDirectory = folder.string() + '/';
  // With the error_code form a failed look-up does not throw: it reads as false, and the shipped
  // schemas are used.
  installation.schemasDirectory = fs::is_regular_file(own / "PropertiesDB.xsd", error)
                                      ? own.string() + '/'
                                      : settings.shippedSchemas;
  return installation;
}

void ReportScanMessages(const ScanResult& scan, bool validated, FileReport& report) {
  for (const ScanMessage& message : scan.messages) {
    // This code stays for what no test below claims, such as a message of kind Error from a scan
    // without a schema. The tests run from the message's source to its kind, and the first match
    // wins, so a warning from the resolver is still an outside reference.
    const char* code = "not-well-formed";
    std::string text = message.text;
    if (message.source == ScanMessage::Source::Resolver) {
      code = "outside-reference";
    } else if (message.source == ScanMessage::Source::Bound ||
               message.text.find("entity expansions") != std::string::npos) {
      code = "bounds-exceeded";  // the library's bounds, its entity budget among them
    } else if (message.kind == ScanMessage::Kind::Warning) {
      code = "schema-error";
      text += " (the library refuses a file on any message of its parser, warnings included)";
    } else if (message.kind == ScanMessage::Kind::Error && validated) {
      code = "schema-error";
    }
    // A message without a place is given the first one.
    const Position at{std::max<std::uint64_t>(message.at.line, 1),
                      std::max<std::uint64_t>(message.at.column, 1)};
    Diagnostic& d = report.Add(Severity::Error, at, code, text);
    // A message that names its own file is reported against that file instead of the checked one.
    if (!message.file.empty()) d.file = message.file;
  }
}

std::vector<Diagnostic> CheckFile(const std::string& path, const CheckSettings& settings) {
  FileReport report(path);
  // Opened as the library opens it: without waiting, a regular file only.
  Os::ReadableFile file;
  // Opening first turns a missing or unreadable file into a single finding at 1:1, before KindOf
  // may have to read its content. The later steps take the path, not this handle.
  const Os::OpenResult opened = Os::OpenReadableFile(path, {}, file);
  if (!opened) {
    report.Add(Severity::Error, {1, 1}, "unreadable",
               "the file cannot be opened for reading: " + opened.reason);
    return report.Finish();
  }
  const FileKind kind = KindOf(path, settings);
  if (kind == FileKind::Translator) {
    CheckTranslator(path, settings, report);
  } else {
    CheckDatabase(path, kind, settings, report);
  }
  return report.Finish();
}

}  // namespace VarelleCheck::Checker

namespace VarelleCheck {

int RunCheck(const Arguments& args, std::ostream& out, std::ostream& err) {
  using namespace Checker;
  CheckSettings settings;
  bool json = false;
  bool werror = false;
  Filter filter;
  std::vector<std::string> files;
  // The tools' shared parser: --opt VALUE, --opt=VALUE, prefixes, as every command takes them.
  enum { kIsa = 256, kAllTargets, kOption, kJson, kWerror, kIgnore, kQuiet, kHelp };
  // The last member says whether the option takes a value. The ids start at 256, above the 8-bit
  // character codes, which keeps them apart from a one-letter option such as -h.
  const std::vector<VarelleTools::OptionForm> forms = {
      {"isa", kIsa, true},       {"all-targets", kAllTargets, false}, {"option", kOption, true},
      {"json", kJson, false},    {"werror", kWerror, false},          {"ignore", kIgnore, true},
      {"quiet", kQuiet, false},  {"help", kHelp, false},
  };
  // The parser is given the command word in front, since args starts after it.
  Arguments argv{"check"};
  argv.insert(argv.end(), args.begin(), args.end());
  const VarelleTools::ParsedOptions parsed = VarelleTools::ParseOptions(forms, argv, " for check");
  if (!parsed.error.empty()) return UsageError(parsed.error, err);
  for (const VarelleTools::GivenOption& given : parsed.options) {
    switch (given.id) {
      case kIsa:
        // An empty name would still count as given, because later steps ask only whether isa holds
        // a value.
        if (given.value.empty()) return UsageError("--isa needs a name", err);
        settings.isa = given.value;
        break;
      case kAllTargets: settings.allTargets = true; break;
      case kOption: {
        std::string name, value;
        if (!VarelleTools::SplitNameValue(given.value, name, value)) return UsageError("--option needs NAME=VALUE", err);
        // Repeats are kept in order; when a set is built from them, the last value of a name wins.
        settings.options.emplace_back(name, value);
        break;
      }
      case kJson: json = true; break;
      case kWerror: werror = true; break;
      case kIgnore:  // --ignore and --quiet: what the output leaves out
        // Ignore answers with the reason for refusing a code, or with an empty text once it has
        // taken it.
        if (const std::string refused = filter.Ignore(given.value); !refused.empty()) {
          return UsageError(refused, err);
        }
        break;
      case kQuiet: filter.quiet = true; break;
      default:  // --help, -h
        // Help is the wanted output here, so it goes to out with status 0, and no FILE is needed.
        out << kUsage;
        return 0;
    }
  }
  files = parsed.words;
  // Tested after the loop, so that the order of the two options makes no difference.
  if (settings.isa && settings.allTargets) {
    return UsageError("give at most one of --isa NAME and --all-targets", err);
  }
  if (files.empty()) return UsageError("no FILE to check", err);
  settings.shippedSchemas = Orvane::Layout::SchemasDirectory();

  std::vector<Diagnostic> all;
  for (const std::string& file : files) {
    try {
      std::vector<Diagnostic> found = CheckFile(file, settings);
      all.insert(all.end(), found.begin(), found.end());
    } catch (const std::bad_alloc&) {
      err << "varelle check: out of memory while checking " << file << "\n";
      return 1;
    }
  }
  // Filtering comes before the exit status is worked out, so a warning left out by --ignore does
  // not fail a run with --werror.
  all = Filtered(all, filter);
  // The text goes to standard error, as a compiler's; standard output holds only the JSON.
  if (json) {
    PrintJson(all, out);
  } else {
    const SourceLines sources = SourcesOf(all);
    PrintText(all, err, &sources);
  }
  // One remaining warning gives 0, or 1 with --werror; notes do not count.
  bool failed = false;
  for (const Diagnostic& d : all) {
    failed = failed || d.severity == Severity::Error || (werror && d.severity == Severity::Warning);
  }
  return failed ? 1 : 0;
}

}  // namespace VarelleCheck
