/*
 * Turns a command line into a built property set and supplies the error and output helpers that
 * the commands share. ReadCommandLine parses the arguments into a CommandLine, whose SetRequest
 * then goes to LoadSet; that finds the database, builds the set and restores saved values into it.
 * Errors are written as one "varelle COMMAND:" line and become a status: 2 for usage, 1 for other
 * failures. A command should call FinishOutput last, since only then is it known whether its
 * output was written.
 */
#include "SetLoader.h"

#include "Options.h"

#include "shell/VarelleManager.h"

#include "base/BuildError.h"
#include "shell/FamilyNames.h"
#include "shell/Layout.h"
#include "xml/XMLLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>

namespace VarelleCheck {

using Orvane::RefPtr;
using Orvane::Varelle;

const char* const kSetOptionsUsage =
    "  --isa NAME           instruction-set name of the target (e.g. Cortex_M4, ARM9)\n"
    "  --generic            the generic set (as varelle --generic)\n"
    "  --option NAME=VALUE  an option passed with the request, as a host passes it\n"
    "                       (repeatable; the last value of a name wins)\n"
    "  --db FILE            read this database instead of the installation's\n"
    "                       PropertiesDB.xml, with the per-part and translator files\n"
    "                       beside it, as varelle --db reads it (the flash-programmer\n"
    "                       properties only for a file named PropertiesDB.xml)\n"
    "  --values FILE        a settings file that persists: restored when it exists (before\n"
    "                       --load), and saved back into by the commands that change values\n"
    "  --load FILE          restore the saved values in FILE after building the set\n"

    "  --help               print this text\n";

namespace {

// The order from kIsa to kHelp must match the first entries of forms in ParseCommandLine, which
// finds an option's name by its distance from kIsa: kLoad is 260, so index 4, "load". A command's
// own options count up from 300, clear of the shared ids.
enum SharedOption { kIsa = 256, kGeneric, kDb, kOption, kLoad, kValues, kHelp, kOwn = 300 };

// Returns the message of a usage error, or an empty text when the line is good. It fills line as
// it goes, so after an error line may be partly filled.
std::string ParseCommandLine(const std::string& command, const Arguments& args,
                             const std::set<std::string>& switches,
                             const std::set<std::string>& valueOptions, CommandLine& line) {
  std::vector<VarelleTools::OptionForm> forms = {
      {"isa", kIsa, true},       {"generic", kGeneric, false}, {"db", kDb, true},
      {"option", kOption, true}, {"load", kLoad, true},        {"values", kValues, true},
      {"help", kHelp, false},
  };
  // The command's own options, by the names they are given as ("--dot").
  std::vector<std::string> own(switches.begin(), switches.end());
  own.insert(own.end(), valueOptions.begin(), valueOptions.end());
  for (std::size_t i = 0; i < own.size(); ++i) {
    // The + 2 skips the leading dashes. For reset, own is --force, --json, --save, which get the
    // ids 300, 301 and 302, and the default case below subtracts kOwn to get back to the name. The
    // list is complete before this loop and stays unchanged, so pointers into its strings remain
    // valid.
    forms.push_back({own[i].c_str() + 2, kOwn + static_cast<int>(i), valueOptions.count(own[i]) != 0});
  }
  // The command's name fills the first place, which getopt_long takes for the program name and
  // skips.
  Arguments argv{command};
  argv.insert(argv.end(), args.begin(), args.end());
  // --json is a command's own switch: a command that prints no JSON refuses it.
  const VarelleTools::ParsedOptions parsed = VarelleTools::ParseOptions(forms, argv, " for " + command);
  if (!parsed.error.empty()) return parsed.error;
  SetRequest& request = line.request;
  for (const VarelleTools::GivenOption& given : parsed.options) {
    const std::string& value = given.value;
    // An empty text in SetRequest means that the option was not given, so "--db=" would silently
    // select the installation's database if it were let through.
    if ((given.id == kIsa || given.id == kDb || given.id == kLoad || given.id == kValues) && value.empty()) {
      return "--" + std::string(forms[static_cast<std::size_t>(given.id - kIsa)].name) + " needs a value";
    }
    switch (given.id) {
      case kIsa: request.isa = value; break;
      case kGeneric: request.generic = true; break;
      case kDb: request.database = value; break;
      case kLoad: request.load = value; break;
      case kValues: request.values = value; break;
      case kHelp:
      case VarelleTools::kShortHelp: line.help = true; break;
      case kOption: {
        std::string name, text;
        if (!VarelleTools::SplitNameValue(value, name, text)) return "--option needs NAME=VALUE, not '" + value + "'";
        // Repeated names are all kept here, in order; LoadSet settles which one counts.
        request.options.emplace_back(name, text);
        break;
      }
      default: {
        const std::string& name = own[static_cast<std::size_t>(given.id - kOwn)];
        if (switches.count(name) != 0) {
          line.switches.insert(name);
        } else if (value.empty()) {
          return name + " needs a value";
        } else {
          line.values[name] = value;
        }
      }
    }
  }
  line.words = parsed.words;
  line.json = line.switches.count("--json") != 0;
  // The two sides are equal exactly when both or neither were given. With only --isa it compares
  // false with true, with only --generic true with false, and both pass. A request for help needs
  // neither.
  if (!line.help && line.request.isa.empty() == !line.request.generic) {
    return "give exactly one of --isa NAME and --generic";
  }
  return {};
}

}  // namespace

int ReadCommandLine(const CommandForm& form, const Arguments& args, CommandLine& line,
                    std::ostream& out, std::ostream& err) {
  const std::string error = ParseCommandLine(form.name, args, form.switches, form.valueOptions, line);
  // Help is tested before the error, so a mistake that follows --help on the line still gets the
  // usage text and status 0.
  if (line.help) {
    out << form.usage << kSetOptionsUsage;
    return FinishOutput(out, err, form.name, 0);
  }
  if (!error.empty()) return UsageError(err, form.name, form.usage, error);
  return -1;
}

namespace {

// The text of a construction failure, whatever was thrown.
std::string CurrentErrorText() {
  // Rethrows the exception being handled in order to sort it by type, so this may be called only
  // from inside a catch block; elsewhere the bare throw would end the program. BuildError is
  // caught first, so its text goes out without the general prefix.
  try {
    throw;
  } catch (const Orvane::BuildError& error) {
    return error.what();
  } catch (const std::exception& error) {
    return std::string("error building the property set: ") + error.what();
  } catch (...) {
    return "unknown error building the property set";
  }
}

}  // namespace

// The set is stored in loaded only at the very end, so each early return hands back an empty set,
// which is what callers test.
LoadedSet LoadSet(const SetRequest& request, const std::string& command, std::ostream& err) {
  LoadedSet loaded;
  // The installation's own database, as the manager reads it; another file as
  // GetPropertySetFromPath reads it, from its own folder: one rule for the host and the tool.
  loaded.databasePath =
      request.database.empty()
          ? Orvane::Layout::DatabaseDirectory() + Orvane::DefaultDatabaseFileName
          : request.database;
  loaded.target = request.generic ? std::string("generic") : Orvane::NormaliseIsaName(request.isa);
  const std::optional<Orvane::DatabaseSource> source = Orvane::DatabaseAtPath(loaded.databasePath);
  if (!source) {
    Failure(err, command, "no database file " + loaded.databasePath);
    return loaded;
  }
  loaded.readPath = source->path;
  loaded.installation = source->installation;
  loaded.ownDatabase = source->withFlashProgrammer && !request.generic;
  hyOptionsMap options;
  // Assigning by name lets a later value replace an earlier one: "--option a=1 --option a=2"
  // leaves a as 2.
  for (const auto& option : request.options) options[option.first] = option.second;
  // The generic set, as the manager builds it: its one option, no generic properties added.
  if (request.generic) options = {{"realtimeEnabled", "true"}};

  RefPtr<Varelle> set;
  try {
    // As the manager builds a set for a host's request: generic properties included.
    set = Orvane::MakeRef<Varelle>("", loaded.target, options, !request.generic, loaded.readPath,
                                   loaded.ownDatabase, loaded.installation);
  } catch (...) {
    Failure(err, command, CurrentErrorText());
    return loaded;
  }

  // The settings file first (a missing one is a new one), then --load.
  for (const std::string* file : {&request.values, &request.load}) {
    if (file->empty()) continue;
    std::string text;
    std::string error;
    bool missing = false;
    if (!ReadTextFile(*file, Orvane::XMLLoader::kMaxTextBytes, text, error, &missing)) {
      // Comparing the addresses tells which file this is. Only a missing --values file is passed
      // over; a missing --load file, or one of either kind that exists but cannot be read, is a
      // failure.
      if (missing && file == &request.values) continue;
      Failure(err, command, error);
      return loaded;
    }
    // The text is handed over as a C string, which would end at the first NUL; ReadTextFile has
    // already refused a text that holds one.
    if (NS_FAILED(set->LoadValues(text.c_str()))) {
      Failure(err, command,
              "the saved values in " + *file + " were refused (not a saved-values text)");
      return loaded;
    }
  }
  loaded.set = set;
  return loaded;
}

// Needs a set that was built, since it reads the options from loaded.set without a check. An
// option x with value 1 is shown as x="1".
std::string DescribeSet(const LoadedSet& loaded, const SetRequest& request) {
  std::string text = request.generic ? std::string("the generic set") : loaded.target + " (--isa " + request.isa + ")";
  if (!request.database.empty()) text += " from " + Quoted(request.database);
  // By name, so that the line does not depend on the map's order.
  std::map<std::string, std::string> byName(loaded.set->Options().begin(),
                                            loaded.set->Options().end());
  text += "; options:";
  for (const auto& option : byName) text += " " + option.first + "=" + Quoted(option.second);
  return text;
}

int UsageError(std::ostream& err, const std::string& command, const std::string& usage,
               const std::string& message) {
  err << "varelle " << command << ": " << message << "\n" << usage << kSetOptionsUsage;
  return 2;
}

int Failure(std::ostream& err, const std::string& command, const std::string& message) {
  err << "varelle " << command << ": " << message << "\n";
  return 1;
}

int Guarded(const std::string& command, std::ostream& err, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    return Failure(err, command, error.what());
  } catch (...) {
    return Failure(err, command, "unexpected error");
  }
}

int FinishOutput(std::ostream& out, std::ostream& err, const std::string& command, int status) {
  out.flush();
  // Flushing first brings out write errors that buffering had hidden. A status that already
  // reports a failure is kept, so a 2 stays 2 and only a 0 becomes 1.
  if (out) return status;
  Failure(err, command, "cannot write the output");
  return status == 0 ? 1 : status;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Compared as unsigned, so that the bytes of non-ASCII text pass through unchanged instead of
    // counting as negative and being escaped. The byte 0x1b becomes the four characters \x1b,
    // which fit the buffer with their end mark.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text,
                  std::string& error, bool* missing) {
  // Cleared first, so that an old ENOENT from an earlier call cannot make this file look missing.
  // The missing flag is written only when opening fails, so the caller has to initialise it.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (missing != nullptr) *missing = errno == ENOENT;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // gives the bytes it got. They are added before the loop tests the stream again.
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // Checked before appending, so text never grows past maxBytes; a file of exactly that size is
    // accepted.
    if (text.size() + got > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    text.append(buffer, got);
  }
  // The loop also ends at the normal end of the file, so only the bad state marks a real read
  // error.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    error = path + " holds a NUL byte, so it is no saved-values text";
    return false;
  }
  return true;
}

}  // namespace VarelleCheck
