// varelle reset: properties return to their defaults through their own change step, the set's
// events are printed as they come, the reset ones are no longer saved, and an id that cannot be
// reset stops the command before anything changes.
#include "CommandRun.h"
#include "propertyset/SetFixture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#ifdef _WIN32
#  include "os/WindowsApi.h"
#endif

#include <filesystem>
#include <sstream>

namespace {

using SetTests::Default;
using SetTests::EnableIfProperty;
using SetTests::Prop;
using ::testing::HasSubstr;

using CommandRun::Result;

Result Reset(const std::vector<std::string>& args) { return CommandRun::Run(VarelleCheck::RunReset, args); }

// A saved-values text with these (id, value) pairs, in order; returns its path.
std::string SavedValues(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = "<PropertyValues>";
  for (const auto& v : values) {
    text += "<property id=\"" + v.first + "\"><curValue>" + v.second + "</curValue></property>";
  }
  return TestSupport::WriteFile(
      TestSupport::ScratchDir() + SetTests::UniqueStem("values") + ".xml", text + "</PropertyValues>");
}

std::string ScratchFile(const std::string& stem) {
  return TestSupport::ScratchDir() + SetTests::UniqueStem(stem) + ".xml";
}

// s enables t; d keeps its value while disabled; n has bounds; b is a button.
std::string Database() {
  return SetTests::WriteDatabase(
      Prop("s", "Boolean", Default("0")) +
      Prop("t", "String", Default("tdef") + EnableIfProperty("s", "1")) +
      Prop("n", "Numeric",
           Default("5") + "<lower>0</lower><upper>10</upper>"
                          "<uniqueDefault value=\"99\"><wide>yes</wide></uniqueDefault>") +
      Prop("m", "String", Default("mdef")) +
      Prop("d", "Boolean",
           Default("0") + "<valueOnDisabled>currentValue</valueOnDisabled>" +
               EnableIfProperty("s", "1")) +
      Prop("b", "Button", "<action>go</action>"));
}

// The arguments for a set of that database, then more.
std::vector<std::string> On(std::vector<std::string> more) {
  std::vector<std::string> args{"--isa", "ALL", "--db", Database()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(ResetCommand, PrintsTheEventsAndLeavesTheResetPropertiesOutOfTheSave) {
  const std::string load = SavedValues({{"s", "1"}, {"t", "changed"}, {"n", "9"}, {"m", "kept"}});
  const std::string save = ScratchFile("saved");
  const Result result = Reset(On({"--load", load, "--save", save, "t", "n", "s"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "t: \"changed\" -> \"tdef\"\n"
            "event: property changed t\n"
            "event: value changed t\n"
            "n: 9 -> 5\n"
            "event: property changed n\n"
            "event: value changed n\n"
            "s: 1 -> 0\n"
            "event: property changed s\n"
            "event: value changed s\n"
            "event: disable status changed t -> disabled\n"
            "event: disable status changed d -> disabled\n"
            "saved the values to " + save + "\n");
  const std::string saved = TestSupport::ReadFile(save);
  EXPECT_THAT(saved, HasSubstr("<property id=\"m\">"));
  for (const char* id : {"\"s\"", "\"t\"", "\"n\""}) {
    EXPECT_THAT(saved, ::testing::Not(HasSubstr(std::string("<property id=") + id))) << saved;
  }
}

TEST(ResetCommand, AValueAtItsDefaultIsNoLongerSetExplicitly) {
  const std::string save = ScratchFile("saved");
  const Result result = Reset(On({"--load", SavedValues({{"m", "mdef"}}), "--save", save, "m"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "m: already at its default \"mdef\", no longer set explicitly\n"
                        "saved the values to " + save + "\n");
  EXPECT_THAT(TestSupport::ReadFile(save), ::testing::Not(HasSubstr("<property")));
}

// The file keeps its permissions (on Windows, which has none of that kind, its attributes:
// hidden here).
TEST(ResetCommand, SavingReplacesTheFileAndKeepsItsMode) {
  const std::string save = TestSupport::WriteFile(ScratchFile("existing"), "old text");
#ifdef _WIN32
  ASSERT_TRUE(::SetFileAttributesA(save.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
  ASSERT_EQ(::chmod(save.c_str(), 0640), 0);
#endif
  const Result result = Reset(On({"--load", SavedValues({{"m", "x"}, {"n", "7"}}), "--save", save, "m"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(TestSupport::ReadFile(save), HasSubstr("<curValue>7</curValue>"));
#ifdef _WIN32
  EXPECT_NE(::GetFileAttributesA(save.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
  struct stat info;
  ASSERT_EQ(::stat(save.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(save).parent_path())) {
    entries += entry.path().filename().string().rfind("." + std::filesystem::path(save).filename().string(), 0) == 0;
  }
  EXPECT_EQ(entries, 0u) << "a temporary file is left behind";

  const Result failed = Reset(On({"--save", "/nonexistent/dir/values.xml", "m"}));
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, HasSubstr("varelle reset: cannot write /nonexistent/dir/values.xml: "));
}

TEST(ResetCommand, AnIdThatCannotBeResetStopsEverything) {
  for (const char* id : {"nothing", "b"}) {
    const std::string save = ScratchFile("unsaved");
    const Result result = Reset(On({"--load", SavedValues({{"m", "x"}}), "--save", save, "m", id}));
    EXPECT_EQ(result.status, 1) << id;
    EXPECT_EQ(result.out, "") << id;  // m was not reset, nothing was saved
    EXPECT_FALSE(std::filesystem::exists(save)) << id;
  }
  const Result result = Reset(On({"nothing", "b"}));
  EXPECT_EQ(result.err,
            "varelle reset: no property nothing in this set; nothing was reset\n"
            "varelle reset: b is a Button, which holds no value; nothing was reset\n");
}

// A property that keeps another value is a failure, while the other ids are still reset.
TEST(ResetCommand, APropertyThatKeepsItsValueIsReported) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> options;
    const char* id;
    std::string message;
  } cases[] = {
      // Set while s enabled it; then s disabled it, and it kept its value.
      {"disabled", {{"s", "1"}, {"d", "1"}, {"s", "0"}}, {}, "d",
       "varelle reset: d is not reset: it is disabled, and a disabled property keeps its value "
       "(1; its default is 0)"},
      // The option's default lies outside the bounds, which the setter keeps to.
      {"outsideItsBounds", {{"n", "3"}}, {"--option", "wide=yes"}, "n",
       "varelle reset: n is not reset: the property refused its default 99 and keeps 3\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = On({"--load", SavedValues(c.values)});
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.id);
    args.push_back("m");
    const Result result = Reset(args);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << c.name;
    EXPECT_THAT(result.out, HasSubstr("m: already at its default \"mdef\"\n")) << c.name;
  }
}

TEST(ResetCommand, UsageErrors) {
  EXPECT_EQ(Reset(On({})).status, 2);                 // no id
  EXPECT_EQ(Reset(On({"--save"})).status, 2);         // --save without a file
  EXPECT_EQ(Reset({"s"}).status, 2);                  // no --isa
  const Result help = Reset({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: varelle reset (--isa NAME | --generic)"));
}

// The sample installation, as docs/rules.md shows it.
TEST(ResetCommand, TheSampleResetEnablesWhatTheResetTypeSwitches) {
  const Result result = Reset({"--isa", "ARM9", "--load", SavedValues({{"ResetType", "No Reset"}}),
                               "ResetType"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "ResetType: \"No Reset\" -> \"Hardware Reset (nRESET pin)\"\n"
            "event: property changed ResetType\n"
            "event: value changed ResetType\n"
            "event: disable status changed ResetPulseMs -> enabled\n"
            "event: disable status changed ResetDelayMs -> enabled\n");
}

}  // namespace
