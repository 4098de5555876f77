/*
 * Builds small property databases as text, creates a property set from one, and reads back its
 * values, change events and saved texts. A test joins StructureEntry and PropertyEntry strings,
 * wraps them in DatabaseText, writes the file through WriteTemporary and hands its path to
 * MakeSet. SaveAll and SaveSubtree pass their result through Checked, which validates it with
 * xmllint; EntriesOf turns such a text into comparable entries. Helpers record gtest failures and
 * still return a value, so a caller that depends on a set must test it first.
 */
#include "PersistFixture.h"

#include "platform/Probes.h"
#include "support/XmlNodeName.h"
#include "xml/XMLLoader.h"
#include "xml/XMLNodes.h"

#include <unistd.h>

#include <filesystem>

namespace PersistTests {

const char* const kTarget = "ARVENQ";

std::string UniqueName(const std::string& stem) {
  // gtest returns null when no test is running, and the name then ends in "none". A stem used
  // twice in one test gives the same name, so files needed at the same time must have different
  // stems.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return stem + "_" + std::to_string(getpid()) + "_" + (test != nullptr ? test->name() : "none");
}

std::string StructureEntry(const std::string& tag, const std::string& id, const Strings& children) {
  // The strings go in unescaped, so tags and ids must hold no markup characters.
  std::string text = "<" + tag + " id=\"" + id + "\"><name>" + id + "</name><children>";
  for (const std::string& child : children) text += "<child>" + child + "</child>";
  return text + "</children></" + tag + ">\n";
}

std::string PropertyEntry(const std::string& id, const std::string& valueType,
                          const std::string& more) {
  return "<property id=\"" + id + "\"><target>" + kTarget + "</target><name>" + id +
         "</name><valueType>" + valueType + "</valueType>" + more + "</property>\n";
}

std::string DatabaseText(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertiesDB>\n" + entries +
         "</PropertiesDB>\n";
}

RefPtr<Varelle> MakeSet(const std::string& databasePath, const hyOptionsMap& options,
                        bool withFlashProgrammer, const Orvane::Installation& installation) {
  try {
    return RefPtr<Varelle>::Adopt(new Varelle("persist", kTarget, options, false, databasePath,
                                              withFlashProgrammer, installation));
  } catch (const Orvane::BuildError& refused) {
    const std::string message = refused.what();
    // A non-fatal failure: control goes on to the empty pointer below, and the caller's own
    // ASSERT_TRUE has to stop the test.
    ADD_FAILURE() << message;
  }
  return RefPtr<Varelle>();
}

bool Has(Varelle& set, const std::string& id) { return static_cast<bool>(set.GetProperty(id)); }

std::map<std::string, std::string> ValuesOf(Varelle& set) {
  std::map<std::string, std::string> values;
  for (const RefPtr<Orvane::Property>& property : set.Tree().ValueProperties()) {
    std::string text;
    // A property that matches none of the three classes keeps an empty text but still gets its map
    // entry.
    if (auto* b = dynamic_cast<Orvane::BooleanProperty*>(property.get())) {
      text = b->ValueText();
    } else if (auto* n = dynamic_cast<Orvane::NumericProperty*>(property.get())) {
      text = n->ValueText();
    } else if (auto* s = dynamic_cast<Orvane::StringProperty*>(property.get())) {
      text = s->ValueText();
    }
    // With a default of 7, Count reads as "7"; after SetValue(9) it reads as "9*".
    values[std::string(property->Id())] = text + (property->IsExplicitlySet() ? "*" : "");
  }
  return values;
}

std::shared_ptr<Strings> RecordValueChanges(Varelle& set) {
  // The listener's lambda copies this pointer, so the list lasts as long as either the listener or
  // the caller needs it.
  auto ids = std::make_shared<Strings>();
  hyIStringEvent* raw = nullptr;
  EXPECT_EQ(set.GetPropertyValueChangedEvent(&raw), NS_OK);
  RefPtr<hyIStringEvent> event = RefPtr<hyIStringEvent>::Adopt(raw);
  // The event holds the listener from here on and lets go of it when the set goes.
  RefPtr<PlatformTest::StringListener> listener = RefPtr<PlatformTest::StringListener>::Adopt(
      new PlatformTest::StringListener([ids](PlatformTest::StringListener*, const char* id) {
        ids->push_back(id != nullptr ? id : "(null)");
      }));
  if (event) {
    EXPECT_EQ(event->Subscribe(listener.get()), NS_OK);
  }
  return ids;
}

std::ostream& operator<<(std::ostream& out, const SavedEntry& entry) {
  return out << entry.id << "=\"" << entry.value << "\"";
}

SavedEntries EntriesOf(const std::string& text) {
  using Orvane::XMLLoader;
  SavedEntries entries;
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  // A parse that succeeds but leaves a message counts as failed too.
  if (!loader.Parse(text, false, nullptr, errorText) || !errorText.empty()) {
    ADD_FAILURE() << errorText << "\n" << text;
    return entries;
  }
  const xercesc::DOMElement* root = loader.GetDocument()->getDocumentElement();
  EXPECT_EQ(TestSupport::NodeName(root), "PropertyValues");
  // Stepping by elements skips the whitespace text that pretty-printing puts between them.
  for (const xercesc::DOMElement* property = root->getFirstElementChild(); property != nullptr;
       property = property->getNextElementSibling()) {
    EXPECT_EQ(TestSupport::NodeName(property), "property");
    const xercesc::DOMElement* value = property->getFirstElementChild();
    const bool single = value != nullptr && value->getNextElementSibling() == nullptr &&
                        TestSupport::NodeName(value) == "curValue";
    EXPECT_TRUE(single) << "property element without exactly one curValue:\n" << text;
    // A malformed element still adds an entry, with an empty value, so later ones keep their
    // positions.
    entries.push_back({Orvane::XMLNodes::GetAttribute(property, "id"),
                       single ? Orvane::XMLNodes::GetNodeText(value) : std::string()});
  }
  return entries;
}

::testing::AssertionResult SaveSchemaAccepts(const std::string& text) {
  const std::string path =
      TestSupport::WriteFile(TestSupport::ScratchDir() + UniqueName("saved") + ".xml", text);
  const TestSupport::ProcessResult result =
      TestSupport::RunXmllint(TestSupport::StageSchemasDir() + "PropertiesSaveSetting.xsd", path);
  std::filesystem::remove(path);
  if (result.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint (exit " << result.exitCode
                                       << ") refuses the saved text:\n"
                                       << result.err << text;
}

namespace {

// The host's copy of a save: NS_OK, a block, and a text the schema accepts.
std::string Checked(nsresult rv, const TestSupport::HostString& text) {
  // EXPECT rather than ASSERT, whose bare return does not compile in a function that returns a
  // string.
  EXPECT_EQ(rv, NS_OK);
  EXPECT_FALSE(text.IsNull());
  EXPECT_TRUE(SaveSchemaAccepts(text.str()));
  return text.str();
}

}  // namespace

std::string SaveAll(Varelle& set) {
  TestSupport::HostString text;
  const nsresult rv = set.SaveValues(text.Out());
  return Checked(rv, text);
}

std::string SaveSubtree(Varelle& set, const char* id) {
  TestSupport::HostString text;
  const nsresult rv = set.SavePropertyValues(id, text.Out());
  return Checked(rv, text);
}

// The base class checks for leaks, so a derived fixture drops its sets before calling this, as
// SavedValuesTest does.
void PersistTest::TearDown() {
  for (const std::string& path : written_) std::filesystem::remove(path);
  LeakCheckedTest::TearDown();
}

std::string PersistTest::WriteTemporary(const std::string& path, const std::string& text) {
  // Recorded before the write, so a partly written file is removed as well; removing a path that
  // does not exist is no error.
  written_.push_back(path);
  return TestSupport::WriteFile(path, text);
}

}  // namespace PersistTests
