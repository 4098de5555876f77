// The OS layer's calls on files: the size of a regular file, what a path names for reading,
// and replacing a file so that a failed write leaves the old one as it was.
#include "support/TestSupport.h"

#include "os/Files.h"
#include "os/Os.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#else
#  include <sys/stat.h>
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
#else
// The replacement keeps the attributes a user sets on a file, but not read-only, which would
// refuse the next replacement.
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
#endif

}  // namespace
