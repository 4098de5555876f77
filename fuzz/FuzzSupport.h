// Shared pieces of the fuzz targets: a temporary installation of the process's own, the input
// size bound, and the host's way of driving a property set (values changed through the
// property interfaces, saving, loading, restoring).
#pragma once

#include "propertyset/Varelle.h"
#include "base/RefPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FuzzSupport {

// Inputs above this size are passed over: the library's own bounds are about texts a host can
// plausibly hand over, and large inputs only slow the search down.
constexpr std::size_t kMaxInputSize = 1u << 20;

// Moves the process into a temporary installation of its own, <tmp>/Halcyra/{bin,propertyDB,
// schemas}, filled from the build tree's staged installation, so that inputs written into its
// database directory never meet another process's. The library derives its directories once,
// at load, from the path of the loaded libqm_logger.so; so the first call links the platform
// libraries into the new bin directory and executes the program again with that directory first
// in LD_LIBRARY_PATH. Call it from LLVMFuzzerInitialize; the directory goes at exit.
void EnterTemporaryInstallation(char** argv);

// The installation's database directory (the library's own view of it), ending in '/'.
std::string DatabaseDirectory();

// Writes the bytes to path, replacing the file; aborts when that fails, since every later step
// would test the wrong input.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
void WriteFile(const std::string& path, const std::string& text);

// Builds a set as the manager does; null when the library refuses the database (any exception
// from the constructor is a refusal the manager reports, not a crash).
Orvane::RefPtr<Orvane::Varelle> TryBuild(const std::string& databasePath, const std::string& target,
                                         const hyOptionsMap& options, bool includeGeneric,
                                         bool withFlashProgrammer);

// Changes the first few value properties through their interfaces (a toggle, a number at and
// past its bounds, a text and a list entry), as a host's editor would.
void ChangeSomeValues(Orvane::Varelle& set, std::size_t count);

// SaveValues, then the saved text loaded back, which must be accepted: a text the library wrote
// is one it has to read. Aborts when it is refused. Returns the saved text.
std::string SaveAndReload(Orvane::Varelle& set);

// SavePropertyValues for the first few top-level nodes (the depth-first walk over the tree).
void SaveSomeSubtrees(Orvane::Varelle& set, std::size_t count);

}  // namespace FuzzSupport
