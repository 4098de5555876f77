#include "Values.h"

#include "Console.h"
#include "VarelleClient.h"
#include "hyIBooleanProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringProperty.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace VarelleHost {
namespace {

using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleClient::Ref;

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Writes text to path and reports the first error as its errno text in error. The stream is
// flushed and closed before anything is judged: a write into a buffer says nothing about the
// disk, and a full disk shows only when the buffer goes out.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  int failure = 0;  // the first errno seen
  auto note = [&failure] {
    if (failure == 0) failure = errno != 0 ? errno : EIO;
  };
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) note();
  if (std::fflush(file) != 0) note();
  if (std::fclose(file) != 0) note();
  if (failure == 0) return true;
  error = std::strerror(failure);
  return false;
}

bool ParseInteger(const std::string& text, PRInt32& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<PRInt32>(v);
  return true;
}

}  // namespace

bool Assign(hyIVarelle* set, const std::string& id, const std::string& text) {
  Ref<hyIProperty> property;
  set->GetProperty(id.c_str(), property.Receive());
  if (!property) {
    std::fprintf(stderr, "varelle: no property with the id '%s'\n", id.c_str());
    return false;
  }
  nsresult rv = NS_OK;
  if (auto b = QueryTo<hyIBooleanProperty>(property)) {
    PRInt32 value = 0;
    if (text == "true" || text == "on") value = 1;
    else if (text == "false" || text == "off") value = 0;
    else if (!ParseInteger(text, value)) {
      std::fprintf(stderr, "varelle: '%s' is not a Boolean value for %s (true, false or a number)\n",
                   text.c_str(), id.c_str());
      return false;
    }
    rv = b->SetValue(value);
  } else if (auto n = QueryTo<hyINumericProperty>(property)) {
    PRInt32 value = 0;
    if (!ParseInteger(text, value)) {
      std::fprintf(stderr, "varelle: '%s' is not a 32-bit number for %s\n", text.c_str(), id.c_str());
      return false;
    }
    rv = n->SetValue(value);
  } else if (auto s = QueryTo<hyIStringProperty>(property)) {
    rv = s->SetValue(text.c_str());
  } else {
    std::fprintf(stderr, "varelle: the property '%s' holds no value\n", id.c_str());
    return false;
  }
  if (NS_FAILED(rv)) {
    Print("set %s=%s refused: %s\n", id.c_str(), text.c_str(), Hex(rv).c_str());
  }
  return true;
}

bool LoadSavedValues(hyIVarelle* set, const std::string& file, bool asDefaults) {
  if (file.empty()) return true;
  std::string text;
  if (!ReadWholeFile(file, text)) {
    Failure("cannot read " + file);
    return false;
  }
  const nsresult rv = asDefaults ? set->LoadDefaultValues(text.c_str()) : set->LoadValues(text.c_str());
  if (NS_FAILED(rv)) {
    Failure("the saved values in " + file + " were refused (" + Hex(rv) + ")");
    return false;
  }
  return true;
}

int SaveValuesTo(hyIVarelle* set, const std::string& file, bool subtree, const std::string& subtreeId,
                 bool quiet) {
  if (file.empty()) return 0;
  HostString text;
  const nsresult rv = subtree ? set->SavePropertyValues(subtreeId.c_str(), text.Out()) : set->SaveValues(text.Out());
  if (NS_FAILED(rv)) return Failure("saving values failed (" + Hex(rv) + ")");
  if (std::string error; !WriteWholeFile(file, text.str(), error)) {
    return Failure("cannot write " + file + ": " + error);
  }
  if (!quiet) {
    Print("saved %s to %s\n", subtree ? ("the values under " + subtreeId).c_str() : "the values", file.c_str());
  }
  return 0;
}

}  // namespace VarelleHost
