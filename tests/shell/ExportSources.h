// The two ways a test reaches the export: the library's objects linked into the test, and the
// staged shared library loaded at run time as a host loads it.
#pragma once

#include "VarelleContract.h"

#include <ostream>
#include <string>

namespace ShellTest {

struct ExportSource {
  const char* name;
  VarelleCreateInstanceFn (*get)();
};

VarelleCreateInstanceFn InProcessExport();
// Loads <stage>/bin/libVarelle.so once and keeps it loaded; null (with a test failure) when the
// library or its export is missing.
VarelleCreateInstanceFn StagedExport();

std::string StagedLibraryPath();

inline void PrintTo(const ExportSource& source, std::ostream* out) { *out << source.name; }

}  // namespace ShellTest
