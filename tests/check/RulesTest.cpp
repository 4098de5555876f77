// varelle rules: the rule list and the DOT graph, exactly for a small database, escaped for any
// id, and rendered by Graphviz for the sample installation.
#include "CommandRun.h"
#include "SetLoader.h"
#include "propertyset/SetFixture.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using SetTests::Default;
using SetTests::EnableIfProperty;
using SetTests::Prop;
using ::testing::HasSubstr;

using CommandRun::Result;

// Hands argument lists to the rules command and checks the status, standard output and standard
// error that come back. Two tests compare the full text of the graph and of the list for a small
// hand-written database. The others look for fragments, and where a dot program is found on the
// PATH they pass the graph through it and search the SVG. A test that gives no --db reads the
// sample installation instead of a database of its own.
Result Rules(const std::vector<std::string>& args) { return CommandRun::Run(VarelleCheck::RunRules, args); }

// Ids out of byte order, a source that is not in the set, an option rule that holds and
// switches a property rule off, and a unique default that does not hold.
std::string Database() {
  // The order w, s, u, t, v matters: the list and the edges of the graph keep it, while the
  // graph's property nodes come out sorted as gone, s, t, u, v, w. With s at "0", the rule of t
  // does not hold. With mode=serial, the option rule of u holds and the one of v, which wants "x",
  // does not.
  return SetTests::WriteDatabase(
      Prop("w", "String", EnableIfProperty("gone", "1")) +
      Prop("s", "Boolean", Default("0")) +
      Prop("u", "String",
           "<disableIf><property id=\"s\">1</property><mode>serial</mode></disableIf>") +
      Prop("t", "String", EnableIfProperty("s", "1")) +
      Prop("v", "Numeric", Default("0") + "<uniqueDefault value=\"7\"><mode>x</mode></uniqueDefault>"));
}

TEST(RulesCommand, TheGraphOfASmallDatabase) {
  // Kept in a variable because the expected header quotes this same path.
  const std::string db = Database();
  // The lower-case "all" shows that the header repeats --isa as it was typed but names the target
  // as ALL.
  const Result result = Rules({"--isa", "all", "--db", db, "--option", "mode=serial", "--dot"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The tail of the nodes that are disabled now: t because s is "0", u through its option rule,
  // and w although the source of its only rule is missing.
  const std::string grey = ", style=filled, fillcolor=\"#e0e0e0\"];\n";
  // There are two layers of escaping here: the C++ text \\\"serial\\\" is \"serial\" in the graph,
  // which dot reads as "serial" inside a quoted label. A rule that is switched off is dotted, and
  // an option rule that holds is both dashed and bold.
  EXPECT_EQ(
      result.out,
      // The path as the tool quotes it: a Windows path's backslashes come doubled.
      "// The rules of the set for ALL (--isa all) from " + VarelleCheck::Quoted(db) +
          "; options: mode=\"serial\" target=\"ALL\"\n"
          "digraph rules {\n"
          "  rankdir=LR;\n"
          "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
          "  edge [fontname=\"Helvetica\", fontsize=9];\n"
          "  fontname=\"Helvetica\";\n"
          "  fontsize=10;\n"
          "  labelloc=b;\n"
          "  label=\"green: enableIf, red with a bar: disableIf, blue: uniqueDefault; dashed: "
          "option rule (bold: it holds), dotted: switched off; grey box: disabled now\";\n"
          "  \"property:gone\" [label=\"gone\\n(not in this set)\", style=dotted];\n"
          "  \"property:s\" [label=\"s\", tooltip=\"s\"];\n"
          "  \"property:t\" [label=\"t\", tooltip=\"t\"" + grey +
          "  \"property:u\" [label=\"u\", tooltip=\"u\"" + grey +
          "  \"property:v\" [label=\"v\", tooltip=\"v\"];\n"
          "  \"property:w\" [label=\"w\", tooltip=\"w\"" + grey +
          "  \"option:mode\" [label=\"option mode\\n= \\\"serial\\\"\", shape=ellipse, "
          "style=dashed];\n"
          "  \"property:gone\" -> \"property:w\" [label=\"enables if \\\"1\\\"\", "
          "color=\"#1b7a1b\"];\n"
          "  \"property:s\" -> \"property:u\" [label=\"disables if \\\"1\\\"\\n(switched off)\", "
          "color=\"#b22222\", arrowhead=tee, style=dotted];\n"
          "  \"property:s\" -> \"property:t\" [label=\"enables if \\\"1\\\"\", "
          "color=\"#1b7a1b\"];\n"
          "  \"option:mode\" -> \"property:u\" [label=\"disables if \\\"serial\\\"\", "
          "color=\"#b22222\", arrowhead=tee, style=\"dashed,bold\"];\n"
          "  \"option:mode\" -> \"property:v\" [label=\"default \\\"7\\\" if \\\"x\\\"\", "
          "color=\"#1f4e9e\", arrowhead=empty, style=dashed];\n"
          "}\n");
}

TEST(RulesCommand, TheListSaysHowEachRuleStands) {
  // Without --dot the same database gives the list. Property rules and option rules are separate
  // sections, so u appears in both, and s, which has no rules, in neither.
  const Result result = Rules({"--isa", "ALL", "--db", Database(), "--option", "mode=serial"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "property rules, in database order (target: rule: how it stands):\n"
            "  w: enableIf gone = \"1\": not evaluated: no property gone in this set\n"
            "  u: disableIf s = \"1\": switched off, as option disableIf mode = \"serial\" holds\n"
            "  t: enableIf s = \"1\": does not hold, s is \"0\"\n"
            "option rules, in database order:\n"
            "  u: option disableIf mode = \"serial\": holds, mode is \"serial\"\n"
            "  v: option uniqueDefault \"7\" if mode = \"x\": does not hold, mode is \"serial\"\n");
}

// Where dot is on the PATH, or "". Under Wine that is a Windows graphviz, seldom there: the
// Linux build renders the same text then.
std::string DotProgram() {
  const char* path = std::getenv("PATH");
  // A missing PATH reads as an empty one, since a stream cannot be built from a null pointer.
  std::istringstream dirs(path != nullptr ? path : "");
#ifdef _WIN32
  for (std::string dir; std::getline(dirs, dir, ';');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "\\dot.exe";
    std::error_code ec;
    // The error_code overload makes a directory that cannot be read count as "not here" instead of
    // throwing.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
#else
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in the PATH means the current directory, so ":/usr/bin" tries "./dot" first
    // and "/usr/bin/dot" next.
    const std::string candidate = (dir.empty() ? "." : dir) + "/dot";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
#endif
  return {};
}

// Renders a graph with dot; the SVG text, or "" with the reason in a failure.
std::string Render(const std::string& graph, const std::string& stem) {
  const std::string dotFile = TestSupport::WriteFile(TestSupport::ScratchDir() + stem + ".dot", graph);
  const std::string svgFile = TestSupport::ScratchDir() + stem + ".svg";
  // Looks the program up again, so a caller must first have seen that DotProgram() is not empty.
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess({DotProgram(), "-Tsvg", dotFile, "-o", svgFile});
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A warning from dot counts as a failure too, even when it exits with 0.
  EXPECT_EQ(run.err, "");
  return TestSupport::ReadFile(svgFile);
}

TEST(RulesCommand, AnyIdMakesOneWellFormedNodeThatGraphvizReads) {
  // A quote, a backslash and a line break in ids, and a quote in a value.
  const std::string path = SetTests::WriteDatabase(
      Prop("a&quot;b\\c", "Boolean", Default("0")) +
      Prop("two&#10;lines", "String",
           "<enableIf><property id=\"a&quot;b\\c\">say &quot;1&quot;</property></enableIf>"));
  const Result result = Rules({"--isa", "ALL", "--db", path, "--dot"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The value is quoted twice, once as a value and once as part of the label: say "1" becomes "say
  // \"1\"", and then each quote and backslash of that is escaped again. The line break in the
  // second id must come out as the two characters \n, so that the edge stays on one line.
  EXPECT_THAT(result.out, HasSubstr("  \"property:a\\\"b\\\\c\" -> \"property:two\\nlines\" "
                                    "[label=\"enables if \\\"say \\\\\\\"1\\\\\\\"\\\"\""));
  // The skip comes after the checks of the text, so those still count on a machine without
  // Graphviz.
  if (DotProgram().empty()) GTEST_SKIP() << "dot (graphviz) is not on the PATH; the text above is checked";
  const std::string svg = Render(result.out, SetTests::UniqueStem("escaped"));
  EXPECT_THAT(svg, HasSubstr("<svg"));
  // dot has undone the escapes: the backslash is single again, and the quote is now written the
  // XML way.
  EXPECT_THAT(svg, HasSubstr("a&quot;b\\c"));
}

TEST(RulesCommand, TheSampleGraphRendersAsSvg) {
  const Result result = Rules({"--isa", "ALL", "--dot"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\"property:MultiDeviceChain\" -> "
                                    "\"property:JTAGChainPosition\""));
  if (DotProgram().empty()) GTEST_SKIP() << "dot (graphviz) is not on the PATH; the text above is checked";
  const std::string svg = Render(result.out, SetTests::UniqueStem("sample"));
  EXPECT_THAT(svg, HasSubstr("<svg"));
  EXPECT_THAT(svg, HasSubstr(">JTAGChainPosition</text>"));
  EXPECT_THAT(svg, HasSubstr(">option ConnectionClass</text>"));
}

TEST(RulesCommand, UsageErrors) {
  EXPECT_EQ(Rules({"--isa", "ALL", "--db", Database(), "extra"}).status, 2);
  // --dot alone is not enough, as --isa has to be given.
  EXPECT_EQ(Rules({"--dot"}).status, 2);
  const Result help = Rules({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("  --dot "));
}

}  // namespace
