// The input is a saved-values text. A set is built from a fixed small database that has every
// value type, bounds, lists and rules; the text is loaded as defaults and as explicit values,
// then the set is saved and the saved text loaded back.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Ids the corpus texts use. A Boolean enables a bounded number, a choice enables a text, a
// chain of three booleans, and a pair of rules that feed each other.
const char* const kDatabase = R"(<?xml version="1.0" encoding="UTF-8"?>
<PropertiesDB>
  <node id="MainNode"><name>Main</name>
    <children><child>Flag</child><child>Limits</child><child>Texts</child></children></node>
  <group id="Limits"><name>Limits</name>
    <children><child>Count</child><child>Wide</child><child>Fixed</child></children></group>
  <group id="Texts"><name>Texts</name>
    <children><child>Mode</child><child>Label</child><child>Path</child><child>Note</child>
      <child>Go</child><child>ChainA</child><child>ChainB</child><child>ChainC</child>
      <child>Ping</child><child>Pong</child></children></group>
  <property id="Flag"><name>Flag</name><valueType>Boolean</valueType>
    <defaultValue>0</defaultValue></property>
  <property id="Count"><name>Count</name><valueType>Numeric</valueType>
    <defaultValue>5</defaultValue><lower>1</lower><upper>10</upper>
    <enableIf><property id="Flag">1</property></enableIf></property>
  <property id="Wide"><name>Wide</name><valueType>Numeric</valueType>
    <defaultValue>-2147483648</defaultValue></property>
  <property id="Fixed"><name>Fixed</name><valueType>Numeric</valueType>
    <defaultValue>3</defaultValue><readOnly/></property>
  <property id="Mode"><name>Mode</name><valueType>ChoiceList</valueType>
    <defaultValue>Off</defaultValue><values><v>Off</v><v>On</v><v>Log File</v></values></property>
  <property id="Label"><name>Label</name><valueType>String</valueType>
    <defaultValue>none</defaultValue>
    <enableIf><property id="Mode">Log File</property></enableIf></property>
  <property id="Path"><name>Path</name><valueType>StringList</valueType><noDefault/>
    <values><v>/tmp/a</v><v>b</v></values></property>
  <property id="Note"><name>Note</name><valueType>Text</valueType></property>
  <property id="Go"><name>Go</name><valueType>Button</valueType><action>run</action></property>
  <property id="ChainA"><name>ChainA</name><valueType>Boolean</valueType>
    <defaultValue>0</defaultValue></property>
  <property id="ChainB"><name>ChainB</name><valueType>Boolean</valueType>
    <defaultValue>1</defaultValue>
    <enableIf><property id="ChainA">1</property></enableIf></property>
  <property id="ChainC"><name>ChainC</name><valueType>Boolean</valueType>
    <defaultValue>1</defaultValue><valueOnDisabled>currentValue</valueOnDisabled>
    <enableIf><property id="ChainB">1</property></enableIf></property>
  <property id="Ping"><name>Ping</name><valueType>Boolean</valueType>
    <defaultValue>1</defaultValue>
    <disableIf><property id="Pong">1</property></disableIf></property>
  <property id="Pong"><name>Pong</name><valueType>Boolean</valueType>
    <defaultValue>1</defaultValue>
    <disableIf><property id="Ping">0</property></disableIf></property>
</PropertiesDB>
)";

std::string& DatabasePath() {
  static std::string path;
  return path;
}

Orvane::RefPtr<Orvane::Varelle> BuildFixed() {
  return FuzzSupport::TryBuild(DatabasePath(), "ALL", {}, false, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  FuzzSupport::EnterTemporaryInstallation(*argv);
  DatabasePath() = FuzzSupport::DatabaseDirectory() + "SavedValuesFuzz.xml";
  FuzzSupport::WriteFile(DatabasePath(), kDatabase);
  if (!BuildFixed()) {
    std::fprintf(stderr, "the fixed database of fuzz_saved_values does not build\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FuzzSupport::kMaxInputSize) return -1;
  // The host's text ends at its first NUL; the library sees the same.
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Defaults first, then the same text as explicit values over them; after the defaults are
  // restored, once more as explicit values alone.
  Orvane::RefPtr<Orvane::Varelle> set = BuildFixed();
  if (!set) std::abort();  // built in LLVMFuzzerInitialize, so a refusal now is a fault
  set->LoadDefaultValues(text.c_str());
  set->LoadValues(text.c_str());
  FuzzSupport::SaveAndReload(*set);
  set->RestoreDefaults();
  set->LoadValues(text.c_str());
  FuzzSupport::SaveAndReload(*set);
  return 0;
}
