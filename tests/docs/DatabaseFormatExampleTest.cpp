// The example of docs/database-format.md: the blocks printed in the page are the files of
// docs/examples/, the family table gives what the mapping gives, and sets built from the
// example with the shipped schemas have the properties, values, rules and states the page
// describes.
#include "docs/ScratchInstallation.h"
#include "support/KeptTexts.h"
#include "shell/FamilyNames.h"

#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>
#include <string>

namespace SetTests {
namespace {

namespace fs = std::filesystem;

const char* const kPage = "docs/database-format.md";

std::string Page() { return TestSupport::ReadFile(TestSupport::SourceDir() + kPage); }

// The fenced block that follows the marker line in the page, line ends included; "" (with a
// failure) when the marker or its block is missing.
std::string BlockAfter(const std::string& page, const std::string& marker) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no marker " << marker << " in " << kPage;
    return std::string();
  }
  const std::size_t fence = page.find("```", at + marker.size());
  const std::size_t open = fence == std::string::npos ? fence : page.find('\n', fence);
  if (open == std::string::npos ||
      page.find_first_not_of(" \t\r\n", at + marker.size()) != fence) {
    ADD_FAILURE() << "no fenced block right after " << marker;
    return std::string();
  }
  const std::size_t close = page.find("\n```", open);
  if (close == std::string::npos) {
    ADD_FAILURE() << "the block after " << marker << " is not closed";
    return std::string();
  }
  return page.substr(open + 1, close + 1 - (open + 1));
}

TEST(DatabaseFormatPage, PrintsEachExampleFileByteForByte) {
  const std::string page = Page();
  for (const char* file :
       {"ExampleDB.xml", "FlashPropertiesTranslator.xml", "EXM100_FlashProperties.xml"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string("docs/examples/") + file;
    const std::string text = TestSupport::ReadFile(TestSupport::SourceDir() + path);
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(BlockAfter(page, "<!-- example: " + path + " -->"), text);
  }
}

// The ("name", "FAMILY") pairs written "`name` gives `FAMILY`" in a line, in order. (A hand scan:
// std::regex draws a false maybe-uninitialized warning from this compiler under the sanitizers.)
std::vector<std::pair<std::string, std::string>> GivesPairs(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string middle = "` gives `";
  for (std::size_t at = line.find(middle); at != std::string::npos;
       at = line.find(middle, at + 1)) {
    const std::size_t nameStart = line.rfind('`', at == 0 ? 0 : at - 1);
    const std::size_t familyStart = at + middle.size();
    const std::size_t familyEnd = line.find('`', familyStart);
    if (nameStart == std::string::npos || familyEnd == std::string::npos) continue;
    pairs.emplace_back(line.substr(nameStart + 1, at - nameStart - 1),
                       line.substr(familyStart, familyEnd - familyStart));
  }
  return pairs;
}

// Every "`name` gives `FAMILY`" in the page's family tables is what the mapping gives, and
// every row of the tables carries at least one.
TEST(DatabaseFormatPage, FamilyTablesGiveWhatTheMappingGives) {
  const std::string page = Page();
  const std::string open = "<!-- family-table -->";
  const std::string close = "<!-- /family-table -->";
  std::size_t at = page.find(open);
  ASSERT_NE(at, std::string::npos) << "no family table in " << kPage;
  for (; at != std::string::npos; at = page.find(open, at + 1)) {
    const std::size_t end = page.find(close, at);
    ASSERT_NE(end, std::string::npos);
    std::istringstream rows(page.substr(at + open.size(), end - at - open.size()));
    int dataRows = 0;
    for (std::string row; std::getline(rows, row);) {
      if (row.rfind("|", 0) != 0 || row.find("---") != std::string::npos) continue;
      if (++dataRows == 1) continue;  // the header
      int examples = 0;
      for (const auto& [name, family] : GivesPairs(row)) {
        ++examples;
        EXPECT_EQ(Orvane::NormaliseIsaName(name), family) << row;
      }
      EXPECT_GT(examples, 0) << "a row without an example: " << row;
    }
  }
}

// ---- Sets built from the example ----

// The installation holding the three example files under their installed names.
class ExampleDatabase : public ScratchInstallation {
protected:
  void SetUp() override {
    ScratchInstallation::SetUp();
    const std::string examples = TestSupport::SourceDir() + "docs/examples/";
    fs::copy_file(examples + "ExampleDB.xml", installation.databaseDirectory + "PropertiesDB.xml");
    for (const char* file : {"FlashPropertiesTranslator.xml", "EXM100_FlashProperties.xml"}) {
      fs::copy_file(examples + file, installation.databaseDirectory + file);
    }
  }

  RefPtr<Varelle> Make(const std::string& name, const std::string& target,
                       const hyOptionsMap& options, bool includeGeneric, bool flash) {
    return Orvane::MakeRef<Varelle>(name, target, options, includeGeneric,
                                    installation.databaseDirectory + "PropertiesDB.xml", flash,
                                    installation);
  }
  // What GetPropertySet (name, "Cortex_M4") and its options build: the generic properties
  // too, and the flash programmer.
  RefPtr<Varelle> Cached(const hyOptionsMap& options = {}) {
    return Make("core0", Orvane::NormaliseIsaName("Cortex_M4"), options, true, true);
  }
  // What CreatePropertySet ("Cortex_M4") builds.
  RefPtr<Varelle> Uncached() {
    return Make("", Orvane::NormaliseIsaName("Cortex_M4"), {}, false, false);
  }
  // What CreateGenericPropertySet builds.
  RefPtr<Varelle> Generic() {
    return Make("", "generic", {{"realtimeEnabled", "true"}}, false, false);
  }
};

// The children a node or group lists, all of them or only the visible ones.
Strings Listed(Varelle& set, const std::string& id, bool visibleOnly) {
  RefPtr<Property> p = Get(set, id);
  hyIProperties* children = nullptr;
  if (auto* node = dynamic_cast<Orvane::Node*>(p.get())) {
    EXPECT_EQ(visibleOnly ? node->GetVisibleChildren(&children) : node->GetChildren(&children),
              NS_OK);
  } else if (auto* group = dynamic_cast<Orvane::Group*>(p.get())) {
    EXPECT_EQ(visibleOnly ? group->GetVisibleChildren(&children) : group->GetChildren(&children),
              NS_OK);
  } else {
    ADD_FAILURE() << id << " is not a node or group";
    return {};
  }
  return IdsOf(children);
}

Strings Visible(Varelle& set, const std::string& id) { return Listed(set, id, true); }

TEST_F(ExampleDatabase, CortexM4IsTheFamilyArvenq) {
  EXPECT_EQ(Orvane::NormaliseIsaName("Cortex_M4"), "ARVENQ");
  EXPECT_EQ(Orvane::NormaliseIsaName("Cortex_M3"), "ARVENQ");
}

TEST_F(ExampleDatabase, TheCachedSetShowsTheTreeThePageDescribes) {
  RefPtr<Varelle> set = Cached();
  EXPECT_EQ(NodesOf(*set), (Strings{"ProbeNode", "TraceNode", "GeneralNode"}));
  EXPECT_EQ(Visible(*set, "ProbeNode"),
            (Strings{"Interface", "ChainGroup", "ClockGroup", "ProbeSerial", "StartupSymbol",
                     "ProbeNote", "IdentifyProbe"}));
  EXPECT_EQ(Visible(*set, "ChainGroup"), (Strings{"ChainPosition", "IRPreBits"}));
  EXPECT_EQ(Visible(*set, "ClockGroup"), (Strings{"AdaptiveClock", "ClockKHz"}));
  EXPECT_EQ(Visible(*set, "TraceNode"), (Strings{"TraceEnable", "TraceClockHz", "TraceTimestamps",
                                                 "TraceOutput", "TraceLogFile"}));
  // The hidden timeout is listed only by GetChildren.
  EXPECT_EQ(Visible(*set, "GeneralNode"),
            (Strings{"RealTimeMode", "BreakpointUnits", "RestoreFactorySettings"}));
  EXPECT_EQ(Listed(*set, "GeneralNode", false),
            (Strings{"ConnectTimeoutMs", "RealTimeMode", "BreakpointUnits",
                     "RestoreFactorySettings"}));
}

TEST_F(ExampleDatabase, EachValueTypeReadsWhatThePageSays) {
  RefPtr<Varelle> set = Cached();
  const struct {
    const char* id;
    PRInt32 type;
  } types[] = {{"Interface", Orvane::kChoiceListType},   {"ChainPosition", Orvane::kNumericType},
               {"AdaptiveClock", Orvane::kBooleanType},  {"ProbeSerial", Orvane::kStringType},
               {"StartupSymbol", Orvane::kStringListType}, {"ProbeNote", Orvane::kTextType},
               {"IdentifyProbe", Orvane::kButtonType},   {"ProbeNode", Orvane::kNodeType},
               {"ChainGroup", Orvane::kGroupType}};
  for (const auto& t : types) {
    RefPtr<Property> p = Get(*set, t.id);
    ASSERT_TRUE(p) << t.id;
    EXPECT_EQ(p->TypeCode(), t.type) << t.id;
  }
  EXPECT_EQ(TextValue(*set, "Interface"), "SWD");
  EXPECT_EQ(TestSupport::Texts(As<Orvane::ChoiceListProperty>(*set, "Interface")->Values()),
            (Strings{"SWD", "JTAG"}));
  EXPECT_EQ(TestSupport::Texts(As<Orvane::StringListProperty>(*set, "StartupSymbol")->Values()),
            (Strings{"main", "Reset_Handler"}));
  auto* clock = As<Orvane::NumericProperty>(*set, "ClockKHz");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->Value(), 4000);
  EXPECT_TRUE(clock->HasBounds());
  EXPECT_EQ(clock->Lower(), 1);
  EXPECT_EQ(clock->Upper(), 50000);
  EXPECT_EQ(SetInt(*set, "ClockKHz", 50001), NS_ERROR_FAILURE);
  EXPECT_EQ(clock->Value(), 4000);
  EXPECT_EQ(As<Orvane::Button>(*set, "IdentifyProbe")->Action(), "probe.identify");
  EXPECT_EQ(Get(*set, "ProbeNote")->Name(), "Probe settings take effect at the next connection.");
  // Markers.
  EXPECT_TRUE(Get(*set, "ProbeSerial")->IsNoDefault());
  EXPECT_EQ(TextValue(*set, "ProbeSerial"), "");
  EXPECT_TRUE(Get(*set, "BreakpointUnits")->IsReadOnly());
  EXPECT_FALSE(Get(*set, "ConnectTimeoutMs")->IsVisible());
  // Text and Button hold no value: they are not among the value properties.
  for (const RefPtr<Property>& p : set->Tree().ValueProperties()) {
    EXPECT_NE(p->Id(), "ProbeNote");
    EXPECT_NE(p->Id(), "IdentifyProbe");
  }
}

TEST_F(ExampleDatabase, EachWayOfAskingTakesItsOwnProperties) {
  // CreatePropertySet: no GENERIC property, so the General node is empty and not shown.
  RefPtr<Varelle> uncached = Uncached();
  EXPECT_EQ(NodesOf(*uncached), (Strings{"ProbeNode", "TraceNode"}));
  EXPECT_FALSE(Has(*uncached, "RealTimeMode"));
  EXPECT_TRUE(Has(*uncached, "GeneralNode"));  // built for every family, but empty

  // CreateGenericPropertySet: only the GENERIC properties, Real-Time Mode enabled.
  RefPtr<Varelle> generic = Generic();
  EXPECT_EQ(NodesOf(*generic), (Strings{"GeneralNode"}));
  EXPECT_FALSE(Has(*generic, "Interface"));
  EXPECT_FALSE(Disabled(*generic, "RealTimeMode"));
  EXPECT_EQ(IntValue(*generic, "BreakpointUnits"), 2);

  // The cached ARVENQ set: Real-Time Mode stays disabled without the option, and the
  // breakpoint units take the ARVENQ default.
  RefPtr<Varelle> cached = Cached();
  EXPECT_TRUE(Disabled(*cached, "RealTimeMode"));
  EXPECT_EQ(IntValue(*cached, "BreakpointUnits"), 6);
  EXPECT_TRUE(Disabled(*Cached({{"realtimeEnabled", "yes"}}), "RealTimeMode"));
  EXPECT_FALSE(Disabled(*Cached({{"realtimeEnabled", "TRUE"}}), "RealTimeMode"));
}

TEST_F(ExampleDatabase, TheInterfaceSwitchesTheChainAndTheAdaptiveClock) {
  RefPtr<Varelle> set = Cached();
  EXPECT_TRUE(Disabled(*set, "ChainGroup"));
  EXPECT_TRUE(Disabled(*set, "ChainPosition"));  // through its group
  EXPECT_TRUE(Disabled(*set, "AdaptiveClock"));
  EXPECT_FALSE(Disabled(*set, "ClockKHz"));

  EXPECT_EQ(SetText(*set, "Interface", "JTAG"), NS_OK);
  EXPECT_FALSE(Disabled(*set, "ChainGroup"));
  EXPECT_FALSE(Disabled(*set, "AdaptiveClock"));
  // The pitfall the page warns of: IRPreBits' own rule ran while its group was disabled, so
  // it is enabled although the position is 0, until the position changes.
  EXPECT_FALSE(Disabled(*set, "IRPreBits"));
  EXPECT_EQ(SetInt(*set, "ChainPosition", 2), NS_OK);
  EXPECT_FALSE(Disabled(*set, "IRPreBits"));
  EXPECT_EQ(SetInt(*set, "ChainPosition", 0), NS_OK);
  EXPECT_TRUE(Disabled(*set, "IRPreBits"));

  // Letter case counts in property rules, and a ChoiceList takes a text outside its list.
  EXPECT_EQ(SetText(*set, "Interface", "jtag"), NS_OK);
  EXPECT_EQ(TextValue(*set, "Interface"), "jtag");
  EXPECT_TRUE(Disabled(*set, "ChainGroup"));
  EXPECT_TRUE(Disabled(*set, "AdaptiveClock"));
}

TEST_F(ExampleDatabase, WithTheJtagOptionTheChainRulesHoldFromTheStart) {
  RefPtr<Varelle> set = Cached({{"interface", "JTAG"}});
  EXPECT_EQ(TextValue(*set, "Interface"), "JTAG");
  EXPECT_FALSE(Get(*set, "Interface")->IsExplicitlySet());
  EXPECT_FALSE(Disabled(*set, "ChainGroup"));
  EXPECT_TRUE(Disabled(*set, "IRPreBits"));
  EXPECT_EQ(SetInt(*set, "ChainPosition", 3), NS_OK);
  EXPECT_FALSE(Disabled(*set, "IRPreBits"));
}

TEST_F(ExampleDatabase, ADisabledBooleanReturnsToItsDefaultUnlessItKeepsItsValue) {
  RefPtr<Varelle> set = Cached({{"interface", "JTAG"}});
  EXPECT_EQ(SetInt(*set, "AdaptiveClock", 1), NS_OK);
  EXPECT_TRUE(Disabled(*set, "ClockKHz"));

  EventRecorder events(*set);
  EXPECT_EQ(SetText(*set, "Interface", "SWD"), NS_OK);
  EXPECT_EQ(events.Take(),
            (Strings{"changed:Interface", "value:Interface", "disable:ChainGroup",
                     "changed:AdaptiveClock", "value:AdaptiveClock", "disable:ClockKHz",
                     "disable:AdaptiveClock"}));
  EXPECT_EQ(IntValue(*set, "AdaptiveClock"), 0);
  EXPECT_TRUE(Get(*set, "AdaptiveClock")->IsExplicitlySet());  // the reset counts as set
  EXPECT_TRUE(Disabled(*set, "AdaptiveClock"));
  EXPECT_FALSE(Disabled(*set, "ClockKHz"));

  // Timestamps keep their value while trace is off (valueOnDisabled currentValue).
  EXPECT_EQ(SetInt(*set, "TraceEnable", 1), NS_OK);
  EXPECT_EQ(SetInt(*set, "TraceTimestamps", 0), NS_OK);
  EXPECT_EQ(SetInt(*set, "TraceEnable", 0), NS_OK);
  EXPECT_TRUE(Disabled(*set, "TraceTimestamps"));
  EXPECT_EQ(IntValue(*set, "TraceTimestamps"), 0);
  EXPECT_EQ(SetInt(*set, "TraceTimestamps", 1), NS_OK);  // ignored while disabled
  EXPECT_EQ(IntValue(*set, "TraceTimestamps"), 0);
  EXPECT_EQ(SetInt(*set, "TraceEnable", 1), NS_OK);
  EXPECT_EQ(IntValue(*set, "TraceTimestamps"), 0);
}

TEST_F(ExampleDatabase, TraceSettingsFollowTheSwitchAndTheOutput) {
  RefPtr<Varelle> set = Cached();
  for (const char* id : {"TraceClockHz", "TraceTimestamps", "TraceOutput", "TraceLogFile"}) {
    EXPECT_TRUE(Disabled(*set, id)) << id;
  }
  EXPECT_EQ(SetInt(*set, "TraceEnable", 1), NS_OK);
  for (const char* id : {"TraceClockHz", "TraceTimestamps", "TraceOutput"}) {
    EXPECT_FALSE(Disabled(*set, id)) << id;
  }
  EXPECT_TRUE(Disabled(*set, "TraceLogFile"));
  EXPECT_EQ(SetText(*set, "TraceOutput", "log file"), NS_OK);  // not the rule's text
  EXPECT_TRUE(Disabled(*set, "TraceLogFile"));
  EXPECT_EQ(SetText(*set, "TraceOutput", "Log File"), NS_OK);
  EXPECT_FALSE(Disabled(*set, "TraceLogFile"));
  // Rules test values, not states: switching trace off disables the output choice, which
  // keeps "Log File", so the log file stays enabled.
  EXPECT_EQ(SetInt(*set, "TraceEnable", 0), NS_OK);
  EXPECT_TRUE(Disabled(*set, "TraceOutput"));
  EXPECT_FALSE(Disabled(*set, "TraceLogFile"));
}

TEST_F(ExampleDatabase, TheDeviceClockBecomesTheDefaultUnchecked) {
  EXPECT_EQ(IntValue(*Cached(), "TraceClockHz"), 16000000);
  EXPECT_EQ(IntValue(*Cached({{"clockHz", "72000000"}}), "TraceClockHz"), 72000000);
  // No bounds check, and the integer at the start of the text.
  EXPECT_EQ(IntValue(*Cached({{"clockHz", "500"}}), "TraceClockHz"), 500);
  EXPECT_EQ(IntValue(*Cached({{"clockHz", "48MHz"}}), "TraceClockHz"), 48);

  // A value the host set stays; only the default follows a later option.
  RefPtr<Varelle> set = Cached({{"clockHz", "72000000"}});
  EXPECT_EQ(SetInt(*set, "TraceEnable", 1), NS_OK);
  EXPECT_EQ(SetInt(*set, "TraceClockHz", 8000000), NS_OK);
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"clockHz", "96000000"}});
  EXPECT_EQ(IntValue(*set, "TraceClockHz"), 8000000);
  EXPECT_EQ(As<Orvane::NumericProperty>(*set, "TraceClockHz")->DefaultValue(), 96000000);
}

TEST_F(ExampleDatabase, ASerialConnectionDisablesTheClockGroupForGood) {
  RefPtr<Varelle> set = Cached({{"interface", "JTAG"}});
  EXPECT_FALSE(Disabled(*set, "ClockGroup"));
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  set->UpdateOptions({{"ConnectionClass", "Serial"}});  // letter case does not count
  EXPECT_TRUE(Disabled(*set, "ClockGroup"));
  EXPECT_TRUE(Disabled(*set, "ClockKHz"));  // through its group
  EXPECT_FALSE(Get(*set, "ClockKHz")->OwnDisabled());
  // Its own flag is clear, so it still takes a value.
  EXPECT_EQ(SetInt(*set, "ClockKHz", 1000), NS_OK);
  EXPECT_EQ(IntValue(*set, "ClockKHz"), 1000);
  // An option rule acts only while it holds: the group stays disabled.
  set->UpdateOptions({{"ConnectionClass", "usb"}});
  EXPECT_TRUE(Disabled(*set, "ClockGroup"));
}

TEST_F(ExampleDatabase, APartNumberBringsTheFlashProgrammer) {
  const struct {
    const char* partnum;
    bool flash;
  } parts[] = {{"EXM100", true},        {"EXM110F64", true}, {"EXM190F256", true},
               {"DK-EXM120-B", true},   {"XEXM150-ES", true}, {"exm110F64", false},
               {"EXM1F64", false},      {"EXM200", false}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.partnum);
    RefPtr<Varelle> set = Cached({{"partnum", part.partnum}});
    EXPECT_EQ(Has(*set, "FlashProgrammerNode"), part.flash);
    if (!part.flash) {
      EXPECT_EQ(NodesOf(*set), (Strings{"ProbeNode", "TraceNode", "GeneralNode"}));
      continue;
    }
    EXPECT_EQ(NodesOf(*set),
              (Strings{"ProbeNode", "TraceNode", "GeneralNode", "FlashProgrammerNode"}));
    EXPECT_EQ(Listed(*set, "FlashProgrammerNode", false),
              (Strings{"FlashEraseMode", "FlashVerboseMode", "FlashTimeoutValue",
                       "FlashDiagnostics", "FlashRAMBackup"}));
    EXPECT_EQ(Visible(*set, "FlashProgrammerNode"),
              (Strings{"FlashEraseMode", "FlashVerboseMode"}));
    EXPECT_EQ(IntValue(*set, "FlashVerboseMode"), 0);
    EXPECT_EQ(IntValue(*set, "FlashTimeoutValue"), 20);
    EXPECT_EQ(IntValue(*set, "FlashDiagnostics"), 0);
    EXPECT_EQ(IntValue(*set, "FlashRAMBackup"), 1);
  }

  // Switched off, or asked for by a set that does not build the flash programmer.
  EXPECT_FALSE(Has(*Cached({{"partnum", "EXM110F64"}, {"disableInternalFlashManager", "true"}}),
                   "FlashProgrammerNode"));
  EXPECT_FALSE(Has(*Make("", "ARVENQ", {{"partnum", "EXM110F64"}}, true, false),
                   "FlashProgrammerNode"));
  // A part number that arrives later, with the flash programmer still to build.
  RefPtr<Varelle> later = Cached();
  Orvane::ComponentLockGuard lock;  // the set's internal operations run under the lock
  later->UpdateOptions({{"partnum", "EXM110F64"}});
  EXPECT_TRUE(Has(*later, "FlashEraseMode"));
}

}  // namespace
}  // namespace SetTests
