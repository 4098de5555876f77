// What Parse reports: the error-text layout for errors, fatal errors and warnings, and which
// document the loader holds afterwards.
#include <unistd.h>

#include "XmlTestHelpers.h"
#include "xml/XMLErrorHandler.h"

#include <xercesc/sax/SAXParseException.hpp>

#include <gmock/gmock.h>

#include <string>

namespace {

using Orvane::XMLLoader;
using XmlTest::MessageLines;

const char* const kSaveSchema = "PropertiesSaveSetting";
// One message line: kind word, position, then the parser's text, as in
// "^(Warning|Error|Fatal Error) at \([0-9]+, [0-9]+\): [^ ].*$" (checked by hand: GoogleTest's
// own expressions on Windows are a simple kind without groups or alternatives).
bool IsMessageText(const std::string& line) {
  // Each kind is compared from the start of the line, so "Error" can't match inside "Fatal Error"
  // and the order of the kinds doesn't matter.
  for (const std::string kind : {"Warning", "Error", "Fatal Error"}) {
    // The 5 is the length of " at (". A line shorter than the prefix simply compares unequal.
    if (line.compare(0, kind.size() + 5, kind + " at (") != 0) continue;
    std::size_t at = kind.size() + 5;
    // Moves the shared position past a run of digits and tells whether there was at least one. For
    // "Error at (2, 18): x" the position goes from 10 to 11 here, to 13 past the comma and space,
    // to 15 after the second number and to 18 at the text.
    const auto number = [&] {
      const std::size_t start = at;
      while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
      return at > start;
    };
    // The order of the two operands matters: number() must advance the position before compare
    // reads from it. The position never passes the end of the line, so compare can't throw.
    if (!number() || line.compare(at, 2, ", ") != 0) continue;
    at += 2;
    if (!number() || line.compare(at, 3, "): ") != 0) continue;
    at += 3;
    // The message text must exist and must not start with a space, so a line that ends right after
    // "): " is refused.
    if (at < line.size() && line[at] != ' ') return true;
  }
  return false;
}

// Wraps the check for EXPECT_THAT, so that a failure prints the offending line.
MATCHER(IsMessageLine, "is a message line") { return IsMessageText(arg); }

// The end tag doesn't match the open property element. That is an error of well-formedness, so it
// is fatal even though no schema is named.
TEST(ParseReport, OneWellFormednessErrorGivesOneFatalErrorLine) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  EXPECT_FALSE(loader.Parse("<PropertyValues><property></PropertyValues>", false, nullptr,
                            errorText));
  EXPECT_EQ(loader.GetDocument(), nullptr);

  // MessageLines leaves out the heading line of the report, so the first entry is already a
  // message.
  const std::vector<std::string> lines = MessageLines(errorText);
  ASSERT_EQ(lines.size(), 1u) << errorText;
  // rfind with position 0 can only match at the start, which makes it a prefix test. The line
  // number is fixed and the column is left open.
  EXPECT_EQ(lines[0].rfind("Fatal Error at (1, ", 0), 0u) << lines[0];
  EXPECT_THAT(lines[0], IsMessageLine());
}

// Validation errors don't end the parse as a fatal error does, so the second one is still found.
// Either is enough to make Parse fail and leave no document.
TEST(ParseReport, TwoValidationErrorsGiveTwoErrorLinesInOrder) {
  // Two bounds that are no numbers, on lines 2 and 3.
  const std::string text =
      "<PropertiesDB>\n"
      "<property id=\"a\"><lower>low</lower>\n"
      "<upper>high</upper></property>\n"
      "</PropertiesDB>";
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  EXPECT_FALSE(loader.Parse(text, false, "PropertiesDB", errorText));
  EXPECT_EQ(loader.GetDocument(), nullptr);

  const std::vector<std::string> lines = MessageLines(errorText);
  ASSERT_EQ(lines.size(), 2u) << errorText;
  EXPECT_EQ(lines[0].rfind("Error at (2, ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Error at (3, ", 0), 0u) << lines[1];
  for (const std::string& line : lines) EXPECT_THAT(line, IsMessageLine());
  // Line feeds separate the messages and none follows the last. The size check above ensures that
  // the text isn't empty when back() is called.
  EXPECT_NE(errorText.back(), '\n');
}

TEST(ParseReport, WarningsOnlyParseSucceedsHoldsTheDocumentAndStillReports) {
  // An attribute list for an element that the document type never declares draws a warning.
  // A file, since a text in memory may not declare a document type at all.
  const std::string path = TestSupport::WriteFile(
      TestSupport::ScratchDir() + "parse-report/warning-" + std::to_string(getpid()) + ".xml",
      "<!DOCTYPE PropertyValues [<!ATTLIST undeclared a CDATA #IMPLIED>]>"
      "<PropertyValues><property id=\"a\"><curValue>1</curValue></property></PropertyValues>");
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  // With true as second argument the first is a path, not the document's text. A warning leaves
  // the result true, so a filled error text alone is no sign of failure.
  EXPECT_TRUE(loader.Parse(path, true, kSaveSchema, errorText));
  ASSERT_NE(loader.GetDocument(), nullptr);
  EXPECT_EQ(TestSupport::NodeName(loader.GetDocument()->getDocumentElement()), "PropertyValues");

  const std::vector<std::string> lines = MessageLines(errorText);
  ASSERT_EQ(lines.size(), 1u) << errorText;
  // The document type stands on the first line of the file, and so does the warning's position.
  EXPECT_EQ(lines[0].rfind("Warning at (1, ", 0), 0u) << lines[0];
}

TEST(ParseReport, CleanParseLeavesTheCallersTextAlone) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  // A marker that shows whether Parse writes to the string. A successful parse without messages
  // neither fills nor clears it, so callers that reuse a string must go by the return value.
  std::string errorText = "left by the caller";
  EXPECT_TRUE(loader.Parse("<PropertyValues/>", false, kSaveSchema, errorText));
  EXPECT_EQ(errorText, "left by the caller");
  EXPECT_NE(loader.GetDocument(), nullptr);
}

TEST(ParseReport, FailedParseReplacesTheCallersTextAndDropsTheEarlierDocument) {
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  // This parse must succeed and hold a document, otherwise the null check after the second parse
  // would prove nothing.
  ASSERT_TRUE(loader.Parse("<first/>", false, nullptr, errorText));
  ASSERT_NE(loader.GetDocument(), nullptr);

  errorText = "left by the caller";
  EXPECT_FALSE(loader.Parse("<second>", false, nullptr, errorText));
  EXPECT_EQ(loader.GetDocument(), nullptr);
  // The report must begin at position 0, which shows that the caller's text was replaced and not
  // appended to.
  EXPECT_EQ(errorText.rfind("Error parsing file:\nFatal Error at (", 0), 0u) << errorText;
}

TEST(ParseReport, MissingDocumentAndMissingSchemaAreReportedNotThrown) {
  const std::string missingFile = TestSupport::ScratchDir() + "no-such-document.xml";
  {
    XMLLoader loader(TestSupport::StageSchemasDir());
    std::string errorText;
    // A file that can't be opened comes back as an ordinary fatal error line that names the path,
    // so callers need no separate handling for it.
    EXPECT_FALSE(loader.Parse(missingFile, true, nullptr, errorText));
    EXPECT_EQ(loader.GetDocument(), nullptr);
    const std::vector<std::string> lines = MessageLines(errorText);
    ASSERT_EQ(lines.size(), 1u) << errorText;
    EXPECT_EQ(lines[0].rfind("Fatal Error at (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(missingFile), std::string::npos) << lines[0];
  }
  {
    // The schema is looked for under the loader's schema base.
    const std::string base = TestSupport::ScratchDir() + "no-schemas/";
    // The test creates no such directory. The base ends in a slash because the schema's file name
    // is appended to it directly.
    XMLLoader loader(base);
    std::string errorText;
    // The same document passes against this schema in CleanParseLeavesTheCallersTextAlone, so the
    // failure here comes from the schema that can't be found.
    EXPECT_FALSE(loader.Parse("<PropertyValues/>", false, kSaveSchema, errorText));
    EXPECT_EQ(loader.GetDocument(), nullptr);
    EXPECT_NE(errorText.find(base + "PropertiesSaveSetting.xsd"), std::string::npos) << errorText;
    // The number of lines is left open, but each one must keep the message layout.
    for (const std::string& line : MessageLines(errorText)) {
      EXPECT_THAT(line, IsMessageLine());
    }
  }
}

TEST(ParseReport, DocumentFromFileValidatesAgainstTheNamedSchema) {
  const std::string valid = TestSupport::WriteFile(
      TestSupport::ScratchDir() + "saved-valid.xml",
      "<PropertyValues><property id=\"a\"><curValue>1</curValue></property></PropertyValues>");
  const std::string invalid = TestSupport::WriteFile(
      TestSupport::ScratchDir() + "saved-invalid.xml",
      "<Values><property id=\"a\"><curValue>1</curValue></property></Values>");
  // One loader serves both files, so the second parse also shows that validation still works after
  // a successful one.
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  EXPECT_TRUE(loader.Parse(valid, true, kSaveSchema, errorText)) << errorText;
  EXPECT_EQ(errorText, "");
  // The root is named Values instead of PropertyValues. One message is expected for it, with no
  // further ones for its content.
  EXPECT_FALSE(loader.Parse(invalid, true, kSaveSchema, errorText));
  EXPECT_EQ(MessageLines(errorText).size(), 1u) << errorText;
}

// Each parse hands out what was said as diagnostics: who said it, about which file, where; the
// report text is made from them, and a later parse starts afresh.
TEST(ParseReport, DiagnosticsNameWhoSaidItAboutWhichFileAndWhere) {
  using Origin = Orvane::XMLDiagnostic::Origin;
  using Severity = Orvane::XMLDiagnostic::Severity;
  const std::string dir = TestSupport::ScratchDir() + "parse-report/";
  const std::string broken = TestSupport::WriteFile(dir + "broken.xml", "<a>\n  <b></a>");
  const std::string outside = TestSupport::WriteFile(
      dir + "outside.xml", "<!DOCTYPE a SYSTEM \"/elsewhere/a.dtd\">\n<a/>");
  std::string deep;
  // The loop runs to kMaxDepth inclusive and so writes kMaxDepth + 1 start tags, one more than the
  // bound. None is closed, so the bound must strike before the parser reaches the end of the input
  // and complains itself.
  for (std::size_t i = 0; i <= XMLLoader::kMaxDepth; ++i) deep += "<d>";
  // From here the variable holds the path of the written file, no longer its text.
  deep = TestSupport::WriteFile(dir + "deep.xml", deep);
  const struct {
    const char* what;
    std::string source;
    bool fromFile;
    Origin origin;
    std::string file;
    XMLFileLoc line;
    const char* says;
  } cases[] = {
      {"not well-formed", broken, true, Origin::Parser, broken, 2, "expected end of tag 'b'"},
      {"a DTD outside the installation", outside, true, Origin::Resolver, outside, 1,
       "is refused"},
      {"nested too deep", deep, true, Origin::Bound, deep, 1, "nest deeper than"},
      {"a document type in a text", "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", false,
       Origin::Bound, "XML Buffer", 1, "document type declaration is not accepted"},
  };
  for (const auto& c : cases) {
    XMLLoader loader(TestSupport::StageSchemasDir(), dir);
    std::string errorText;
    EXPECT_FALSE(loader.Parse(c.source, c.fromFile, nullptr, errorText)) << c.what;
    const Orvane::XMLDiagnostics& said = loader.Diagnostics();
    // The checks below read the first entry, so an empty list must end the test here.
    ASSERT_FALSE(said.empty()) << c.what;
    EXPECT_EQ(said[0].severity, Severity::Fatal) << c.what;
    EXPECT_EQ(said[0].origin, c.origin) << c.what;
    // The file is looked for as a part of the reported name, so a name with something around the
    // path passes too.
    EXPECT_NE(said[0].file.find(c.file), std::string::npos) << c.what << ": " << said[0].file;
    EXPECT_EQ(said[0].line, c.line) << c.what;
    EXPECT_GT(said[0].column, 0u) << c.what;
    EXPECT_NE(said[0].text.find(c.says), std::string::npos) << c.what << ": " << said[0].text;
    // The caller's text must equal the report made from the diagnostics, so the two can't drift
    // apart.
    EXPECT_EQ(errorText, Orvane::ParseReport(said)) << c.what;

    // The same loader parses a good text next and its diagnostics must be empty again. The checks
    // on said come before this, since it is bound by reference to what the loader handed out.
    EXPECT_TRUE(loader.Parse("<clean/>", false, nullptr));
    EXPECT_TRUE(loader.Diagnostics().empty()) << c.what;
  }
}

// The handler's entries and the report's layout, with a known file, line, column and text.
TEST(ParseReport, HandlerRecordsEachMessageAndTheReportJoinsThemWithKindLineAndColumn) {
  using Orvane::XMLDiagnostic;
  // The handler is called directly, without a parser, so positions and texts are exact.
  Orvane::XMLErrorHandler handler;
  const XMLCh message[] = {u'b', u'a', u'd', 0};
  const XMLCh noId[] = {0};
  const XMLCh file[] = {u'/', u'f', u'.', u'x', u's', u'd', 0};
  // The arguments are message, public id, system id, line and column. The system id is what the
  // entry keeps as its file.
  handler.warning(xercesc::SAXParseException(message, noId, file, 12, 7));
  handler.error(xercesc::SAXParseException(message, noId, noId, 3, 1));
  // The line number is above 2^32, so storing or printing it in 32 bits would change it. Column 0
  // must be kept as it is.
  handler.fatalError(xercesc::SAXParseException(message, noId, noId, 40000000000ULL, 0));
  // Add records a message that doesn't come from the parser, with severity and origin chosen by
  // the caller. It joins the same list, in order of arrival.
  handler.Add(XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Bound, "doc.xml", 5, 2,
              "too deep");
  const Orvane::XMLDiagnostics& said = handler.Diagnostics();
  // The loop below indexes four entries, so any other count must end the test here.
  ASSERT_EQ(said.size(), 4u);
  const struct {
    XMLDiagnostic::Severity severity;
    XMLDiagnostic::Origin origin;
    const char* file;
    XMLFileLoc line;
    XMLFileLoc column;
    const char* text;
  } expected[] = {
      {XMLDiagnostic::Severity::Warning, XMLDiagnostic::Origin::Parser, "/f.xsd", 12, 7, "bad"},
      {XMLDiagnostic::Severity::Error, XMLDiagnostic::Origin::Parser, "", 3, 1, "bad"},
      {XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Parser, "", 40000000000ULL, 0,
       "bad"},
      {XMLDiagnostic::Severity::Fatal, XMLDiagnostic::Origin::Bound, "doc.xml", 5, 2,
       "too deep"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(said[i].severity, expected[i].severity) << i;
    EXPECT_EQ(said[i].origin, expected[i].origin) << i;
    EXPECT_EQ(said[i].file, expected[i].file) << i;
    EXPECT_EQ(said[i].line, expected[i].line) << i;
    EXPECT_EQ(said[i].column, expected[i].column) << i;
    EXPECT_EQ(said[i].text, expected[i].text) << i;
  }
  // The report shows kind, line, column and text. The file and the origin appear only in the
  // diagnostics, so "/f.xsd" and "doc.xml" are missing from it.
  EXPECT_EQ(Orvane::ParseReport(said),
            "Error parsing file:\n"
            "Warning at (12, 7): bad\n"
            "Error at (3, 1): bad\n"
            "Fatal Error at (40000000000, 0): bad\n"
            "Fatal Error at (5, 2): too deep");
  handler.resetErrors();
  EXPECT_TRUE(handler.Diagnostics().empty());
  // Without entries there is no heading either, so an empty report means that nothing was said.
  EXPECT_EQ(Orvane::ParseReport(handler.Diagnostics()), "");
}

}  // namespace
