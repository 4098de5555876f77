// varelle show --html on the sample installation: one self-contained page of the set, written
// by the safe save or to standard output, with what it was built from in its heading.
#include "HostRun.h"
#include "support/TestSupport.h"

#include <string>

namespace {

using HostTests::Contains;
using HostTests::Describe;
using HostTests::RunHost;
using HostTests::Strings;
using TestSupport::ProcessResult;

// The markup of the property with the id: from its <div to the line that closes it.
std::string PropertyMarkup(const std::string& page, const std::string& id) {
  const std::size_t at = page.find("data-id=\"" + id + "\" data-kind=");
  if (at == std::string::npos) return "";
  const std::size_t start = page.rfind("<div", at);
  return page.substr(start, page.find("\n</div>\n", at) + 7 - start);
}

TEST(HostSheet, WritesTheSampleSetAsOneSelfContainedPage) {
  const std::string file = TestSupport::ScratchDir() + "sheet.html";
  const Strings arguments{"show", "--isa", "Cortex_M4", "--html", file};
  const ProcessResult run = RunHost(arguments);
  ASSERT_EQ(run.exitCode, 0) << Describe(arguments) << "\n" << run.err;
  EXPECT_EQ(run.out, "wrote the sheet to " + file + "\n");
  EXPECT_EQ(run.err, "");
  const std::string page = TestSupport::ReadFile(file);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  // Nothing to run and nothing to fetch: the style sheet is inside, whole.
  for (const char* absent : {"<script", "src=", "href=", "@import", "url("}) {
    EXPECT_FALSE(Contains(page, absent)) << absent;
  }
  const std::string css = TestSupport::ReadFile(TestSupport::SourceDir() + "tools" + TestSupport::Separator() + "web" + TestSupport::Separator() + "sheet.css");
  ASSERT_FALSE(css.empty());
  EXPECT_TRUE(Contains(page, "<style>\n" + css + "</style>"));
  // The heading: the target, how the set was asked for, the database it was read from.
  EXPECT_TRUE(Contains(page, "for target ARVENQ</h1>"));
  EXPECT_TRUE(Contains(page, "<dd class=\"sheet-request\">--isa Cortex_M4 --name core0</dd>"));
  EXPECT_TRUE(Contains(page, "PropertiesDB.xml</dd>"));
  // The sample's tree: SWOBaudRate waits for SWOEnable; the hidden property is there, marked.
  EXPECT_TRUE(Contains(page, "<details class=\"node group\" data-id=\"SWOGroup\" open>"));
  EXPECT_TRUE(Contains(PropertyMarkup(page, "SWOEnable"), "<div class=\"prop\" data-id=\"SWOEnable\" data-kind=\"Boolean\">"));
  EXPECT_TRUE(Contains(PropertyMarkup(page, "SWOBaudRate"),
                       "<div class=\"prop disabled\" data-id=\"SWOBaudRate\" data-kind=\"Numeric\">"));
  EXPECT_TRUE(Contains(PropertyMarkup(page, "SWOBaudRate"), "min=\"1200\" max=\"100000000\" value=\"2000000\""));
  EXPECT_TRUE(Contains(page, " hidden\" data-id=\""));

  // To standard output, the same page and nothing else.
  const ProcessResult piped = RunHost({"show", "--isa", "Cortex_M4", "--html", "-"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, page);
}

TEST(HostSheet, ShowsExplicitValuesWithTheirDefaultsAndWhatTheyEnable) {
  const std::string values = TestSupport::ScratchDir() + "values.xml";
  const std::string file = TestSupport::ScratchDir() + "sheet.html";
  ASSERT_EQ(RunHost({"set", "--isa", "Cortex_M4", "--values", values, "SWOEnable=true"}).exitCode, 0);
  const ProcessResult run = RunHost({"show", "--isa", "Cortex_M4", "--values", values, "--html", file});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string page = TestSupport::ReadFile(file);
  const std::string swo = PropertyMarkup(page, "SWOEnable");
  EXPECT_TRUE(Contains(swo, "<div class=\"prop explicit\""));
  EXPECT_TRUE(Contains(swo, "type=\"checkbox\" checked disabled>"));
  EXPECT_TRUE(Contains(swo, "<span class=\"default\">default: false</span>"));
  EXPECT_TRUE(Contains(PropertyMarkup(page, "SWOBaudRate"), "<div class=\"prop\" data-id=\"SWOBaudRate\""));
  EXPECT_TRUE(Contains(page, "--values " + values + "</dd>"));
}

TEST(HostSheet, RefusesWhatItCannotDo) {
  const std::string file = TestSupport::ScratchDir() + "sheet.html";
  const struct {
    Strings arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"show", "--isa", "Cortex_M4", "--html", file, "--json"}, 2, "give one of them"},
      {{"show", "--isa", "Cortex_M4", "--html="}, 2, "--html needs a file name"},
      {{"set", "--isa", "Cortex_M4", "--html", file, "SWOEnable=true"}, 2, "unknown option"},
      {{"show", "--isa", "Cortex_M4", "--html", TestSupport::ScratchDir() + "no-folder" + TestSupport::Separator() + "s.html"},
       1, "cannot write "},
  };
  for (const auto& c : cases) {
    const ProcessResult run = RunHost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(c.arguments) << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << Describe(c.arguments) << "\n" << run.err;
    EXPECT_EQ(run.out, "") << Describe(c.arguments);
  }
}

}  // namespace
