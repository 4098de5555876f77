/*
 * Collects findings about one file, merges those that several targets share, and writes them as
 * text or JSON. Findings enter a FileReport through its Add functions, and Finish returns a sorted
 * copy with the summaries at the end, which Filtered can thin before PrintText or PrintJson writes
 * it. byKey_ and AddIndex refer to findings by their index in diagnostics_, so that vector may
 * only grow and must keep its order. For source excerpts, SourcesOf has to run on the diagnostics
 * before PrintText does.
 */
#include "Diagnostics.h"

#include "SourceLines.h"
#include "Utf8Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>

namespace VarelleCheck::Checker {

const char* SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      return "error";
  }
  // Reached only by a value that is none of the enumerators.
  return "note";
}

// The reference returned points into diagnostics_ and holds only until the next finding is added,
// since the vector may then move its elements. To attach notes later, use AddIndex and NoteOn.
Diagnostic& FileReport::Add(Severity severity, Position at, const std::string& code,
                            const std::string& message) {
  Diagnostic diagnostic;
  diagnostic.severity = severity;
  diagnostic.file = file_;
  diagnostic.at = at;
  diagnostic.code = code;
  diagnostic.message = message;
  diagnostics_.push_back(std::move(diagnostic));
  return diagnostics_.back();
}

Diagnostic* FileReport::AddForTarget(const std::string& target, Severity severity, Position at,
                                     const std::string& code, const std::string& message) {
  const std::string key = code + '\n' + std::to_string(at.line) + ':' +
                          std::to_string(at.column) + '\n' + message;
  auto found = byKey_.find(key);
  if (found != byKey_.end()) {
    // The same target may be appended twice; Finish removes the repeats.
    diagnostics_[found->second].targets.push_back(target);
    return nullptr;  // its notes are there already
  }
  // The size is taken before Add, when it is still the index the new finding will get.
  byKey_.emplace(key, diagnostics_.size());
  Diagnostic& added = Add(severity, at, code, message);
  added.targets.push_back(target);
  return &added;
}

std::size_t FileReport::AddIndex(Severity severity, Position at, const std::string& code,
                                const std::string& message) {
  Add(severity, at, code, message);
  return diagnostics_.size() - 1;
}

void FileReport::NoteOn(std::size_t index, Note note) {
  // An index that no finding has makes at() throw std::out_of_range.
  diagnostics_.at(index).notes.push_back(std::move(note));
}

// Summaries are kept in their own vector, so HasErrors, Has and the sort in Finish do not see
// them.
void FileReport::AddSummary(Position at, const std::string& message) {
  Diagnostic summary;
  summary.severity = Severity::Note;
  summary.file = file_;
  summary.at = at;
  summary.code = "summary";
  summary.message = message;
  summaries_.push_back(std::move(summary));
}

bool FileReport::HasErrors() const {
  return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::Error; });
}

bool FileReport::Has(const std::string& code) const {
  return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                     [&](const Diagnostic& d) { return d.code == code; });
}

std::vector<Diagnostic> FileReport::Finish() const {
  std::vector<std::string> all = targets_;
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::vector<Diagnostic> out = diagnostics_;
  // Messages about other files (a schema, a DTD) first, then this file's by place.
  std::stable_sort(out.begin(), out.end(), [this](const Diagnostic& a, const Diagnostic& b) {
    // False sorts before true, which puts other files first. Findings at the same place keep the
    // order they were added in, as the sort is stable.
    return std::make_tuple(a.file == file_, a.at.line, a.at.column) <
           std::make_tuple(b.file == file_, b.at.line, b.at.column);
  });
  for (Diagnostic& d : out) {
    std::sort(d.targets.begin(), d.targets.end());
    d.targets.erase(std::unique(d.targets.begin(), d.targets.end()), d.targets.end());
    // Both lists are sorted and free of repeats by now, so plain equality compares them as sets.
    // With a and b checked, the targets b, a, b become a, b and are cleared; b alone stays. When a
    // single target is checked, its name is never shown.
    if (d.targets == all) d.targets.clear();  // holds for every target checked
  }
  out.insert(out.end(), summaries_.begin(), summaries_.end());
  return out;
}

namespace {

std::string Place(const std::string& file, Position at) {
  return file + ':' + std::to_string(at.line) + ':' + std::to_string(at.column);
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ", ";
    text += word;
  }
  return text;
}

// One line of text whatever a message quotes: control characters as \xNN.
std::string OneLine(const std::string& text) {
  static const char* const kHex = "0123456789abcdef";
  std::string line;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test for less than 0x20
    // and be escaped; the cast keeps UTF-8 text as it is. A tab, 0x09, becomes \x09.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

bool Filter::Keeps(const Diagnostic& diagnostic) const {
  // Summaries have severity Note as well, so quiet drops them too.
  if (quiet && diagnostic.severity == Severity::Note) return false;
  return std::find(ignored.begin(), ignored.end(), diagnostic.code) == ignored.end();
}

std::vector<Diagnostic> Filtered(const std::vector<Diagnostic>& diagnostics, const Filter& filter) {
  std::vector<Diagnostic> kept;
  for (const Diagnostic& d : diagnostics) {
    if (filter.Keeps(d)) kept.push_back(d);
  }
  return kept;
}

namespace {

// Errors first: --ignore takes none of them, as the library refuses such a file.
const char* const kErrorCodes[] = {"not-well-formed", "schema-error",   "not-a-number",
                                   "missing-number",  "children-cycle", "outside-reference",
                                   "bounds-exceeded", "build-refused",  "unreadable"};
// A code that stands in neither table is refused by Filter::Ignore, so a new one has to be entered
// here or among the errors. Having "summary" here lets the summaries be left out by code.
const char* const kOtherCodes[] = {
    "duplicate-id",          "multiple-parents",     "duplicate-child",
    "undefined-child",       "unlisted-entry",       "parent-after-child",
    "empty-container",       "id-white-space",       "dangling-rule-source",
    "dangling-rule-target",  "impossible-rule-value", "rule-reset-cycle",
    "empty-condition",       "misplaced-condition",  "missing-value",
    "unknown-keyword",       "dangling-option-target", "unknown-option",
    "unknown-element",       "unknown-attribute",    "ignored-element",
    "unknown-value-type",    "marker-content",       "missing-name",
    "missing-id",            "missing-value-type",   "missing-values",
    "missing-action",        "bounds-reversed",      "default-out-of-bounds",
    "default-not-a-choice",  "number-truncated",     "no-target",
    "unknown-target",        "unmapped-target",      "translator-unmatchable",
    "translator-shadowed",   "missing-part-file",    "summary",
    "checker-mismatch"};

}  // namespace

const std::vector<std::string>& KnownCodes() {
  // Built once, at the first call, so the reference returned stays valid for later callers.
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> all(std::begin(kErrorCodes), std::end(kErrorCodes));
    all.insert(all.end(), std::begin(kOtherCodes), std::end(kOtherCodes));
    return all;
  }();
  return codes;
}

bool IsErrorCode(const std::string& code) {
  return std::find(std::begin(kErrorCodes), std::end(kErrorCodes), code) != std::end(kErrorCodes);
}

std::string Filter::Ignore(const std::string& code) {
  // An unknown code is ruled out first, so each refusal gets its own message: build-refused is
  // known but an error, while missing-name is taken.
  const std::vector<std::string>& known = KnownCodes();
  if (std::find(known.begin(), known.end(), code) == known.end()) {
    return "--ignore: no code '" + code + "'";
  }
  if (IsErrorCode(code)) return "--ignore: '" + code + "' is an error, which cannot be left out";
  ignored.push_back(code);
  return {};
}

SourceLines SourcesOf(const std::vector<Diagnostic>& diagnostics) {
  SourceLines sources;
  for (const Diagnostic& d : diagnostics) {
    // These conditions must match those in PrintText, which shows no excerpt for a summary but one
    // for each note. All places are asked for before the single Read.
    if (d.code != "summary") sources.Want(d.file, d.at.line);
    for (const Note& note : d.notes) sources.Want(note.file, note.at.line);
  }
  sources.Read();
  return sources;
}

void PrintText(const std::vector<Diagnostic>& diagnostics, std::ostream& out,
               const SourceLines* sources) {
  const auto excerpt = [&](const std::string& file, Position at) {
    if (sources != nullptr) out << sources->Excerpt(file, at);
  };
  for (const Diagnostic& d : diagnostics) {
    // File names, messages and targets may hold line breaks, which would split a diagnostic over
    // several lines, so each goes through OneLine.
    out << OneLine(Place(d.file, d.at)) << ": " << SeverityWord(d.severity) << ": "
        << OneLine(d.message);
    if (!d.targets.empty()) out << " (target " << OneLine(Joined(d.targets)) << ')';
    out << " [" << d.code << "]\n";
    if (d.code != "summary") excerpt(d.file, d.at);
    for (const Note& note : d.notes) {
      out << OneLine(Place(note.file, note.at)) << ": note: " << OneLine(note.message) << " ["
          << d.code << "]\n";
      excerpt(note.file, note.at);
    }
  }
}

void PrintJson(const std::vector<Diagnostic>& diagnostics, std::ostream& out) {
  // Made an array explicitly, so that no findings print as [] and not as null.
  nlohmann::json array = nlohmann::json::array();
  for (const Diagnostic& d : diagnostics) {
    nlohmann::json notes = nlohmann::json::array();
    for (const Note& note : d.notes) {
      notes.push_back({{"file", note.file},
                       {"line", note.at.line},
                       {"column", note.at.column},
                       {"message", note.message}});
    }
    array.push_back({{"file", d.file},
                     {"line", d.at.line},
                     {"column", d.at.column},
                     {"severity", SeverityWord(d.severity)},
                     {"code", d.code},
                     {"message", d.message},
                     {"targets", d.targets},
                     {"notes", notes}});
  }
  // Strings from the local code page, and replacement characters for bytes that are not UTF-8
  // even so, rather than an exception.
  VarelleTools::LocalStringsToUtf8(array);
  out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace VarelleCheck::Checker
