// The OS layer's calls on files: the size of a regular file, what a path names for reading,
// and replacing a file so that a failed write leaves the old one as it was.
#include "support/TestSupport.h"

#include "os/Files.h"
#include "os/Os.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#else
#  include <signal.h>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const std::string kDevice = "NUL";
#else
const std::string kDevice = "/dev/null";
#endif

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file made read-only, as a user makes it: mode 0444, or the read-only attribute.
bool MakeReadOnly(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         ::SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
#else
  return ::chmod(path.c_str(), 0444) == 0;
#endif
}

bool IsReadOnly(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct ::stat status;
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == 0444;
#endif
}

// The number of names a file has (the C runtime's status gives 1 always on Windows).
std::uintmax_t LinkCount(const std::string& path) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = ::GetFileInformationByHandle(file, &information) != 0;
  ::CloseHandle(file);
  return known ? information.nNumberOfLinks : 0;
#else
  return fs::hard_link_count(path);
#endif
}

void MakeWritable(const std::string& path) {
#ifdef _WIN32
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  ::chmod(path.c_str(), 0644);
#endif
}

TEST(OsFiles, RegularFileSizeAnswersForRegularFilesOnly) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "db.xml", std::string(1234, 'x'));
  const std::string empty = TestSupport::WriteFile(dir + "empty.xml", "");
  struct Case {
    std::string path;
    bool regular;
    std::uintmax_t size;
  };
  const std::vector<Case> cases = {
      {file, true, 1234},
      {empty, true, 0},
      {dir, false, 0},
      {dir + "missing.xml", false, 0},
      {kDevice, false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    std::uintmax_t size = 77;
    EXPECT_EQ(Os::RegularFileSize(c.path, size), c.regular) << c.path;
    EXPECT_EQ(size, c.regular ? c.size : 77) << c.path;
  }
}

TEST(OsFiles, AProbeTellsReadableFilesFromFoldersAndMissingNames) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "db.xml", "<x/>");
  fs::create_directory(dir + "folder");
  struct Case {
    std::string path;
    int failure;
    bool regular;
  };
  std::vector<Case> cases = {
      {file, 0, true},
      {dir + "folder", 0, false},
      {dir + "missing.xml", ENOENT, false},
      {dir + "missing/db.xml", ENOENT, false},
#ifndef _WIN32
      {kDevice, 0, false},
#endif
  };
#ifndef _WIN32
  // A pipe is opened without waiting for a writer, and is no regular file.
  const std::string pipe = dir + "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  cases.push_back({pipe, 0, false});
#endif
  for (const Case& c : cases) {
    bool regular = !c.regular;
    EXPECT_EQ(Os::ProbeReadableFile(c.path, regular), c.failure) << c.path;
    if (c.failure == 0) {
      EXPECT_EQ(regular, c.regular) << c.path;
    }
  }
}

TEST(OsFiles, ReplacingWritesTheWholeTextAndLeavesNoTemporaryFile) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "values.properties", std::string(5000, 'o'));
  struct Case {
    std::string path;
    std::string text;
  };
  const std::vector<Case> cases = {
      {file, "new"},                    // shorter than the old text: nothing of it stays
      {file, std::string(70000, 'n')},  // longer
      {file, ""},
      {dir + "fresh.properties", "first"},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(Os::ReplaceFileSafely(c.path, c.text, error)) << c.path << ": " << error;
    EXPECT_EQ(TestSupport::ReadFile(c.path), c.text) << c.path;
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"fresh.properties", "values.properties"}));
  // A device cannot be moved over: it is written in place.
  std::string error;
  EXPECT_TRUE(Os::ReplaceFileSafely(kDevice, "discarded", error)) << error;
}

TEST(OsFiles, AFailedReplacementSaysWhyAndLeavesTheOldFileAsItWas) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "values.properties", "old");
  fs::create_directory(dir + "folder");
  struct Case {
    std::string path;
    std::string error;  // the system's text, or empty for any text
  };
  const std::vector<Case> cases = {
      {dir + "missing/values.properties", ""},
#ifdef _WIN32
      {dir + "folder", "it is a directory"},
      {"", ""},
      {file + std::string("\0x", 2), ""},
#else
      {dir + "folder", "Is a directory"},
#endif
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Os::ReplaceFileSafely(c.path, "new", error)) << c.path;
    EXPECT_FALSE(error.empty()) << c.path;
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.path;
    }
  }
  EXPECT_EQ(TestSupport::ReadFile(file), "old");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder", "values.properties"}));
  EXPECT_FALSE(fs::exists(dir + "missing"));
  EXPECT_TRUE(fs::is_empty(dir + "folder"));
}

// A file with several names is written in place, so every name keeps the one file; nothing
// but the names stays in the folder. Read-only and forced, it is written in place all the same
// and is read-only again after.
TEST(OsFiles, AFileWithSeveralHardLinksKeepsThemAll) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "values.xml", std::string(3000, 'o'));
  const std::string other = dir + "other-name.xml";
  fs::create_hard_link(file, other);
  for (const std::string& text : {std::string("short"), std::string(70000, 'n'), std::string()}) {
    std::string error;
    ASSERT_TRUE(Os::ReplaceFileSafely(file, text, error)) << error;
    EXPECT_EQ(TestSupport::ReadFile(other), text);
    EXPECT_TRUE(fs::equivalent(file, other));
    EXPECT_EQ(LinkCount(file), 2u);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"other-name.xml", "values.xml"}));
  }
  ASSERT_TRUE(MakeReadOnly(file));
  Os::ReplaceOptions forced;
  forced.force = true;
  std::string error;
  ASSERT_TRUE(Os::ReplaceFileSafely(file, "forced", error, forced)) << error;
  EXPECT_EQ(TestSupport::ReadFile(other), "forced");
  EXPECT_TRUE(IsReadOnly(file));
  EXPECT_EQ(LinkCount(file), 2u);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"other-name.xml", "values.xml"}));
  MakeWritable(file);
}

#ifndef _WIN32
// A link stays a link and the file it names gets the text; a link that names nothing is
// refused. The replacement keeps the old file's permissions, a new file gets the umask's.
TEST(OsFiles, ReplacingFollowsLinksAndKeepsPermissionsOnPosix) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "real.properties", "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(TestSupport::MakeLink("real.properties", dir + "link.properties"));
  ASSERT_TRUE(TestSupport::MakeLink("nothing.properties", dir + "dangling.properties"));

  std::string error;
  ASSERT_TRUE(Os::ReplaceFileSafely(dir + "link.properties", "through the link", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir + "link.properties"));
  EXPECT_EQ(TestSupport::ReadFile(file), "through the link");
  struct ::stat status;
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  EXPECT_FALSE(Os::ReplaceFileSafely(dir + "dangling.properties", "x", error));
  EXPECT_EQ(error.rfind("the link names no file (", 0), 0u) << error;
  EXPECT_FALSE(fs::exists(dir + "nothing.properties"));

  const mode_t mask = ::umask(027);
  const bool created = Os::ReplaceFileSafely(dir + "new.properties", "x", error);
  ::umask(mask);
  ASSERT_TRUE(created) << error;
  ASSERT_EQ(::stat((dir + "new.properties").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// The uid and gid the tests give files and links of another user.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct ::stat StatusOf(const std::string& path) {
  struct ::stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

// A link is followed only where the kernel's protected-symlinks rule would follow it: not a
// link in a sticky folder all may write to, owned by someone who is neither the caller nor
// the folder's owner. Built as root, with links and folders given to another user.
TEST(OsFiles, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string dir = TestSupport::ScratchDir();
  const std::string precious = TestSupport::WriteFile(dir + "precious.txt", "precious");
  struct Case {
    const char* folder;
    mode_t mode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const std::vector<Case> cases = {
      {"sticky", 01777, 0, kOtherUser, false},          // /tmp-like, another user's link
      {"sticky-mine", 01777, 0, 0, true},               // the caller's own link
      {"sticky-theirs", 01777, kOtherUser, kOtherUser, true},  // the folder's owner's link
      {"open", 0777, 0, kOtherUser, true},              // not sticky
      {"sticky-closed", 01775, 0, kOtherUser, true},    // not writable by all
  };
  for (const Case& c : cases) {
    const std::string folder = dir + c.folder + "/";
    ASSERT_TRUE(fs::create_directory(folder));
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, 0), 0);
    ASSERT_TRUE(TestSupport::MakeLink(precious, folder + "values.xml"));
    ASSERT_EQ(::lchown((folder + "values.xml").c_str(), c.linkOwner, kOtherGroup), 0);
    std::string error;
    Os::ReplaceRefusal refusal = Os::ReplaceRefusal::kNone;
    const bool replaced = Os::ReplaceFileSafely(folder + "values.xml", "<saved/>", error, {}, &refusal);
    EXPECT_EQ(replaced, c.followed) << c.folder << ": " << error;
    EXPECT_EQ(TestSupport::ReadFile(precious), c.followed ? "<saved/>" : "precious") << c.folder;
    EXPECT_TRUE(fs::is_symlink(folder + "values.xml")) << c.folder;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"values.xml"}) << c.folder;
    if (!c.followed) {
      EXPECT_EQ(refusal, Os::ReplaceRefusal::kForeignLink) << c.folder;
      EXPECT_EQ(error, "the link " + folder + "values.xml belongs to user 65534 in a sticky folder "
                       "all may write to, and is not followed");
    }
    TestSupport::WriteFile(precious, "precious");
  }
  // Every link of a chain is judged: the caller's own link leading to the other user's.
  ASSERT_TRUE(TestSupport::MakeLink(dir + "sticky/values.xml", dir + "mine.xml"));
  std::string error;
  EXPECT_FALSE(Os::ReplaceFileSafely(dir + "mine.xml", "<saved/>", error)) << error;
  EXPECT_EQ(TestSupport::ReadFile(precious), "precious");
}

// The rule that judges a file read-only: the class the caller falls in decides, and root,
// which may write any file, still finds a file read-only that no one may write.
TEST(OsFiles, TheModeRuleJudgesByTheCallersClassAndRootOnlyByNoWriteBitAtAll) {
  constexpr std::uint32_t kUser = 1000, kGroup = 100, kOther = 2000, kOtherGroup = 200;
  const struct {
    std::uint32_t mode, fileUser, fileGroup, user;
    std::vector<std::uint32_t> groups;
    bool writable;
  } cases[] = {
      {0644, kUser, kGroup, kUser, {kGroup}, true},
      {0444, kUser, kGroup, kUser, {kGroup}, false},
      {0464, kUser, kGroup, kUser, {kGroup}, false},  // the owner's bit, not the group's
      {0464, kOther, kGroup, kUser, {kGroup}, true},
      {0646, kOther, kGroup, kUser, {kGroup}, false},  // the group's bit, not the others'
      {0464, kOther, kGroup, kUser, {kOtherGroup, kGroup}, true},  // a supplementary group
      {0664, kOther, kOtherGroup, kUser, {kGroup}, false},
      {0666, kOther, kOtherGroup, kUser, {kGroup}, true},
      {0644, kOther, kOtherGroup, 0, {0}, true},  // root saves over another user's file
      {0200, kOther, kOtherGroup, 0, {0}, true},
      {0444, 0, 0, 0, {0}, false},  // no one may write it: read-only for root too
      {0555, kOther, kOtherGroup, 0, {0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Os::ModeLetsWrite(c.mode, c.fileUser, c.fileGroup, c.user, c.groups), c.writable)
        << std::oct << c.mode << std::dec << " of " << c.fileUser << " for " << c.user;
  }
}

// A file that is read-only for the caller is refused unless forced; forced, it is replaced
// and keeps its mode and owner.
TEST(OsFiles, AReadOnlyFileIsReplacedOnlyWhenForcedAndKeepsItsMode) {
  const bool root = ::geteuid() == 0;
  enum Owner { kCaller, kOtherInCallersGroup, kOther };  // the last two need root
  struct Case {
    mode_t mode;
    Owner owner;
    bool writableByUser;  // for a caller that is not root
    bool writableByRoot;
  };
  const std::vector<Case> cases = {
      {0444, kCaller, false, false}, {0400, kCaller, false, false}, {0464, kCaller, false, true},
      {0644, kCaller, true, true},   {0200, kCaller, true, true},
      {0464, kOtherInCallersGroup, true, true}, {0444, kOtherInCallersGroup, false, false},
      {0644, kOther, false, true},  {0555, kOther, false, false},  {0666, kOther, true, true},
  };
  const std::string dir = TestSupport::ScratchDir();
  for (const Case& c : cases) {
    if (c.owner != kCaller && !root) continue;
    const std::string name = dir + "values-" + std::to_string(c.mode) + "-" + std::to_string(c.owner) + ".xml";
    for (const bool force : {false, true}) {
      TestSupport::WriteFile(name, "old");
      ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
      if (c.owner != kCaller) {
        ASSERT_EQ(::chown(name.c_str(), kOtherUser, c.owner == kOther ? kOtherGroup : ::getegid()), 0);
      }
      Os::ReplaceOptions options;
      options.force = force;
      std::string error;
      Os::ReplaceRefusal refusal = Os::ReplaceRefusal::kNone;
      const bool replaced = Os::ReplaceFileSafely(name, "new", error, options, &refusal);
      const std::string what = name + (force ? " forced" : "");
      EXPECT_EQ(replaced, (root ? c.writableByRoot : c.writableByUser) || force) << what << ": " << error;
      EXPECT_EQ(TestSupport::ReadFile(name), replaced ? "new" : "old") << what;
      if (!replaced) {
        EXPECT_EQ(refusal, Os::ReplaceRefusal::kReadOnly) << what;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
        EXPECT_EQ(error, "it is read-only (its mode " + std::string(mode) +
                             " gives this user no write permission)");
      }
      const struct ::stat status = StatusOf(name);
      EXPECT_EQ(status.st_mode & 07777, c.mode) << what;
      EXPECT_EQ(status.st_uid, c.owner == kCaller ? ::geteuid() : kOtherUser) << what;
      ::chmod(name.c_str(), 0644);
      ::unlink(name.c_str());
    }
  }
  EXPECT_TRUE(Names(dir).empty()) << "a temporary file is left behind";
}

// Root saving over another user's file leaves it theirs.
TEST(OsFiles, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "values.xml", "old");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherGroup), 0);
  std::string error;
  ASSERT_TRUE(Os::ReplaceFileSafely(file, "new", error)) << error;
  const struct ::stat status = StatusOf(file);
  EXPECT_EQ(status.st_uid, kOtherUser);
  EXPECT_EQ(status.st_gid, kOtherGroup);
  EXPECT_EQ(status.st_mode & 07777, 0666u);
  EXPECT_EQ(TestSupport::ReadFile(file), "new");
}

// A save ended by a signal leaves no temporary file: a child writes past its file-size limit
// and is ended by SIGXFSZ, as it would be without the save; the old file stays whole. After a
// save the signals' dispositions are as before.
TEST(OsFiles, ASaveEndedByTheFileSizeSignalRemovesItsTemporaryFile) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "values.xml", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct ::rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    struct ::rlimit small {4096, 4096};
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    Os::ReplaceFileSafely(file, std::string(100000, 'x'), error);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"values.xml"}) << "a temporary file is left behind";
  EXPECT_EQ(TestSupport::ReadFile(file), "old");

  // A handler of the program's own, and the default action, are both as before after a save.
  struct ::sigaction own {};
  own.sa_handler = [](int) {};
  ::sigemptyset(&own.sa_mask);
  struct ::sigaction saved {};
  ASSERT_EQ(::sigaction(SIGTERM, &own, &saved), 0);
  struct ::sigaction before {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &before), 0);
  std::string error;
  ASSERT_TRUE(Os::ReplaceFileSafely(file, "new", error)) << error;
  struct ::sigaction term {}, interrupt {};
  ::sigaction(SIGTERM, &saved, &term);
  ::sigaction(SIGINT, nullptr, &interrupt);
  EXPECT_EQ(term.sa_handler, own.sa_handler);
  EXPECT_EQ(interrupt.sa_handler, before.sa_handler);
}
#else
// The replacement keeps the attributes a user sets on a file.
TEST(OsFiles, ReplacingKeepsTheFilesAttributesOnWindows) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = TestSupport::WriteFile(dir + "values.properties", "old");
  ASSERT_NE(::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), 0);
  std::string error;
  ASSERT_TRUE(Os::ReplaceFileSafely(file, "new", error)) << error;
  EXPECT_EQ(TestSupport::ReadFile(file), "new");
  const DWORD attributes = ::GetFileAttributesA(file.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A read-only file is refused unless forced; forced, it is replaced and keeps its attributes,
// read-only too. A link (a reparse point) to a read-only file is judged by the file it names.
TEST(OsFiles, AReadOnlyFileIsReplacedOnlyWhenForcedAndKeepsItsAttributesOnWindows) {
  const std::string dir = TestSupport::ScratchDir();
  const std::string file = dir + "values.xml";
  // Wine shows a POSIX link as the plain file it names, no reparse point: there the link's
  // row is left out.
  TestSupport::WriteFile(file, "old");
  const bool linked = TestSupport::MakeLink(file, dir + "link.xml") &&
                      (::GetFileAttributesA((dir + "link.xml").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!linked) TestSupport::RemoveAll(dir + "link.xml");
  struct Case {
    std::string path;
    DWORD attributes;
  };
  std::vector<Case> cases = {
      {file, FILE_ATTRIBUTE_READONLY},
      {file, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
  };
  if (linked) cases.push_back({dir + "link.xml", FILE_ATTRIBUTE_READONLY});
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      MakeWritable(file);
      TestSupport::WriteFile(file, "old");
      ASSERT_NE(::SetFileAttributesA(file.c_str(), c.attributes), 0);
      Os::ReplaceOptions options;
      options.force = force;
      std::string error;
      Os::ReplaceRefusal refusal = Os::ReplaceRefusal::kNone;
      const bool replaced = Os::ReplaceFileSafely(c.path, "new", error, options, &refusal);
      const std::string what = c.path + (force ? " forced" : "");
      EXPECT_EQ(replaced, force) << what << ": " << error;
      EXPECT_EQ(TestSupport::ReadFile(file), force ? "new" : "old") << what;
      if (!force) {
        EXPECT_EQ(refusal, Os::ReplaceRefusal::kReadOnly) << what;
        EXPECT_EQ(error, "it is read-only (it has the read-only attribute)") << what;
      }
      const DWORD attributes = ::GetFileAttributesA(file.c_str());
      EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), c.attributes) << what;
    }
  }
  MakeWritable(file);
  EXPECT_EQ(Names(dir).size(), linked ? 2u : 1u) << "a temporary file is left behind";
}
#endif

}  // namespace
