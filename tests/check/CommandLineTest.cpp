// The command line the tools share: getopt_long's forms for every command (--opt=VALUE,
// prefixes, "--"), the same shared options for why, rules, reset and describe, the nearest id
// for a hint, and the commands that came with it: describe, and reset's --values and --json.
#include "CommandRun.h"
#include "Options.h"
#include "propertyset/SetFixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace {

using CommandRun::Result;
using SetTests::Default;
using SetTests::EnableIfProperty;
using SetTests::Prop;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// ---- The shared parser ----

enum { kIsa = 256, kGeneric, kSubtree };
const std::vector<VarelleTools::OptionForm> kSpecs = {
    {"isa", kIsa, true}, {"generic", kGeneric, false}, {"save-subtree", kSubtree, true, 1}};

TEST(SharedParser, TakesEveryFormGetoptLongTakesAndSaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string isa;       // the value of --isa
    std::string words;     // the words, joined by '|'
    std::string error;
  } cases[] = {
      {{"--isa", "ARM9", "A"}, "ARM9", "A", ""},
      {{"--isa=ARM9", "A"}, "ARM9", "A", ""},
      {{"A", "--is=ARM9"}, "ARM9", "A", ""},  // a prefix, after a word
      {{"--isa", "ARM9", "--", "--generic"}, "ARM9", "--generic", ""},
      {{"--save-subtree", "ID", "FILE", "B"}, "", "B", ""},
      {{"--isa"}, "", "", "option '--isa' needs a value"},
      {{"--generic=1"}, "", "", "option '--generic' takes no value"},
      {{"--bogus"}, "", "", "unknown option '--bogus' for test"},
      {{"-x"}, "", "", "unknown option '-x' for test"},
      {{"--save-subtree", "ID"}, "", "", "--save-subtree needs 2 values"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"test"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const VarelleTools::ParsedOptions parsed = VarelleTools::ParseOptions(kSpecs, args, " for test");
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error, c.error) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.Last(kIsa), c.isa) << what;
    std::string words;
    for (const std::string& w : parsed.words) words += (words.empty() ? "" : "|") + w;
    EXPECT_EQ(words, c.words) << what;
  }
}

TEST(SharedParser, TheNearestIdIsOneALikelySlipAway) {
  const std::vector<std::string> ids = {"SWOEnable", "SWOBaudRate", "SWOGroup", "CoreClockHz", "n"};
  struct Case {
    std::string wanted, nearest;
  } cases[] = {
      {"SWOBaudrate", "SWOBaudRate"},  // letter case
      {"SWOBaudRat", "SWOBaudRate"},   // a letter missing
      {"SWOEnabel", "SWOEnable"},      // two swapped
      {"CoreClockHZ", "CoreClockHz"},
      {"N", "n"},                      // a short id: letter case only
      {"m", ""},
      {"Unrelated", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VarelleTools::NearestId(c.wanted, ids), c.nearest) << c.wanted;
  EXPECT_EQ(VarelleTools::NearestId("x", {}), "");
  // An id far longer than any name is neither hinted nor offered, so its cost stays bounded.
  const std::string longId(100000, 'a');
  EXPECT_EQ(VarelleTools::NearestId(longId + "b", {longId}), "");
}

// ---- The shared options of the set commands ----

// s enables t; n has bounds and a unique default for the option wide.
std::string Database() {
  return SetTests::WriteDatabase(
      Prop("s", "Boolean", Default("0")) + Prop("t", "String", Default("tdef") + EnableIfProperty("s", "1")) +
      Prop("n", "Numeric",
           Default("5") + "<lower>0</lower><upper>10</upper>"
                          "<uniqueDefault value=\"9\"><wide>yes</wide></uniqueDefault>") +
      Prop("c", "ChoiceList", Default("a") + "<values><value>a</value><value>b</value></values>"));
}

std::string Scratch(const std::string& stem) {
  return TestSupport::ScratchDir() + SetTests::UniqueStem(stem) + ".xml";
}

// The line of the first occurrence of part in the file at path.
std::size_t LineOf(const std::string& path, const std::string& part) {
  const std::string text = TestSupport::ReadFile(path);
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return 0;
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TEST(SharedOptions, EveryCommandTakesTheSameOptionsInTheSameForms) {
  const std::string db = Database();
  struct Case {
    CommandRun::Command command;
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of standard error; "" for none at all
  } cases[] = {
      {VarelleCheck::RunWhy, {"--isa=ALL", "--db=" + db, "t"}, 0, ""},
      {VarelleCheck::RunWhy, {"--is", "ALL", "--d", db, "t"}, 0, ""},
      {VarelleCheck::RunDescribe, {"--isa=ALL", "--db", db, "--json", "t"}, 0, ""},
      {VarelleCheck::RunRules, {"--isa=ALL", "--db", db, "--dot"}, 0, ""},
      {VarelleCheck::RunReset, {"--isa=ALL", "--db", db, "--save", Scratch("r"), "t"}, 0, ""},
      {VarelleCheck::RunWhy, {"--generic", "--isa", "ALL", "t"}, 2, "give exactly one of --isa NAME and --generic"},
      {VarelleCheck::RunWhy, {"--isa", "ALL", "--db", db, "--json", "t"}, 2, "unknown option '--json' for why"},
      {VarelleCheck::RunCheck, {"--isa=ALL", "--js", db}, 0, ""},
      {VarelleCheck::RunCheck, {"--isa"}, 2, "option '--isa' needs a value"},
  };
  for (const Case& c : cases) {
    const Result result = CommandRun::Run(c.command, c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, c.status) << what << "\n" << result.err;
    if (c.err.empty()) {
      EXPECT_THAT(result.err, ::testing::Not(HasSubstr("varelle"))) << what;
    } else {
      EXPECT_THAT(result.err, HasSubstr(c.err)) << what;
    }
  }
}

// ---- describe ----

TEST(DescribeCommand, NamesTheRulesOnAPropertyAndFromItWithTheirLines) {
  const std::string db = Database();
  const std::size_t ruleLine = LineOf(db, "<enableIf><property id=\"s\">");
  ASSERT_NE(ruleLine, 0u);
  const Result t = CommandRun::Run(VarelleCheck::RunDescribe, {"--isa", "ALL", "--db", db, "t"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_THAT(t.out, HasSubstr("t: String \"t\"\n  value: \"tdef\", default \"tdef\"\n  flags: disabled\n"));
  EXPECT_THAT(t.out, HasSubstr(db + ":" + std::to_string(ruleLine) + ": enableIf s = \"1\"; does not hold"));

  const Result s = CommandRun::Run(VarelleCheck::RunDescribe, {"--isa", "ALL", "--db", db, "--json", "s"});
  ASSERT_EQ(s.status, 0) << s.err;
  const Json j = Json::parse(s.out);
  EXPECT_EQ(j["type"], "Boolean");
  EXPECT_EQ(j["value"], false);
  EXPECT_EQ(j["rules"], Json::array());
  ASSERT_EQ(j["sourceOf"].size(), 1u) << s.out;
  EXPECT_EQ(j["sourceOf"][0]["target"], "t");
  EXPECT_EQ(j["sourceOf"][0]["at"], db + ":" + std::to_string(ruleLine));

  const Result n = CommandRun::Run(VarelleCheck::RunDescribe, {"--isa", "ALL", "--db", db, "--option", "wide=yes", "n"});
  ASSERT_EQ(n.status, 0) << n.err;
  EXPECT_THAT(n.out, HasSubstr("  value: 9, default 9\n  range: 0..10\n"));
  EXPECT_THAT(n.out, HasSubstr(db + ":" + std::to_string(LineOf(db, "<uniqueDefault")) +
                               ": option uniqueDefault \"9\" if wide = \"yes\"; holds"));
  const Result c = CommandRun::Run(VarelleCheck::RunDescribe, {"--isa", "ALL", "--db", db, "c"});
  EXPECT_THAT(c.out, HasSubstr("  choices: a, b\n"));
}

TEST(DescribeCommand, AnUnknownIdPrintsNothingAndNamesTheNearestOne) {
  const Result result = CommandRun::Run(VarelleCheck::RunDescribe, {"--isa", "ALL", "--db", Database(), "S"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, HasSubstr("no property S in this set; did you mean 's'?"));
}

// ---- reset with a settings file ----

TEST(ResetValues, ASettingsFileIsReadWhenThereAndSavedBackWithJsonAlone) {
  const std::string db = Database();
  const std::string values = Scratch("settings");
  // No file yet: nothing to read, and the reset values are saved into a new one.
  Result first = CommandRun::Run(VarelleCheck::RunReset, {"--isa=ALL", "--db", db, "--values=" + values, "n"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  ASSERT_TRUE(std::filesystem::exists(values));

  TestSupport::WriteFile(values, "<PropertyValues><property id=\"n\"><curValue>7</curValue></property>"
                                 "<property id=\"c\"><curValue>b</curValue></property></PropertyValues>");
  const Result json = CommandRun::Run(VarelleCheck::RunReset, {"--isa=ALL", "--db", db, "--values", values, "--json", "n"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json j = Json::parse(json.out);  // the whole of standard output is one object
  EXPECT_EQ(j["reset"], (Json::array({{{"id", "n"}, {"from", "7"}, {"to", "5"}}})));
  EXPECT_EQ(j["events"][0], (Json{{"event", "property changed"}, {"id", "n"}}));
  EXPECT_EQ(j["saved"], Json::array({values}));
  const std::string saved = TestSupport::ReadFile(values);
  EXPECT_THAT(saved, HasSubstr("<property id=\"c\">"));
  EXPECT_THAT(saved, ::testing::Not(HasSubstr("<property id=\"n\">")));
}

TEST(ResetValues, WithoutAFileToSaveIntoStandardErrorSaysNothingIsKept) {
  const Result result = CommandRun::Run(VarelleCheck::RunReset, {"--isa", "ALL", "--db", Database(), "n"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "varelle reset: nothing saved: use --values FILE or --save FILE\n");
}

TEST(ResetValues, AnUnreadableSettingsFileIsRefusedWithItsReason) {
  // A folder where the file should be: it exists, so it is no new settings file.
  const std::string folder = TestSupport::ScratchDir() + SetTests::UniqueStem("folder");
  std::filesystem::create_directories(folder);
  const Result result = CommandRun::Run(VarelleCheck::RunReset, {"--isa", "ALL", "--db", Database(), "--values", folder, "n"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("varelle reset: "));
}

}  // namespace
