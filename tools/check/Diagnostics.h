// The checker's findings: compiler-style diagnostics with a stable code, collected per file,
// merged across the targets they hold for, and printed as text or as JSON.
#pragma once

#include "XmlScan.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace VarelleCheck::Checker {

enum class Severity { Note, Warning, Error };

const char* SeverityWord(Severity severity);

struct Note {
  std::string file;
  Position at;
  std::string message;
};

struct Diagnostic {
  Severity severity = Severity::Warning;
  std::string file;
  Position at;
  std::string code;
  std::string message;
  // The targets (sets) it was found in; empty when it is about the file as such.
  std::vector<std::string> targets;
  std::vector<Note> notes;  // printed after it, with its code
};

// The diagnostics of one file. A finding made for several targets alike is kept once, with
// the list of its targets; the summary notes come last.
class FileReport {
public:
  explicit FileReport(std::string file) : file_(std::move(file)) {}

  const std::string& File() const { return file_; }

  // Adds a diagnostic about this file (its file is this report's unless given).
  Diagnostic& Add(Severity severity, Position at, const std::string& code,
                  const std::string& message);
  // Adds a finding of one target; an equal finding (code, place, text) of an earlier target
  // gains this target instead of being repeated.
  Diagnostic* AddForTarget(const std::string& target, Severity severity, Position at,
                           const std::string& code, const std::string& message);
  void AddSummary(Position at, const std::string& message);
  // Adds a diagnostic as Add does and returns its index, for notes found later (NoteOn).
  std::size_t AddIndex(Severity severity, Position at, const std::string& code,
                       const std::string& message);
  void NoteOn(std::size_t index, Note note);

  // Whether the file holds an error, or a finding with that code, so far.
  bool HasErrors() const;
  bool Has(const std::string& code) const;

  // The targets checked, so that a finding of all of them names none.
  void SetTargets(std::vector<std::string> targets) { targets_ = std::move(targets); }

  // The findings in the order they are printed: by place, the summaries last. A finding made
  // for every target checked names no target.
  std::vector<Diagnostic> Finish() const;

private:
  std::string file_;
  std::vector<Diagnostic> diagnostics_;
  std::vector<Diagnostic> summaries_;
  std::vector<std::string> targets_;
  std::unordered_map<std::string, std::size_t> byKey_;
};

class SourceLines;

// What the command line leaves out: the codes given to --ignore, and with --quiet every
// note that stands alone (a note that belongs to a finding stays with it).
struct Filter {
  std::vector<std::string> ignored;
  bool quiet = false;
  // Adds a code to leave out; "" when taken, else why not (no such code, or an error's).
  std::string Ignore(const std::string& code);
  bool Keeps(const Diagnostic& diagnostic) const;
};
std::vector<Diagnostic> Filtered(const std::vector<Diagnostic>& diagnostics, const Filter& filter);

// The codes of the checker's findings, and those of them that are errors.
const std::vector<std::string>& KnownCodes();
bool IsErrorCode(const std::string& code);

// "file:line:column: severity: message [code]" and its notes, each followed by its source
// line and a caret under the column when sources holds the line (summaries have none).
void PrintText(const std::vector<Diagnostic>& diagnostics, std::ostream& out,
               const SourceLines* sources = nullptr);
// The lines that PrintText shows for these diagnostics, read from their files.
SourceLines SourcesOf(const std::vector<Diagnostic>& diagnostics);
// A JSON array of {file, line, column, severity, code, message, targets, notes}.
void PrintJson(const std::vector<Diagnostic>& diagnostics, std::ostream& out);

}  // namespace VarelleCheck::Checker
