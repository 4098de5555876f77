// The OS layer's rules on text: what a path is made of, how file names compare, which text
// lies below a folder before anything is opened, the local path of a file URL, program file
// names, the narrow encoding, type names and the quoting of a Windows command line. Each table
// holds what the platform it runs on answers.
#include "os/CommandLine.h"
#include "os/Os.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A case whose answer depends on the platform: on Windows, elsewhere.
template <class T>
struct Answer {
  T windows;
  T elsewhere;
  T Here() const { return kWindows ? windows : elsewhere; }
};

TEST(OsRules, AbsolutePathsBeginWithASeparatorOrOnWindowsADrive) {
  struct Case {
    std::string path;
    Answer<bool> absolute;
  };
  const std::vector<Case> cases = {
      {"/etc/db.xml", {true, true}},
      {"/", {true, true}},
      {"", {false, false}},
      {"db.xml", {false, false}},
      {"propertyDB/db.xml", {false, false}},
      {"./db.xml", {false, false}},
      {"C:\\db\\db.xml", {true, false}},
      {"c:db.xml", {true, false}},  // a drive's own current folder: not relative to ours
      {"\\db\\db.xml", {true, false}},
      {"\\\\server\\share\\db.xml", {true, false}},
      {"1:\\db.xml", {false, false}},
      {":db.xml", {false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(Os::IsAbsolutePath(c.path), c.absolute.Here()) << c.path;
}

TEST(OsRules, TheLastSeparatorAndBareNamesFollowThePlatformsSeparators) {
  constexpr std::size_t npos = std::string::npos;
  struct Case {
    std::string path;
    Answer<std::size_t> lastSeparator;
    Answer<bool> bare;
  };
  const std::vector<Case> cases = {
      {"db.xml", {npos, npos}, {true, true}},
      {"", {npos, npos}, {false, false}},
      {"dir/db.xml", {3, 3}, {false, false}},
      {"/a/b/", {4, 4}, {false, false}},
      {"dir\\db.xml", {3, npos}, {false, true}},
      {"a/b\\c", {3, 1}, {false, false}},
      {"a\\b/c", {3, 3}, {false, false}},
      {"C:db.xml", {npos, npos}, {false, true}},  // a drive is a directory part on Windows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Os::LastSeparator(c.path), c.lastSeparator.Here()) << c.path;
    EXPECT_EQ(Os::IsBareFileName(c.path), c.bare.Here()) << c.path;
  }
}

TEST(OsRules, FileNamesCompareWithoutRegardToCaseOnWindowsOnly) {
  struct Case {
    std::string a;
    std::string b;
    Answer<bool> same;
  };
  const std::vector<Case> cases = {
      {"C:\\db\\File.xml", "C:\\db\\File.xml", {true, true}},
      {"C:\\DB\\file.XML", "c:\\db\\FILE.xml", {true, false}},
      {"/db/a", "/db/ab", {false, false}},
      {"/db/ab", "/db/a", {false, false}},
      {"", "", {true, true}},
      {"a/b", "a\\b", {false, false}},  // a spelling of the separator is not folded
      // Only ASCII letters fold: "é" and "É" in UTF-8 and in Windows-1252.
      {"\xC3\xA9", "\xC3\x89", {false, false}},
      {"\xE9", "\xC9", {false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Os::SameFileName(c.a, c.b), c.same.Here()) << c.a << " / " << c.b;
  }
}

// On Windows a name below the folder by its text alone is the only one that may be opened at
// all (opening a share's name connects to it); elsewhere the check on the resolved paths is
// the whole check and this one lets everything through.
TEST(OsRules, TheLexicalPreCheckOnWindowsTakesOnlyNamesBelowTheFolderByTheirText) {
  struct Case {
    std::string candidate;
    std::string directory;
    bool belowOnWindows;
  };
  const std::vector<Case> cases = {
      {"C:\\db\\file.xml", "C:\\db", true},
      {"C:\\db\\file.xml", "C:\\db\\", true},
      {"C:/db/sub/file.xml", "C:\\db", true},
      {"c:\\DB\\file.xml", "C:\\db", true},
      {"C:\\db\\.\\sub\\..\\file.xml", "C:\\db\\.", true},
      {"C:\\db\\sub\\..\\..\\db\\file.xml", "C:\\db", true},
      {"C:\\db\\..\\other\\file.xml", "C:\\db", false},
      {"C:\\dbother\\file.xml", "C:\\db", false},
      {"C:\\db", "C:\\db", false},
      {"C:\\db\\", "C:\\db", false},
      {"D:\\db\\file.xml", "C:\\db", false},
      {"\\\\server\\share\\db\\file.xml", "C:\\db", false},
      {"\\\\server\\share\\db\\file.xml", "\\\\server\\share\\db", true},
      {"//server/share/db/file.xml", "\\\\server\\share\\db", true},
      {"\\\\other\\share\\db\\file.xml", "\\\\server\\share\\db", false},
      {"\\\\?\\C:\\db\\file.xml", "C:\\db", false},
      {"\\\\.\\pipe\\db\\file.xml", "\\\\.\\pipe\\db", false},
      {"db\\file.xml", "C:\\db", false},
      {"\\db\\file.xml", "C:\\db", false},
      {"C:\\db\\file.xml", "db", false},
      {"C:\\db\\file.xml", "", false},
      {"", "C:\\db", false},
      {"/db/file.xml", "/db", false},
      {"/db/../etc/passwd", "/db", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Os::LexicalPrefixCheck(c.candidate, c.directory), !kWindows || c.belowOnWindows)
        << c.candidate << " below " << c.directory;
  }
}

TEST(OsRules, AFileUrlsPathNamesADriveOnWindows) {
  struct Case {
    std::string urlPath;
    Answer<std::string> local;
  };
  const std::vector<Case> cases = {
      {"/C:/dir/db.xml", {"C:/dir/db.xml", "/C:/dir/db.xml"}},
      {"/z:", {"z:", "/z:"}},
      {"/etc/db.xml", {"/etc/db.xml", "/etc/db.xml"}},
      {"/C:", {"C:", "/C:"}},
      {"/C", {"/C", "/C"}},
      {"C:/dir", {"C:/dir", "C:/dir"}},
      {"", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Os::FileUrlLocalPath(c.urlPath), c.local.Here()) << c.urlPath;
}

TEST(OsRules, ProgramNamesAndTheNarrowEncodingAreThePlatforms) {
  EXPECT_EQ(Os::ExecutableName("varelle-check"), kWindows ? "varelle-check.exe" : "varelle-check");
  EXPECT_EQ(Os::ExecutableName("test_platform"), kWindows ? "test_platform.exe" : "test_platform");
  // The library's narrow text is UTF-8 on Linux, the ANSI code page (taken whole) on Windows.
  EXPECT_EQ(Os::NarrowEncodingIsUtf8(), !kWindows);
}

}  // namespace

namespace OsRulesProbe {
class Component {
public:
  virtual ~Component() = default;
};
struct Record {
  int value;
};
enum Kind { kOne };
enum class Scoped { kTwo };
template <class T>
class Holder {};
}  // namespace OsRulesProbe

namespace {

// The names trace lines give: the reference platform's form, a key before classes and
// enumerations, the demangled name after it.
TEST(OsRules, TypeNamesReadAsTheReferencePlatformWritesThem) {
  struct Case {
    const std::type_info& type;
    std::string name;
  };
  const Case cases[] = {
      {typeid(OsRulesProbe::Component), "class OsRulesProbe::Component"},
      {typeid(OsRulesProbe::Record), "class OsRulesProbe::Record"},
      {typeid(OsRulesProbe::Kind), "enum OsRulesProbe::Kind"},
      {typeid(OsRulesProbe::Scoped), "enum OsRulesProbe::Scoped"},
      {typeid(OsRulesProbe::Holder<int>), "class OsRulesProbe::Holder<int>"},
      {typeid(int), "int"},
      {typeid(OsRulesProbe::Record*), "OsRulesProbe::Record*"},
  };
  for (const Case& c : cases) EXPECT_EQ(Os::RuntimeClassName(c.type), c.name) << c.type.name();
}

// The C runtime's rule: backslashes are literal except before a quote, where each is doubled
// and the quote escaped; an argument with a blank or a quote, or an empty one, is quoted.
TEST(OsRules, ArgumentsAreQuotedSoThatTheCRuntimeReadsThemBackUnchanged) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"C:\\dir\\file.xml", "C:\\dir\\file.xml"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\with space\\", "\"C:\\with space\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"new\nline", "\"new\nline\""},
  };
  for (const Case& c : cases) {
    std::string line = "prefix ";
    Os::AppendQuotedArgument(line, c.argument);
    EXPECT_EQ(line, "prefix " + c.quoted) << c.argument;
  }
}

}  // namespace
