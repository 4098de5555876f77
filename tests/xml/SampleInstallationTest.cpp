// The sample installation's data: what its files must hold beyond what the schema can say, and
// property sets built from it for each family.
#include "XmlTestHelpers.h"

#include "model/Property.h"
#include "model/ValueProperties.h"
#include "propertyset/Varelle.h"
#include "base/RefPtr.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

namespace XMLNodes = Orvane::XMLNodes;

using Orvane::XMLLoader;
using xercesc::DOMElement;
using xercesc::DOMNode;

std::vector<DOMElement*> Children(const DOMNode* node) {
  std::vector<DOMElement*> children;
  if (node == nullptr) return children;
  for (DOMElement* child = XMLNodes::GetFirstChildElement(node); child != nullptr;) {
    children.push_back(child);
    DOMNode* next = XMLNodes::GetNextSibling(child);
    while (next != nullptr && next->getNodeType() != DOMNode::ELEMENT_NODE) {
      next = XMLNodes::GetNextSibling(next);
    }
    child = static_cast<DOMElement*>(next);
  }
  return children;
}

std::vector<std::string> ListTexts(const DOMElement* list) {
  std::vector<std::string> texts;
  for (const DOMElement* item : Children(list)) texts.push_back(XMLNodes::GetNodeText(item));
  return texts;
}

// The ids of one database file, in file order, with what the checks need of them.
struct DatabaseFile {
  std::map<std::string, std::string> kinds;  // id to node, group or property
  // Kept beside the map because the map sorts by id and loses the file order, which is needed to
  // check the first entry.
  std::vector<std::string> order;
  std::map<std::string, std::string> parents;  // child id to the entry listing it
  // Only gathered here: a flash file may test a property of the main database, so the callers
  // resolve the sources once they know both files.
  std::vector<std::pair<std::string, std::string>> ruleSources;  // (entry, source id)
};

// FlashProgrammerNode may list these without the file defining them, and the flash files must not
// define them.
const char* const kStandardFlashIds[] = {"FlashVerboseMode", "FlashTimeoutValue",
                                         "FlashDiagnostics", "FlashRAMBackup"};

// Checks one file of the database grammar and returns its ids.
DatabaseFile CheckDatabaseFile(const std::string& path) {
  SCOPED_TRACE(path);
  DatabaseFile file;
  XMLLoader loader(TestSupport::StageSchemasDir());
  std::string errorText;
  EXPECT_TRUE(loader.Parse(path, true, "PropertiesDB", errorText)) << errorText;
  if (loader.GetDocument() == nullptr) return file;

  std::set<std::string> seen;
  for (DOMElement* entry : Children(loader.GetDocument()->getDocumentElement())) {
    const std::string kind = TestSupport::NodeName(entry);
    const std::string id = XMLNodes::GetAttribute(entry, "id");
    SCOPED_TRACE(id);
    EXPECT_TRUE(file.kinds.emplace(id, kind).second) << "id defined twice";
    file.order.push_back(id);
    // A parent must come before its children, or they are not placed under it.
    if (kind != "node") {
      EXPECT_TRUE(file.parents.count(id)) << "not listed by an earlier entry";
    }
    for (const std::string& child : ListTexts(XMLNodes::FindChildElement(entry, "children", 0))) {
      EXPECT_TRUE(file.parents.emplace(child, id).second) << child << " listed twice";
      EXPECT_FALSE(seen.count(child)) << child << " comes before its parent";
    }
    seen.insert(id);
    for (const char* conditions : {"enableIf", "disableIf"}) {
      for (const DOMElement* condition :
           Children(XMLNodes::FindChildElement(entry, conditions, 0))) {
        if (TestSupport::NodeName(condition) == "property") {
          file.ruleSources.emplace_back(id, XMLNodes::GetAttribute(condition, "id"));
        }
      }
    }
    if (kind != "property") continue;

    // What the type reads, and what makes sense to a user.
    const std::string type = XMLNodes::GetNodeText(XMLNodes::FindChildElement(entry, "valueType", 0));
    const DOMElement* defaultValue = XMLNodes::FindChildElement(entry, "defaultValue", 0);
    const bool noDefault = XMLNodes::FindChildElement(entry, "noDefault", 0) != nullptr;
    EXPECT_NE(XMLNodes::FindChildElement(entry, "target", 0), nullptr) << "no target";
    if ((type == "Numeric" || type == "Boolean") && !noDefault) {
      EXPECT_NE(defaultValue, nullptr);
      if (defaultValue != nullptr) {
        EXPECT_TRUE(XMLNodes::ReadNumber(XMLNodes::GetNodeText(defaultValue)));
      }
    }
    if (type == "Boolean" && defaultValue != nullptr) {
      const std::string text = XMLNodes::GetNodeText(defaultValue);
      EXPECT_TRUE(text == "0" || text == "1") << text;
    }
    const DOMElement* lower = XMLNodes::FindChildElement(entry, "lower", 0);
    const DOMElement* upper = XMLNodes::FindChildElement(entry, "upper", 0);
    EXPECT_EQ(lower != nullptr, upper != nullptr) << "bounds come in pairs";
    if (lower != nullptr && upper != nullptr && defaultValue != nullptr && !noDefault) {
      const auto number = [](const DOMElement* e) {
        return static_cast<std::int32_t>(XMLNodes::ReadNumber(XMLNodes::GetNodeText(e)).value_or(0));
      };
      EXPECT_LE(number(lower), number(defaultValue));
      EXPECT_LE(number(defaultValue), number(upper));
    }
    if (type == "ChoiceList" || type == "StringList") {
      const std::vector<std::string> values = ListTexts(XMLNodes::FindChildElement(entry, "values", 0));
      EXPECT_FALSE(values.empty()) << "list without values";
      if (type == "ChoiceList" && defaultValue != nullptr) {
        EXPECT_NE(std::find(values.begin(), values.end(), XMLNodes::GetNodeText(defaultValue)),
                  values.end())
            << "default is not one of the choices";
      }
    }
    if (type == "String" && !noDefault) {
      EXPECT_NE(defaultValue, nullptr);
    }
    if (type == "Button") {
      EXPECT_NE(XMLNodes::FindChildElement(entry, "action", 0), nullptr);
    }
  }
  for (const auto& [child, parent] : file.parents) {
    const bool standardFlash =
        parent == "FlashProgrammerNode" &&
        std::find(std::begin(kStandardFlashIds), std::end(kStandardFlashIds), child) !=
            std::end(kStandardFlashIds);
    EXPECT_TRUE(file.kinds.count(child) || standardFlash)
        << parent << " lists " << child << ", which the file does not define";
  }
  return file;
}

TEST(SampleData, DatabaseFilesAreConsistent) {
  const std::string dir = TestSupport::StageDatabaseDir();
  const DatabaseFile main = CheckDatabaseFile(dir + "PropertiesDB.xml");
  EXPECT_FALSE(main.kinds.count("FlashProgrammerNode"))
      << "the main database would keep the per-part files from being read";
  EXPECT_EQ(main.kinds.count("VLX77PropertiesNode"), 1u);
  // The main database has to stand on its own, so each source must be defined in the same file.
  for (const auto& [entry, source] : main.ruleSources) {
    EXPECT_EQ(main.kinds.count(source), 1u) << entry << " tests the unknown " << source;
  }

  for (const char* name : {"ARVQ2100_FlashProperties.xml", "ARVQ3300_FlashProperties.xml",
                           "Serial_FlashProperties.xml"}) {
    SCOPED_TRACE(name);
    const DatabaseFile flash = CheckDatabaseFile(dir + name);
    // Needed before front() below, which must not be called on an empty vector.
    ASSERT_FALSE(flash.order.empty());
    // The serial file is exempt: it need not begin with the flash programmer's node.
    if (std::string(name) != "Serial_FlashProperties.xml") {
      EXPECT_EQ(flash.order.front(), "FlashProgrammerNode");
    }
    for (const std::string& id : flash.order) {
      // A flash file's entries join those of the main database in one property set, so an id may
      // occur in only one of the two.
      EXPECT_FALSE(main.kinds.count(id)) << id << " is also defined in PropertiesDB.xml";
    }
    for (const char* standard : kStandardFlashIds) EXPECT_FALSE(flash.kinds.count(standard));
    for (const auto& [entry, source] : flash.ruleSources) {
      // Unlike the main file, a flash file may also test properties that only the main database
      // defines.
      EXPECT_TRUE(flash.kinds.count(source) || main.kinds.count(source))
          << entry << " tests the unknown " << source;
    }
  }
}

// Property sets built from the staged installation, as the manager builds them.
class SampleInstallation : public TestSupport::LeakCheckedTest {
protected:
  // A refused build becomes a test failure with its message and a null result instead of an
  // escaping exception, so callers must check the set before they use it.
  Orvane::RefPtr<Orvane::Varelle> Build(const std::string& target, const hyOptionsMap& options,
                                        bool includeGeneric = true,
                                        bool withFlashProgrammer = true) {
    try {
      return Orvane::RefPtr<Orvane::Varelle>::Adopt(new Orvane::Varelle(
          "core0", target, options, includeGeneric,
          TestSupport::StageDatabaseDir() + "PropertiesDB.xml", withFlashProgrammer,
          TestSupport::StagedInstallation()));
    } catch (const Orvane::BuildError& refused) {
      const std::string message = refused.what();
      ADD_FAILURE() << target << ": " << message;
    }
    return nullptr;
  }

  static bool Has(Orvane::Varelle* set, const std::string& id) {
    return static_cast<bool>(set->GetProperty(id));
  }
};

TEST_F(SampleInstallation, EveryFamilyBuildsWithItsOwnSettings) {
  struct Case {
    const char* target;
    bool includeGeneric;
    const char* has;
    const char* lacks;
  };
  // The fourth column names a setting that belongs to another family, so a build that simply took
  // in the whole database would fail.
  const Case cases[] = {
      {"ARVENQ", true, "SWOEnable", "ETMEnable"},
      {"ARVENC", true, "SemihostingTrapAddress", "SWOEnable"},
      {"PELDAW", true, "CoreSelect", "VectorTableAddress"},
      {"CS_DAP", true, "DebugPowerUpTimeoutMs", "AdaptiveClocking"},
      {"generic", false, "ConnectTimeoutMs", "ResetType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Orvane::RefPtr<Orvane::Varelle> set = Build(c.target, {}, c.includeGeneric, false);
    ASSERT_TRUE(set);
    EXPECT_TRUE(Has(set.get(), c.has));
    EXPECT_FALSE(Has(set.get(), c.lacks));
    // The setting is generic: it comes with includeGeneric or when the generic set itself is
    // built. The last row has includeGeneric false and still expects it. The std::string makes
    // this a comparison of text, not of pointers.
    EXPECT_EQ(Has(set.get(), "ConnectTimeoutMs"), c.includeGeneric || c.target == std::string("generic"));
    EXPECT_FALSE(set->Tree().ValueProperties().empty());
  }
}

TEST_F(SampleInstallation, EveryRuleNamesPropertiesOfTheDatabase) {
  // The part number brings in a flash file as well, so that its rules are checked along with those
  // of the main database.
  Orvane::RefPtr<Orvane::Varelle> all = Build("ALL", {{"partnum", "ARVQ3300"}});
  ASSERT_TRUE(all);
  for (const Orvane::PropertyRule& rule : all->Rules().PropertyRules()) {
    EXPECT_TRUE(Has(all.get(), rule.sourceId)) << rule.targetId << " tests " << rule.sourceId;
    EXPECT_TRUE(Has(all.get(), rule.targetId)) << rule.targetId;
  }
  for (const Orvane::OptionRule& rule : all->Rules().OptionRules()) {
    // An option rule depends on a build option and not on a property, so only its target can be
    // looked up.
    EXPECT_TRUE(Has(all.get(), rule.targetId)) << rule.targetId;
  }
  for (const Orvane::RefPtr<Orvane::Property>& property : all->Tree().ValueProperties()) {
    EXPECT_FALSE(property->ParentId().empty()) << property->Id() << " has no parent";
  }
}

TEST_F(SampleInstallation, VLX77NodeNeedsTheVLX77InterfaceOnCortexMSets) {
  Orvane::RefPtr<Orvane::Varelle> plain = Build("ARVENQ", {}, true, false);
  Orvane::RefPtr<Orvane::Varelle> jtag = Build("ARVENQ", {{"interface", "JTAG"}}, true, false);
  Orvane::RefPtr<Orvane::Varelle> vlx77 = Build("ARVENQ", {{"interface", "VLX77"}}, true, false);
  ASSERT_TRUE(plain && jtag && vlx77);
  // The main database does define this node, so its absence shows that the build left it out for
  // want of the right option.
  EXPECT_FALSE(Has(plain.get(), "VLX77PropertiesNode"));
  EXPECT_FALSE(Has(jtag.get(), "VLX77PropertiesNode"));
  EXPECT_TRUE(Has(vlx77.get(), "VLX77PropertiesNode"));
  EXPECT_TRUE(Has(vlx77.get(), "VLX77TargetPower"));
}

TEST_F(SampleInstallation, PartNumbersSelectTheirFlashFiles) {
  struct Case {
    const char* partnum;
    const char* has;
    const char* lacks;
  };
  // Neighbouring numbers share a file: 2100 and 2101 both lead to the settings with
  // FlashKeepBootSector, 3310 and 3320 to those with FlashBank. Text before and after the part's
  // name, as in "DK-ARVQ2100F128" or "XARVQ3320-ES", must not prevent the match.
  const Case cases[] = {
      {"ARVQ2100F256", "FlashKeepBootSector", "FlashBank"},
      {"ARVQ2101F512", "FlashKeepBootSector", "FlashBank"},
      {"DK-ARVQ2100F128", "FlashKeepBootSector", "FlashBank"},
      {"ARVQ3310LQ144", "FlashBank", "FlashKeepBootSector"},
      {"XARVQ3320-ES", "FlashBank", "FlashKeepBootSector"},
      {"ARVQ9999", "SWOEnable", "FlashProgrammerNode"},  // no flash file for this part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partnum);
    Orvane::RefPtr<Orvane::Varelle> set = Build("ARVENQ", {{"partnum", c.partnum}});
    ASSERT_TRUE(set);
    EXPECT_TRUE(Has(set.get(), c.has));
    EXPECT_FALSE(Has(set.get(), c.lacks));
    // No flash file defines FlashVerboseMode, so it has to come and go with the node: both are
    // there for a known part, and neither for ARVQ9999.
    EXPECT_EQ(Has(set.get(), "FlashVerboseMode"), Has(set.get(), "FlashProgrammerNode"));
  }

  // No part number is given here; the connection class alone selects the serial settings and also
  // disables the debug interface group.
  Orvane::RefPtr<Orvane::Varelle> serial = Build("ARVENQ", {{"ConnectionClass", "serial"}});
  ASSERT_TRUE(serial);
  EXPECT_TRUE(Has(serial.get(), "SerialBaudRate"));
  EXPECT_TRUE(serial->GetProperty("DebugInterfaceGroup")->IsDisabled());
}

TEST_F(SampleInstallation, CoreClockComesFromTheDeviceOption) {
  Orvane::RefPtr<Orvane::Varelle> set = Build("ARVENQ", {{"clockHz", "48000000"}}, true, false);
  ASSERT_TRUE(set);
  Orvane::RefPtr<Orvane::Property> clock = set->GetProperty("CoreClockHz");
  ASSERT_TRUE(clock);
  // The option replaces the default value itself. The static cast is unchecked and relies on
  // CoreClockHz being a numeric property in the database.
  EXPECT_EQ(static_cast<Orvane::NumericProperty*>(clock.get())->DefaultValue(), 48000000);
}

}  // namespace
