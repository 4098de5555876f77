// XMLLoader::ParseStream against XMLLoader::Parse: the same bounds, resolver and validation give
// the same result and the same report for every kind of refused file; an exception of the
// handler ends the stream and reaches the caller as it was thrown, a failed allocation as
// std::bad_alloc.
#include "XmlTestHelpers.h"

#include "xml/XMLStreamHandler.h"

#include <unistd.h>

#include <new>
#include <stdexcept>

namespace {

using Orvane::XMLLoader;

// Counts elements; throws what it is given at the element numbered throwAt.
class CountingHandler final : public Orvane::XMLStreamHandler {
public:
  void StartElement(const XMLCh*, const Orvane::XMLStreamAttributes&) override {
    // The count goes up before the comparison, so the root is element 1 and the element that
    // throws is itself counted. With throwAt left at 0 the comparison never holds and the handler
    // only counts.
    if (++elements == throwAt && thrower) thrower();
  }
  void EndElement() override { ++ends; }
  void Characters(const XMLCh*, XMLSize_t, bool) override {}
  void Comment() override {}
  void ProcessingInstruction(const XMLCh*) override {}
  void StartEntityReference() override {}
  void EndEntityReference() override {}

  long elements = 0;
  long ends = 0;
  long throwAt = 0;
  void (*thrower)() = nullptr;
};

class StreamParse : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's files.
    dir = TestSupport::ScratchDir() + "stream-" + std::to_string(getpid()) + "/";
  }
  std::string Write(const std::string& name, const std::string& text) {
    return TestSupport::WriteFile(dir + name, text);
  }
  std::string dir;
};

// Three elements (PropertiesDB, property, defaultValue) stand above the first d, so the innermost
// d is at level depth + 3. Deep(kMaxDepth - 3) therefore ends exactly on kMaxDepth, and
// Deep(kMaxDepth + 1) goes four levels past it.
std::string Deep(std::size_t depth) {
  std::string text = "<PropertiesDB><property id=\"p\"><defaultValue>";
  for (std::size_t i = 0; i < depth; ++i) text += "<d>";
  for (std::size_t i = 0; i < depth; ++i) text += "</d>";
  return text + "</defaultValue></property></PropertiesDB>";
}

// The file itself stays near 20 KB, but its 2000 references to a 10000-character entity stand for
// 20 million characters: what grows is the expansion, not the file.
std::string ManyExpansions() {
  std::string text = "<!DOCTYPE PropertiesDB [<!ENTITY big \"" + std::string(10000, 'x') +
                     "\">]>\n<PropertiesDB><property id=\"p\"><name>";
  for (int i = 0; i < 2000; ++i) text += "&big;";
  return text + "</name></property></PropertiesDB>";
}

TEST_F(StreamParse, EveryKindOfRefusedFileGivesTheReportOfADomParse) {
  // The DTD really exists, one level above dir, so a refusal of outside.xml cannot be put down to
  // a missing file.
  TestSupport::WriteFile(dir + "../outside.dtd", "<!ENTITY e \"outside\">");
  const std::string huge = Write("huge.xml", "<PropertiesDB/>");
  // truncate stretches the small file to one byte over the bound, so the test need not write that
  // much data.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(XMLLoader::kMaxFileBytes + 1)), 0);
  const struct {
    const char* label;
    std::string path;
  } cases[] = {
      {"valid", Write("valid.xml", "<PropertiesDB><property id=\"p\"/></PropertiesDB>")},
      {"missing", dir + "missing.xml"},
      {"malformed", Write("malformed.xml", "<PropertiesDB><property id=")},
      {"two schema errors",
       Write("invalid.xml", "<PropertiesDB><property><lower>ten</lower><upper>x</upper>"
                            "</property></PropertiesDB>")},
      {"a warning only",
       Write("warning.xml", "<!DOCTYPE PropertiesDB [<!ATTLIST property id CDATA \"d\">]>"
                            "<PropertiesDB/>")},
      {"nested too deeply", Write("deep.xml", Deep(XMLLoader::kMaxDepth + 1))},
      {"nested to the bound", Write("bound.xml", Deep(XMLLoader::kMaxDepth - 3))},
      {"entities past the budget", Write("entities.xml", ManyExpansions())},
      {"a DTD outside the installation",
       Write("outside.xml", "<!DOCTYPE PropertiesDB SYSTEM \"../outside.dtd\"><PropertiesDB/>")},
      {"an external entity",
       Write("external.xml", "<!DOCTYPE PropertiesDB [<!ENTITY x SYSTEM \"valid.xml\">]>"
                             "<PropertiesDB>&x;</PropertiesDB>")},
      {"larger than the bound", huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XMLLoader dom(TestSupport::StageSchemasDir(), dir);
    std::string domError;
    // The DOM parse supplies the expected result and report, so a reworded message needs no change
    // here. Each side has its own loader, so neither parse can lean on what the other left behind.
    const bool domParsed = dom.Parse(c.path, true, "PropertiesDB", domError);
    XMLLoader stream(TestSupport::StageSchemasDir(), dir);
    std::string streamError;
    CountingHandler handler;
    EXPECT_EQ(stream.ParseStream(c.path, "PropertiesDB", handler, streamError), domParsed);
    EXPECT_EQ(streamError, domError);
    // Holds for accepted files too: a stream parse leaves no document in the loader.
    EXPECT_EQ(stream.GetDocument(), nullptr);
  }
  std::remove(huge.c_str());
}

TEST_F(StreamParse, AHandlerExceptionEndsTheStreamAndReachesTheCaller) {
  std::string entries;
  for (int i = 0; i < 50; ++i) entries += "<property id=\"p" + std::to_string(i) + "\"/>";
  const std::string path = Write("fifty.xml", "<PropertiesDB>" + entries + "</PropertiesDB>");
  const struct {
    const char* label;
    void (*thrower)();
    bool memory;
  } cases[] = {
      {"a failed allocation", [] { throw std::bad_alloc(); }, true},
      {"any other exception", [] { throw std::runtime_error("the handler's own"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XMLLoader loader(TestSupport::StageSchemasDir(), dir);
    CountingHandler handler;
    // The root is element 1 and p0 is element 2, so the tenth start is p8. By then p0 to p7 have
    // ended, which gives the 8 ends expected below.
    handler.throwAt = 10;
    handler.thrower = c.thrower;
    std::string errorText;
    try {
      loader.ParseStream(path, "PropertiesDB", handler, errorText);
      // The type checks sit in the catch blocks, so without this line a ParseStream that swallowed
      // the exception would skip them unnoticed.
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(c.memory);
    } catch (const std::runtime_error& thrown) {
      EXPECT_FALSE(c.memory);
      EXPECT_STREQ(thrown.what(), "the handler's own");
    }
    // Nothing reaches the handler after its exception.
    EXPECT_EQ(handler.elements, 10);
    EXPECT_EQ(handler.ends, 8);  // the root stays open
    // The loader is fit for the next parse.
    CountingHandler next;
    EXPECT_TRUE(loader.ParseStream(path, "PropertiesDB", next, errorText)) << errorText;
    // The root and its 50 properties; throwAt is 0 in this handler, so the same file now runs to
    // its end.
    EXPECT_EQ(next.elements, 51);
  }
}

}  // namespace
