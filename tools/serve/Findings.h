// The database checker's findings for the served set's database, each attached to the entry
// (property, node or group) whose element holds the line it points at.
#pragma once

#include "SetLoader.h"
#include "SheetData.h"

namespace VarelleServe {

// {"findings": [{"id" (the entry's, or "" for the file as such), "at" ("FILE:LINE"),
// "severity", "code", "message"}...]}, from varelle check --json on the set's database with
// its target and options; the summary notes are left out. readPath is the file the set read,
// shownPath the name it is shown by (as --db gave it). It reads the file itself and touches
// no set, so it may run while the set is used on another thread.
Json FindingsFor(const std::string& readPath, const std::string& shownPath,
                 const VarelleCheck::SetRequest& request);

// The id of the entry that holds line: the last entry starting at or before it. entries are
// (start line, id) in document order; "" before the first.
std::string EntryAt(const std::vector<std::pair<std::uint64_t, std::string>>& entries, std::uint64_t line);

}  // namespace VarelleServe
