// What a document may cost: elements nest at most XMLLoader::kMaxDepth levels, and entities
// expand to at most a small multiple of the document's size. Past either bound a parse fails
// with a message, and memory stays near the document's own size (measured in a child process).
#include "XmlTestHelpers.h"

#include "propertyset/PartTranslator.h"
#include "propertyset/Varelle.h"

#ifdef _WIN32
#  include "os/WindowsApi.h"
#  define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32
#  include <psapi.h>
#else
#  include <sys/resource.h>
#  include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>

namespace {

using Orvane::XMLLoader;

std::string Nested(std::size_t depth, const std::string& root = "PropertyValues") {
  std::string text = "<" + root + ">";
  for (std::size_t i = 1; i < depth; ++i) text += "<x>";
  for (std::size_t i = 1; i < depth; ++i) text += "</x>";
  return text + "</" + root + ">";
}

TEST(DocumentBounds, NestingDeeperThanTheBoundIsRefusedWithItsPlace) {
  const std::string deepest = "nest deeper than " + std::to_string(XMLLoader::kMaxDepth) + " levels";
  const struct {
    std::size_t depth;
    bool refused;
  } cases[] = {{1, false}, {XMLLoader::kMaxDepth, false}, {XMLLoader::kMaxDepth + 1, true},
               {100000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string text = Nested(c.depth);
    const XmlTest::ParseResult plain = XmlTest::ParseText(text, nullptr);
    EXPECT_EQ(plain.ok, !c.refused) << plain.errorText;
    EXPECT_EQ(plain.errorText.find(deepest) != std::string::npos, c.refused) << plain.errorText;
    if (c.refused) {
      // The place is just after the start tag one level too deep.
      const std::string at = "Fatal Error at (1, " +
                             std::to_string(std::string("<PropertyValues>").size() +
                                            3 * XMLLoader::kMaxDepth + 1) + "): ";
      EXPECT_NE(plain.errorText.find(at + "elements " + deepest), std::string::npos)
          << plain.errorText;
      EXPECT_FALSE(plain.hasDocument);
    }
    // Validation does not get past the bound either.
    const XmlTest::ParseResult validated = XmlTest::ParseText(text, "PropertiesSaveSetting");
    EXPECT_EQ(validated.errorText.find(deepest) != std::string::npos, c.refused);
  }
}

TEST(DocumentBounds, DatabaseNestedTooDeeplyFailsTheConstruction) {
  std::string entry = "<property id=\"p\"><name>p</name><valueType>String</valueType>";
  entry += Nested(XMLLoader::kMaxDepth + 5, "defaultValue") + "</property>";
  const std::string path = TestSupport::WriteFile(
      TestSupport::ScratchDir() + "bounds/deep-db-" + std::to_string(getpid()) + ".xml",
      "<PropertiesDB>" + entry + "</PropertiesDB>");
  std::string message;
  try {
    Orvane::RefPtr<Orvane::Varelle>::Adopt(new Orvane::Varelle("", "ALL", {}, false, path, false,
                                                               TestSupport::StagedInstallation()));
  } catch (const Orvane::BuildError& refused) {
    const std::string thrown = refused.what();
    message = thrown;
  }
  EXPECT_NE(message.find("nest deeper than"), std::string::npos) << message;
}

TEST(DocumentBounds, DocumentsLargerThanTheBoundAreRefusedUnread) {
  // A sparse file: its size is what counts, and nothing of it needs reading.
  const std::string path =
      TestSupport::ScratchDir() + "bounds/huge-" + std::to_string(getpid()) + ".xml";
  TestSupport::WriteFile(path, "<PropertyValues/>");
  std::error_code resized;
  std::filesystem::resize_file(path, XMLLoader::kMaxFileBytes + 1, resized);
  ASSERT_FALSE(resized) << resized.message();
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  EXPECT_FALSE(loader.Parse(path, true, "PropertiesSaveSetting", errorText));
  EXPECT_NE(errorText.find(path + " holds " + std::to_string(XMLLoader::kMaxFileBytes + 1) +
                           " bytes, more than the"),
            std::string::npos)
      << errorText;
  std::remove(path.c_str());

  std::string text(XMLLoader::kMaxTextBytes + 1, ' ');
  text.replace(0, 17, "<PropertyValues/>");
  EXPECT_FALSE(loader.Parse(text, false, "PropertiesSaveSetting", errorText));
  EXPECT_NE(errorText.find("the text holds"), std::string::npos) << errorText;
  // At the bound, the text is read. The parser gathers a run of white space whole (as UTF-16,
  // growing by doubling), which is one text to the library's bound on one text, and which a
  // 32-bit process could not hold for a text of the bound's size: a comment every MiB cuts the
  // run, and the text
  // stays exactly at the bound.
  text.resize(XMLLoader::kMaxTextBytes);
  for (std::size_t at = 1 << 20; at + 7 < text.size(); at += 1 << 20) text.replace(at, 7, "<!---->");
  EXPECT_TRUE(loader.Parse(text, false, "PropertiesSaveSetting", errorText)) << errorText;
}

// ---- Entities that expand to much more than their document ----

// A document type declaring one entity of size bytes, and a body with count references to it.
std::string BigEntity(const std::string& root, std::size_t size) {
  return "<!DOCTYPE " + root + " [<!ENTITY big \"" + std::string(size, 'x') + "\">]>";
}
std::string References(std::size_t count) {
  std::string refs;
  for (std::size_t i = 0; i < count; ++i) refs += "&big;";
  return refs;
}

// Runs work in a child process; gives its answer and how far its peak resident size grew.
struct ChildRun {
  bool exited = false;
  bool answer = false;
  long growthMiB = -1;
};

#ifdef _WIN32
// Windows has no fork: the test runs again in a new process, which does the work alone and
// prints its answer and the growth of its peak working set on a line of its own.
const char* const kChildVariable = "VARELLE_BOUNDS_CHILD";

PROCESS_MEMORY_COUNTERS MemoryCounters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) counters = {};
  return counters;
}

ChildRun RunInChild(const std::function<bool()>& work) {
  if (!TestSupport::ChildPart(kChildVariable).empty()) {
    const SIZE_T before = MemoryCounters().WorkingSetSize;
    const bool answer = work();
    const SIZE_T peak = MemoryCounters().PeakWorkingSetSize;
    const long growth = static_cast<long>((peak - before) / (1024 * 1024));
    std::cout << "\nchild-run " << (answer ? 1 : 0) << " " << growth << std::endl;
    TestSupport::EndChildPart(0);
  }
  const TestSupport::ProcessResult result = TestSupport::RunThisTestAgain({{kChildVariable, "1"}});
  ChildRun run;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    int answer = 0;
    long growth = -1;
    if (words >> tag >> answer >> growth && tag == "child-run") {
      run.exited = result.exitCode == 0;
      run.answer = answer != 0;
      run.growthMiB = growth;
    }
  }
  if (!run.exited) ADD_FAILURE() << "the child gave no answer:\n" << result.out << result.err;
  return run;
}
#else
long ResidentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

ChildRun RunInChild(const std::function<bool()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const long before = ResidentKiB();
    const bool answer = work();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long report[2] = {answer ? 1L : 0L, (usage.ru_maxrss - before) / 1024};
    (void)!write(channel[1], report, sizeof report);
    _exit(0);
  }
  close(channel[1]);
  long report[2] = {0, -1};
  const bool read_ok = read(channel[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ChildRun run;
  run.exited = read_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.answer = report[0] != 0;
  run.growthMiB = report[1];
  return run;
}
#endif

// 100 KB referenced 4,000 times would be 400 MB of text, and several GB as a document.
constexpr std::size_t kEntitySize = 100 * 1000;
constexpr std::size_t kReferences = 4000;
constexpr long kGrowthCeilingMiB = 256;

class EntityBudget : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestSupport::ScratchDir() + "bounds/entities-" + std::to_string(getpid()) + "/";
  }
  // An installation whose database directory is dir.
  Orvane::Installation Installed() const { return {dir, TestSupport::StageSchemasDir()}; }
  std::string dir;
};

TEST_F(EntityBudget, DatabaseWhoseEntitiesExpandPastTheBudgetFailsWithAMessage) {
  const std::string path = TestSupport::WriteFile(
      dir + "PropertiesDB.xml",
      BigEntity("PropertiesDB", kEntitySize) + "<PropertiesDB><property id=\"p\"><name>" +
          References(kReferences) + "</name><valueType>String</valueType></property></PropertiesDB>");
  const ChildRun run = RunInChild([&] {
    try {
      Orvane::RefPtr<Orvane::Varelle>::Adopt(new Orvane::Varelle("", "ALL", {}, false, path, false,
                                                               TestSupport::StagedInstallation()));
    } catch (const Orvane::BuildError& refused) {
      // Refused by the expansion count, the text budget or the bound on one text, whichever
      // the parse meets first.
      const std::string message = refused.what();
      return message.find("entity expansions") != std::string::npos ||
             message.find("more than this library reads") != std::string::npos;
    }
    return false;
  });
  ASSERT_TRUE(run.exited);
  EXPECT_TRUE(run.answer) << "the construction must fail on the expansion bound";
  EXPECT_LT(run.growthMiB, kGrowthCeilingMiB);
}

TEST_F(EntityBudget, TranslatorWhoseEntitiesExpandPastTheBudgetTranslatesNothing) {
  TestSupport::WriteFile(dir + "FlashPropertiesTranslator.xml",
                         BigEntity("FlashPropertiesTranslator", kEntitySize) +
                             "<FlashPropertiesTranslator><part name=\"ARVQ2100\"><rule beginsWith=\"" +
                             References(kReferences) + "\"/></part></FlashPropertiesTranslator>");
  const ChildRun run = RunInChild([&] {
    return Orvane::TranslatePartNumber("ARVQ2100F256", Installed()).name == "ARVQ2100F256";
  });
  ASSERT_TRUE(run.exited);
  EXPECT_TRUE(run.answer);
  EXPECT_LT(run.growthMiB, kGrowthCeilingMiB);
}

TEST_F(EntityBudget, SavedValuesTextWithEntitiesIsRefusedBeforeAnyExpansion) {
  const std::string text = BigEntity("PropertyValues", kEntitySize) +
                           "<PropertyValues><property id=\"p\"><curValue>" + References(kReferences) +
                           "</curValue></property></PropertyValues>";
  const ChildRun run = RunInChild([&] {
    XMLLoader loader(TestSupport::StageSchemasDir());
    std::string errorText;
    return !loader.Parse(text, false, "PropertiesSaveSetting", errorText) &&
           errorText.find("document type declaration") != std::string::npos;
  });
  ASSERT_TRUE(run.exited);
  EXPECT_TRUE(run.answer);
  EXPECT_LT(run.growthMiB, kGrowthCeilingMiB);
}

// A default of 500 KB declared once for an element that the body then repeats: every element
// is given a copy, so the text handed on grows with the count of elements, not with the file.
std::string DefaultedEverywhere(const std::string& root, const std::string& element,
                                const std::string& attribute, std::size_t count) {
  std::string text = "<!DOCTYPE " + root + " [<!ATTLIST " + element + " " + attribute +
                     " CDATA \"" + std::string(500 * 1000, 'x') + "\">]><" + root + ">";
  for (std::size_t i = 0; i < count; ++i) text += "<" + element + "/>";
  return text + "</" + root + ">";
}

TEST_F(EntityBudget, DatabaseWithADefaultCopiedIntoEveryElementFailsWithAMessage) {
  const std::string path = TestSupport::WriteFile(
      dir + "PropertiesDB.xml", DefaultedEverywhere("PropertiesDB", "property", "id", 48000));
  const ChildRun run = RunInChild([&] {
    try {
      Orvane::RefPtr<Orvane::Varelle>::Adopt(new Orvane::Varelle(
          "", "ALL", {}, false, path, false, TestSupport::StagedInstallation()));
    } catch (const Orvane::BuildError& refused) {
      const std::string message = refused.what();
      return message.find("the document's text") != std::string::npos;
    }
    return false;
  });
  ASSERT_TRUE(run.exited);
  EXPECT_TRUE(run.answer) << "the construction must fail on the text budget";
  EXPECT_LT(run.growthMiB, kGrowthCeilingMiB);
}

TEST_F(EntityBudget, TranslatorWithADefaultCopiedIntoEveryElementTranslatesNothing) {
  std::string text = DefaultedEverywhere("FlashPropertiesTranslator", "part", "name", 80000);
  text.insert(text.size() - std::string("</FlashPropertiesTranslator>").size(),
              "<part name=\"ARVQ2100\"><rule beginsWith=\"ARVQ21\"/></part>");
  TestSupport::WriteFile(dir + "FlashPropertiesTranslator.xml", text);
  const ChildRun run = RunInChild([&] {
    return Orvane::TranslatePartNumber("ARVQ2100F256", Installed()).name == "ARVQ2100F256";
  });
  ASSERT_TRUE(run.exited);
  EXPECT_TRUE(run.answer);
  EXPECT_LT(run.growthMiB, kGrowthCeilingMiB);
}

TEST_F(EntityBudget, EntitiesWithinTheBudgetStillExpand) {
  // An installation file may use entities as shorthands; the budget leaves them alone.
  TestSupport::WriteFile(dir + "FlashPropertiesTranslator.xml",
                         "<!DOCTYPE FlashPropertiesTranslator [<!ENTITY family \"ARVQ21\">]>"
                         "<FlashPropertiesTranslator><part name=\"ARVQ2100\">"
                         "<rule beginsWith=\"&family;00\"/></part></FlashPropertiesTranslator>");
  EXPECT_EQ(Orvane::TranslatePartNumber("ARVQ2100F256", Installed()).name, "ARVQ2100");
}

}  // namespace
