#include "SetLoader.h"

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
    "  --option NAME=VALUE  an option passed with the request, as a host passes it\n"
    "                       (repeatable; the last value of a name wins)\n"
    "  --db FILE            read this database instead of the installation's\n"
    "                       PropertiesDB.xml, with the per-part and translator files\n"
    "                       beside it, as varelle --db reads it (the flash-programmer\n"
    "                       properties only for a file named PropertiesDB.xml)\n"
    "  --load FILE          restore the saved values in FILE after building the set\n"
    "  --help               print this text\n";

namespace {

// When args[i] is one of the shared options, takes it and its value (moving i past it) and
// returns true; a missing or malformed value leaves a message in error.
bool TakeSetOption(const Arguments& args, std::size_t& i, SetRequest& request,
                   std::string& error) {
  const std::string& word = args[i];
  std::string* value = nullptr;
  if (word == "--isa") value = &request.isa;
  else if (word == "--db") value = &request.database;
  else if (word == "--load") value = &request.load;
  else if (word != "--option") return false;

  if (i + 1 >= args.size() || args[i + 1].empty()) {
    error = word + (word == "--option" ? " needs NAME=VALUE" : " needs a value");
    return true;
  }
  const std::string& given = args[++i];
  if (value != nullptr) {
    *value = given;
    return true;
  }
  const std::string::size_type eq = given.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "--option needs NAME=VALUE, not '" + given + "'";
    return true;
  }
  request.options.emplace_back(given.substr(0, eq), given.substr(eq + 1));
  return true;
}

std::string ParseCommandLine(const Arguments& args, const std::set<std::string>& switches,
                             const std::set<std::string>& valueOptions, CommandLine& line) {
  bool onlyWords = false;  // after "--", every argument is a word, even one like an option
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    std::string error;
    if (onlyWords) {
      line.words.push_back(word);
    } else if (word == "--") {
      onlyWords = true;
    } else if (TakeSetOption(args, i, line.request, error)) {
      if (!error.empty()) return error;
    } else if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (switches.count(word) != 0) {
      line.switches.insert(word);
    } else if (valueOptions.count(word) != 0) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return word + " needs a value";
      line.values[word] = args[++i];
    } else if (word.size() > 1 && word[0] == '-') {
      return "unknown option '" + word + "'";
    } else {
      line.words.push_back(word);
    }
  }
  if (!line.help && line.request.isa.empty()) return "--isa NAME is needed";
  return {};
}

}  // namespace

int ReadCommandLine(const CommandSpec& spec, const Arguments& args, CommandLine& line,
                    std::ostream& out, std::ostream& err) {
  const std::string error = ParseCommandLine(args, spec.switches, spec.valueOptions, line);
  if (line.help) {
    out << spec.usage << kSetOptionsUsage;
    return FinishOutput(out, err, spec.name, 0);
  }
  if (!error.empty()) return UsageError(err, spec.name, spec.usage, error);
  return -1;
}

namespace {

// The text of a construction failure, whatever was thrown.
std::string CurrentErrorText() {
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

LoadedSet LoadSet(const SetRequest& request, const std::string& command, std::ostream& err) {
  LoadedSet loaded;
  // The installation's own database, as the manager reads it; another file as
  // GetPropertySetFromPath reads it, from its own folder: one rule for the host and the tool.
  loaded.databasePath =
      request.database.empty()
          ? Orvane::Layout::DatabaseDirectory() + Orvane::DefaultDatabaseFileName
          : request.database;
  loaded.target = Orvane::NormaliseIsaName(request.isa);
  const std::optional<Orvane::DatabaseSource> source = Orvane::DatabaseAtPath(loaded.databasePath);
  if (!source) {
    Failure(err, command, "no database file " + loaded.databasePath);
    return loaded;
  }
  loaded.readPath = source->path;
  loaded.installation = source->installation;
  loaded.ownDatabase = source->withFlashProgrammer;
  hyOptionsMap options;
  for (const auto& option : request.options) options[option.first] = option.second;

  RefPtr<Varelle> set;
  try {
    // As the manager builds a set for a host's request: generic properties included.
    set = Orvane::MakeRef<Varelle>("", loaded.target, options, true, loaded.readPath,
                                   loaded.ownDatabase, loaded.installation);
  } catch (...) {
    Failure(err, command, CurrentErrorText());
    return loaded;
  }

  if (!request.load.empty()) {
    std::string text;
    std::string error;
    if (!ReadTextFile(request.load, Orvane::XMLLoader::kMaxTextBytes, text, error)) {
      Failure(err, command, error);
      return loaded;
    }
    if (NS_FAILED(set->LoadValues(text.c_str()))) {
      Failure(err, command,
              "the saved values in " + request.load + " were refused (not a saved-values text)");
      return loaded;
    }
  }
  loaded.set = set;
  return loaded;
}

std::string DescribeSet(const LoadedSet& loaded, const SetRequest& request) {
  std::string text = loaded.target + " (--isa " + request.isa + ")";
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
  if (out) return status;
  Failure(err, command, "cannot write the output");
  return status == 0 ? 1 : status;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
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
                  std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (text.size() + got > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    text.append(buffer, got);
  }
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
