// The OS layer's one way to open a file of the installation for reading: without waiting,
// a regular file only, inside the folders it may lie in, judged on the opened handle, and
// read from that handle.
#include "support/TestSupport.h"

#include "os/OpenFile.h"
#include "os/Os.h"

#ifndef _WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include <string>
#include <vector>

namespace {

using Os::OpenFailure;

std::string Read(const Os::ReadableFile& file) {
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  std::uint32_t error = 0;
  const std::int64_t read = file.ReadAt(0, &text[0], text.size(), error);
  EXPECT_EQ(read, static_cast<std::int64_t>(text.size())) << "error " << error;
  return text;
}

// A database folder with a file, a subfolder, and a file outside it.
struct Folders {
  std::string top = TestSupport::ScratchDir() + "open/";
  std::string db = top + "db/";
  std::string outside = top + "outside/";
  Folders() {
    TestSupport::WriteFile(db + "file.xml", "inside text");
    TestSupport::WriteFile(db + "sub/deeper.xml", "deeper text");
    TestSupport::WriteFile(outside + "secret.xml", "outside text");
  }
};

TEST(OsOpenFile, OpensARegularFileInsideItsFolderAndReadsItFromTheStartEachTime) {
  const Folders f;
  Os::ReadableFile file;
  const Os::OpenResult opened = Os::OpenReadableFile(f.db + "file.xml", {f.db}, file);
  ASSERT_TRUE(opened) << opened.reason;
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Path(), f.db + "file.xml");
  EXPECT_EQ(file.Size(), 11u);
  EXPECT_EQ(Read(file), "inside text");
  EXPECT_EQ(Read(file), "inside text") << "a second read starts at offset 0 again";
  char tail[4] = {};
  std::uint32_t error = 0;
  EXPECT_EQ(file.ReadAt(7, tail, 4, error), 4);
  EXPECT_EQ(std::string(tail, 4), "text");
  EXPECT_EQ(file.ReadAt(11, tail, 4, error), 0) << "the end reads nothing";

  // Moved, the handle goes along; the moved-from file is closed.
  Os::ReadableFile moved(std::move(file));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Read(moved), "inside text");
}

TEST(OsOpenFile, RefusesWhatIsNoRegularFileInsideTheFolders) {
  const Folders f;
  ASSERT_TRUE(TestSupport::MakeLink("../outside/secret.xml", f.db + "out-link.xml"));
  ASSERT_TRUE(TestSupport::MakeLink("sub/deeper.xml", f.db + "in-link.xml"));
  ASSERT_TRUE(TestSupport::MakeLink(f.outside, f.db + "out-folder"));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((f.db + "pipe.xml").c_str(), 0600), 0);
#endif
  struct Case {
    std::string path;
    std::vector<std::string> folders;
    OpenFailure failure;
  };
  const std::vector<Case> cases = {
      {f.db + "sub/deeper.xml", {f.db}, OpenFailure::None},
      {f.db + "in-link.xml", {f.db}, OpenFailure::None},  // a link that stays inside
      {f.db + "missing.xml", {f.db}, OpenFailure::Missing},
      {f.db + "missing/x.xml", {f.db}, OpenFailure::Missing},
      {f.db + "sub", {f.db}, OpenFailure::NotRegular},
      {f.db + "out-link.xml", {f.db}, OpenFailure::Outside},
      {f.db + "out-folder/secret.xml", {f.db}, OpenFailure::Outside},
      {f.db + "../outside/secret.xml", {f.db}, OpenFailure::Outside},
      {f.outside + "secret.xml", {f.db}, OpenFailure::Outside},
      // Either of two folders will do; no folder checks nothing but the kind.
      {f.outside + "secret.xml", {f.db, f.outside}, OpenFailure::None},
      {f.db + "out-link.xml", {}, OpenFailure::None},
      {f.db + "sub", {}, OpenFailure::NotRegular},
      {"", {}, OpenFailure::Missing},
#ifndef _WIN32
      // A pipe without a writer: refused at once, not waited for.
      {f.db + "pipe.xml", {f.db}, OpenFailure::NotRegular},
      {f.db + "pipe.xml", {}, OpenFailure::NotRegular},
      {"/dev/null", {}, OpenFailure::NotRegular},
#else
      // Device names, by their text: each would open the device and wait on it.
      {f.db + "COM1._FlashProperties.xml", {f.db}, OpenFailure::NotRegular},
      {f.db + "COM1:_FlashProperties.xml", {f.db}, OpenFailure::NotRegular},
      {f.db + "aux._FlashProperties.xml", {f.db}, OpenFailure::NotRegular},
      {f.db + "CON._FlashProperties.xml", {f.db}, OpenFailure::NotRegular},
      {f.db + "NUL", {}, OpenFailure::NotRegular},
      {f.db + "lpt1 .txt", {}, OpenFailure::NotRegular},
      {"NUL", {}, OpenFailure::NotRegular},
      {"\\\\.\\COM1", {}, OpenFailure::NotRegular},
      {f.db + "file.xml:stream", {}, OpenFailure::NotRegular},
      // Names that only begin like one are files like any other.
      {f.db + "CONSOLE_FlashProperties.xml", {f.db}, OpenFailure::Missing},
      {f.db + "FILE.XML", {f.db}, OpenFailure::None},
#endif
  };
  for (const Case& c : cases) {
    Os::ReadableFile file;
    const Os::OpenResult opened = Os::OpenReadableFile(c.path, c.folders, file);
    EXPECT_EQ(opened.failure, c.failure) << c.path << ": " << opened.reason;
    EXPECT_EQ(file.IsOpen(), c.failure == OpenFailure::None) << c.path;
    if (c.failure != OpenFailure::None) {
      EXPECT_FALSE(opened.reason.empty()) << c.path;
    }
  }
  Os::ReadableFile file;
  const Os::OpenResult outside = Os::OpenReadableFile(f.db + "out-link.xml", {f.db}, file);
  EXPECT_NE(outside.reason.find("outside"), std::string::npos) << outside.reason;
  TestSupport::RemoveAll(f.top);
}

// Paths past MAX_PATH (260 characters) open, and are placed inside their folder, as short ones.
TEST(OsOpenFile, OpensAndPlacesPathsLongerThanMaxPath) {
  const Folders f;
  std::string deep = f.db;
  for (const char c : {'a', 'b', 'c'}) deep += std::string(100, c) + "/";
  TestSupport::WriteFile(deep + "file.xml", "deep text");
  ASSERT_GT((deep + "file.xml").size(), 310u);
  Os::ReadableFile file;
  const Os::OpenResult opened = Os::OpenReadableFile(deep + "file.xml", {f.db}, file);
  ASSERT_TRUE(opened) << opened.reason;
  EXPECT_EQ(Read(file), "deep text");
  file = Os::ReadableFile();
  EXPECT_EQ(Os::OpenReadableFile(deep + "../../../../outside/secret.xml", {f.db}, file).failure,
            OpenFailure::Outside);
  TestSupport::RemoveAll(f.top);
}

TEST(OsOpenFile, ExistsAndIsNoFolderAsksTheStatusOnly) {
  const Folders f;
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((f.db + "pipe.xml").c_str(), 0600), 0);
  EXPECT_TRUE(Os::ExistsAndIsNoFolder(f.db + "pipe.xml")) << "not opened, so not waited for";
#endif
  EXPECT_TRUE(Os::ExistsAndIsNoFolder(f.db + "file.xml"));
  EXPECT_FALSE(Os::ExistsAndIsNoFolder(f.db + "sub"));
  EXPECT_FALSE(Os::ExistsAndIsNoFolder(f.db + "missing.xml"));
  EXPECT_FALSE(Os::ExistsAndIsNoFolder(""));
  TestSupport::RemoveAll(f.top);
}

TEST(OsOpenFile, ResolvedPathLiesBelowComparesWholeComponents) {
  const std::string s(1, Os::PathSeparator());
  EXPECT_TRUE(Os::ResolvedPathLiesBelow(s + "db" + s + "x", s + "db"));
  EXPECT_TRUE(Os::ResolvedPathLiesBelow(s + "x", s));
  EXPECT_FALSE(Os::ResolvedPathLiesBelow(s + "db-other" + s + "x", s + "db"));
  EXPECT_FALSE(Os::ResolvedPathLiesBelow(s + "db", s + "db"));
  EXPECT_FALSE(Os::ResolvedPathLiesBelow("", s + "db"));
  EXPECT_FALSE(Os::ResolvedPathLiesBelow(s + "db" + s + "x", ""));
}

}  // namespace
