/*
 * Changes a property set's values, one at a time from ID=VALUE text or in bulk from a saved-values
 * file, and saves them to a file. A single assignment reads the property before and after the
 * library's setter runs; the two snapshots explain a refusal or reveal a change that was ignored
 * or taken silently. In strict mode the first snapshot alone decides, before the setter is called.
 * A load reads the file into a bounded string before touching the set, and a save has the full
 * text from the set before it touches the file.
 */
#include "Values.h"

#include "Console.h"
#include "Options.h"
#include "SafeFile.h"
#include "TreeReader.h"
#include "VarelleClient.h"
#include "hyIBooleanProperty.h"
#include "hyINumericProperty.h"
#include "hyIStringProperty.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace VarelleHost {
namespace {

using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleClient::Ref;

// The longest saved-values text the library takes; a longer file is not read past it.
constexpr std::size_t kMaxSavedText = 256u << 20;

// Reads at most kMaxSavedText + 1 bytes of path, so that neither a huge file nor an endless
// one (a device, a pipe) is held whole; error says what went wrong.
// missing is set when the file does not exist.
bool ReadSavedText(const std::string& path, std::string& text, std::string& error, bool& missing) {
  // Cleared first so that an error left by an earlier call is not reported as the reason this open
  // failed; if it is still 0 afterwards, the message gives no reason.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno;
    missing = code == ENOENT;
    error = "cannot read " + path + (code != 0 ? std::string(": ") + std::strerror(code) : std::string());
    return false;
  }
  text.clear();
  char buffer[64 * 1024];
  // A file of exactly 268435456 bytes fills 4096 reads, and <= then allows one more, which tells
  // it from a longer file. At most one buffer is held beyond the limit.
  while (in && text.size() <= kMaxSavedText) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // Only bad() counts as a failure here: the short read at the end of a file sets the fail and end
  // bits too, though its bytes were appended. missing stays false, so this error is never excused
  // as an absent file.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  if (text.size() > kMaxSavedText) {
    error = path + " holds more than the " + std::to_string(kMaxSavedText) +
            " bytes a saved-values text may hold; nothing was loaded";
    return false;
  }
  return true;
}

// The whole text must be a decimal number: "12x" is refused and "010" is 10. Parsing in the wider
// type lets 2147483648 be seen as too large instead of being cut to 32 bits. out is unchanged on
// failure.
bool ParseInteger(const std::string& text, PRInt32& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<PRInt32>(v);
  return true;
}

// The text a property reads back after it took value: what the tree prints.
std::string BooleanText(PRInt32 value) {
  return value == 0 ? "false" : value == 1 ? "true" : std::to_string(value);
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// An empty choice list is taken as no restriction; otherwise the match is exact, including case.
bool OutsideChoices(const PropertyView& before, const std::string& wanted) {
  return before.type == "ChoiceList" && !before.choices.empty() &&
         std::find(before.choices.begin(), before.choices.end(), wanted) == before.choices.end();
}

// Why a property refused a value, read through its interfaces.
std::string RefusalReason(const PropertyView& before, nsresult rv, bool numeric, PRInt32 value) {
  // Without bounds, lower and upper are just their initial 0, so this result counts only together
  // with hasBounds. With bounds 1..8, a refused 9 gives "out of range 1..8", while a refused 5
  // gets the code's general meaning.
  const bool outside = value < before.lower || value > before.upper;
  if (numeric && rv == NS_ERROR_FAILURE && before.hasBounds && outside) {
    return "out of range " + std::to_string(before.lower) + ".." + std::to_string(before.upper);
  }
  return CodeMeaning(rv);
}

// The warnings for a change the library took (or ignored) without a word, as a host that
// offers only what a property allows would never make it.
void WarnAboutSilentChange(const std::string& assignment, const PropertyView& before,
                           const PropertyView& after, const std::string& wanted) {
  // Asking for the value the property already has draws no such warning, since nothing was lost.
  // The return keeps an ignored change from also being reported below as taken.
  if (before.disabled && after.value != wanted && after.value == before.value) {
    Warning(assignment + ": the property is disabled; the library ignored the change and keeps " +
            (before.quoted ? "\"" + before.value + "\"" : before.value));
    return;
  }
  if (before.readOnly) {
    Warning(assignment + ": the property is read-only; the library took the change all the same");
  }
  if (OutsideChoices(before, wanted)) {
    Warning(assignment + ": \"" + wanted + "\" is not among the choices (" + Join(before.choices) +
            "); the library took it all the same");
  }
}

// --strict: what the warnings above would say, refused before the value is offered to the
// property, so that nothing changes. False, with the message, when refused.
bool StrictAllows(const std::string& assignment, const PropertyView& before, const std::string& wanted) {
  std::string why;
  // A disabled property may be given its present value again, but a read-only one is refused even
  // then. Only the first reason that applies is reported.
  if (before.disabled && wanted != before.value) why = "the property is disabled";
  else if (before.readOnly) why = "the property is read-only";
  else if (OutsideChoices(before, wanted)) why = "\"" + wanted + "\" is not among the choices (" + Join(before.choices) + ")";
  if (why.empty()) return true;
  Failure(assignment + " refused (--strict): " + why);
  return false;
}

}  // namespace

std::string UnknownId(hyIVarelle* set, const std::string& id) {
  std::vector<std::string> ids;
  for (const TreeEntry& e : ReadSet(set, true)) ids.push_back(e.view.id);
  return "no property with the id '" + id + "'" + VarelleTools::DidYouMean(id, ids);
}

bool Assign(hyIVarelle* set, const std::string& id, const std::string& text, bool strict) {
  Ref<hyIProperty> property;
  set->GetProperty(id.c_str(), property.Receive());
  if (!property) {
    Failure(UnknownId(set, id));
    return false;
  }
  // Must be read before SetValue: the refusal reason and the warnings both compare against the
  // earlier state.
  const PropertyView before = ReadProperty(property.get());
  nsresult rv = NS_OK;
  PRInt32 number = 0;
  bool numeric = false;
  std::string wanted = text;  // the value as the property reads it back when it took it
  if (auto b = QueryTo<hyIBooleanProperty>(property)) {
    if (text == "true" || text == "on") number = 1;
    else if (text == "false" || text == "off") number = 0;
    else if (!ParseInteger(text, number)) {
      std::fprintf(stderr, "varelle: '%s' is not a Boolean value for %s (true, false or a number)\n",
                   text.c_str(), id.c_str());
      return false;
    }
    // Puts the input in the form the property reads back, so "on" becomes "true" and compares
    // equal to a current value of "true"; a number such as 2 stays "2".
    wanted = BooleanText(number);
    if (strict && !StrictAllows(id + "=" + text, before, wanted)) return false;
    rv = b->SetValue(number);
  } else if (auto n = QueryTo<hyINumericProperty>(property)) {
    if (!ParseInteger(text, number)) {
      std::fprintf(stderr, "varelle: '%s' is not a 32-bit number for %s\n", text.c_str(), id.c_str());
      return false;
    }
    numeric = true;
    wanted = std::to_string(number);
    if (strict && !StrictAllows(id + "=" + text, before, wanted)) return false;
    rv = n->SetValue(number);
  } else if (auto s = QueryTo<hyIStringProperty>(property)) {
    if (strict && !StrictAllows(id + "=" + text, before, wanted)) return false;
    rv = s->SetValue(text.c_str());
  } else {
    std::fprintf(stderr, "varelle: the property '%s' holds no value\n", id.c_str());
    return false;
  }
  const std::string assignment = id + "=" + text;
  if (NS_FAILED(rv)) {
    std::fprintf(stderr, "varelle: %s refused: %s: %s\n", assignment.c_str(), CodeName(rv).c_str(),
                 RefusalReason(before, rv, numeric, number).c_str());
    return false;
  }
  // The property is read again because a successful result code does not show whether the value
  // really changed.
  WarnAboutSilentChange(assignment, before, ReadProperty(property.get()), wanted);
  return true;
}

bool LoadSavedValues(hyIVarelle* set, const std::string& file, bool asDefaults, bool missingIsEmpty) {
  if (file.empty()) return true;
  std::string text, error;
  bool missing = false;
  if (!ReadSavedText(file, text, error, missing)) {
    // Only a file that does not exist is excused; one that exists but cannot be opened still fails
    // with a message.
    if (missing && missingIsEmpty) return true;
    Failure(error);
    return false;
  }
  const nsresult rv = asDefaults ? set->LoadDefaultValues(text.c_str()) : set->LoadValues(text.c_str());
  if (NS_FAILED(rv)) {
    Failure("the saved values in " + file + " were refused (" + Describe(rv) + ")");
    return false;
  }
  return true;
}

int SaveValuesTo(hyIVarelle* set, const std::string& file, bool subtree, const std::string& subtreeId,
                 bool force, bool quiet) {
  if (file.empty()) return 0;
  HostString text;
  const nsresult rv = subtree ? set->SavePropertyValues(subtreeId.c_str(), text.Out()) : set->SaveValues(text.Out());
  if (NS_FAILED(rv)) return Failure("saving values failed (" + Describe(rv) + ")");
  // Reached only once the set has delivered its text, so a failed save call leaves the existing
  // file alone.
  if (std::string error; !VarelleTools::ReplaceFileSafely(file, text.str(), force, error)) {
    return Failure("cannot write " + file + ": " + error);
  }
  if (!quiet) {
    // The joined string is a temporary that lives until the Print call ends, so its c_str() stays
    // valid while it is printed.
    Print("saved %s to %s\n", subtree ? ("the values under " + subtreeId).c_str() : "the values", file.c_str());
  }
  return 0;
}

}  // namespace VarelleHost
