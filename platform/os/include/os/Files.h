// The operating system's calls on files: what a path names, and replacing a file's contents.
// Part of the OS layer's one interface (os/Os.h), with one implementation per platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Os {

// The size of the regular file a path names; false when it names none (missing, a directory,
// a device). A plain status call by the path: std::filesystem's path operations do not
// survive an allocation failing midway.
bool RegularFileSize(const std::string& path, std::uintmax_t& size);

// Whether a path names something this program can open for reading, and whether that is a
// regular file: 0 when it can be opened (regular then tells), else the C runtime's error code
// (errno) of the failure, ENOENT when the path names nothing. POSIX systems open it without
// waiting, so that a pipe named by mistake is refused rather than read. On Windows a path the
// system cannot make full within MAX_PATH gives ENAMETOOLONG (the C runtime calls such a path
// missing), and the status is asked before opening, since opening a folder fails for lack of
// rights rather than as what it is.
int ProbeReadableFile(const std::string& path, bool& regular);

// How a replacement may treat the file it replaces.
struct ReplaceOptions {
  // Replace a file that is read-only for the caller, as an editor's forced write does: on
  // POSIX systems a file whose mode gives the caller no write permission, on Windows one with
  // the read-only attribute. The file keeps that mode or attribute.
  bool force = false;
};

// Whether POSIX permission bits let a caller write a file, as a save judges a file read-only:
// for root (user 0), which may write any file, a file no one may write (no write bit at all)
// is read-only all the same; for any other caller the bit of the class its ids fall in
// decides: owner, else group (the effective group or one of the others it belongs to), else
// others. Text only: nothing is asked of the system.
inline bool ModeLetsWrite(std::uint32_t mode, std::uint32_t fileUser, std::uint32_t fileGroup,
                          std::uint32_t user, const std::vector<std::uint32_t>& groups) {
  if (user == 0) return (mode & 0222) != 0;
  if (fileUser == user) return (mode & 0200) != 0;
  for (const std::uint32_t group : groups) {
    if (group == fileGroup) return (mode & 0020) != 0;
  }
  return (mode & 0002) != 0;
}

// What a replacement refused before it wrote anything, apart from a system call failing.
enum class ReplaceRefusal {
  kNone,
  kReadOnly,     // the file is read-only for the caller and force was not given
  kForeignLink,  // a link the caller must not follow (see below)
};

// Writes text to path. A regular file (or one not there yet) is written as a temporary file
// ".NAME.varelle-..." beside it, flushed to the disk and moved over it, with the old file's
// permissions (a new file gets the umask's); anything else is written in place. On failure
// the old file stays as it was, the temporary file is removed, error holds the system's text
// of the first failure (or the reason of a refusal), and refusal, when given, says whether
// and why the file was refused.
//
// A link is followed to the file it names (one that names nothing is refused), except where
// the kernel's protected-symlinks rule would not follow it: a link in a sticky folder that
// everyone may write to, owned neither by the caller (its effective user) nor by the folder's
// owner, is refused, whether or not the kernel applies the rule; every link of a chain is
// judged so. A file that is read-only for the caller is refused unless options.force is given.
// A file with several hard links is written in place, after a temporary copy beside it has
// shown that the whole text can be written, so that every name keeps the file.
//
// POSIX systems: read-only is judged by the mode bits as ModeLetsWrite does. The
// new file keeps the old one's owner and group where the caller may give them (root), and
// otherwise the group where the caller belongs to it. While the temporary file exists, a
// SIGHUP, SIGINT, SIGQUIT, SIGTERM or SIGXFSZ (a write past the file-size limit) that would
// end the process removes it first, then ends the process as the signal would have; a signal
// the process ignores or handles itself is left as it is, and the handlers are as before once
// the call returns. Saves of several threads are taken one at a time.
//
// Windows: the new file keeps the old one's attributes (read-only too, with force), a
// directory is refused, and a device name is written in place. Links are reparse points,
// followed to the file they name; the hard links are the file's link count.
bool ReplaceFileSafely(const std::string& path, const std::string& text, std::string& error,
                       const ReplaceOptions& options = {}, ReplaceRefusal* refusal = nullptr);

}  // namespace Os
