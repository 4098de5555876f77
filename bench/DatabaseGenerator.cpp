/*
 * Writes an XML properties database as a run of numbered units and reports what went into it.
 * WriteDatabase checks the entry count, fills in the names in the shape that a caller will test,
 * writes the root element and calls WriteUnit once per unit; entries left over after the last
 * whole unit become extra properties of the last one. WriteUnit sends everything through one
 * Writer, which streams to the caller's output and counts into the shape as it goes. Rule text is
 * counted when it is built, not when it is written, so each rule string must be built once and
 * then written once.
 */
#include "DatabaseGenerator.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace BenchData {
namespace {

// One unit of the pattern: a node, three groups and sixteen properties.
constexpr long kUnitEntries = 20;

// A property takes up to four neighbouring entries from here, wrapping at the end. With five
// entries, a property never lists the same target twice.
const char* const kFamilies[] = {"ARVENQ", "ARVENC", "PELDAW", "CS_DAP", "GENERIC"};
// Must equal the length of kFamilies: Property takes its index modulo this number, so a larger one
// would read past the array.
constexpr int kFamilyCount = 5;

using Conditions = std::vector<std::pair<std::string, std::string>>;  // tag, text

// Writes entries in the sample's layout (two spaces per level) and counts what it wrote. In
// the plain style the rules, comments and markers are left out.
class Writer {
public:
  // Both references are kept, so the stream and the shape must outlive the Writer.
  Writer(std::ostream& out, DatabaseShape& shape, bool rich)
      : out_(out), shape_(shape), rich_(rich) {}

  void Comment(const std::string& text) {
    if (rich_) out_ << "\n  <!-- " << text << " -->\n";
  }

  // text in the rich style, nothing in the plain one (markers and inline comments).
  std::string Rich(const std::string& text) const { return rich_ ? text : std::string(); }

  // Writes a node or a group with its list of child ids. The texts go out unescaped, so ids, names
  // and children must hold no markup characters; conditions must already be complete lines.
  void Container(const char* kind, const std::string& id, const std::string& name,
                 const std::vector<std::string>& children, const std::string& conditions) {
    out_ << "  <" << kind << " id=\"" << id << "\">\n    <name>" << name
         << "</name>\n    <children>\n";
    for (const std::string& child : children) out_ << "      <child>" << child << "</child>\n";
    out_ << "    </children>\n" << conditions << "  </" << kind << ">\n";
    // The conditional picks a counter, not a value, and the increment applies to the one picked.
    // Any kind other than "node" is counted as a group.
    ++(std::string(kind) == "node" ? shape_.nodes : shape_.groups);
    ++shape_.entries;
  }

  // A property of 1 to 4 families, chosen from seed; body holds what follows the valueType.
  void Property(const std::string& id, long seed, const std::string& name, const char* type,
                const std::string& body) {
    out_ << "  <property id=\"" << id << "\">\n";
    // Seed 3 gives 1 + 3 % 4 = 4 targets starting at index 9 % 5 = 4: GENERIC, ARVENQ, ARVENC,
    // PELDAW. The seed must not be negative, or the index would be too.
    const long count = 1 + seed % 4;
    for (long i = 0; i < count; ++i) {
      out_ << "    <target>" << kFamilies[(seed * 3 + i) % kFamilyCount] << "</target>\n";
    }
    out_ << "    <name>" << name << "</name>\n    <valueType>" << type << "</valueType>\n"
         << body << "  </property>\n";
    ++shape_.properties;
    ++shape_.entries;
    // Copied into a string so that the comparisons below look at the text and not at pointers.
    // Text and Button entries carry no value, so they count as properties only.
    const std::string kind = type;
    if (kind != "Text" && kind != "Button") ++shape_.valueProperties;
  }

  // <enableIf> or <disableIf> with one condition on another property's value.
  std::string OnProperty(const char* kind, const std::string& source, const std::string& value) {
    // Returning before the counter moves keeps propertyRules at 0 for a plain database.
    if (!rich_) return "";
    ++shape_.propertyRules;
    return std::string("    <") + kind + ">\n      <property id=\"" + source + "\">" + value +
           "</property>\n    </" + kind + ">\n";
  }

  // <enableIf> or <disableIf> on options (or the set's target).
  std::string OnOptions(const char* kind, const Conditions& conditions) {
    if (!rich_) return "";
    return std::string("    <") + kind + ">\n" + OptionLines(conditions) + "    </" + kind + ">\n";
  }

  // Its conditions are counted as option rules by OptionLines, the same as those of enableIf and
  // disableIf.
  std::string UniqueDefault(const std::string& value, const Conditions& conditions) {
    if (!rich_) return "";
    return "    <uniqueDefault value=\"" + value + "\">\n" + OptionLines(conditions) +
           "    </uniqueDefault>\n";
  }

private:
  // Counts one option rule per condition, not per enclosing element: an enableIf with an interface
  // and a target adds 2. The callers return early in the plain style, so nothing is counted there.
  std::string OptionLines(const Conditions& conditions) {
    std::string lines;
    for (const auto& condition : conditions) {
      lines +=
          "      <" + condition.first + ">" + condition.second + "</" + condition.first + ">\n";
      ++shape_.optionRules;
    }
    return lines;
  }

  std::ostream& out_;
  DatabaseShape& shape_;
  bool rich_;
};

// The text is not escaped; callers pass plain words and numbers.
std::string Default(const std::string& text) {
  return "    <defaultValue>" + text + "</defaultValue>\n";
}

// Both bounds are always written, lower first. WriteBroken in the goals benchmark looks for the
// first lower element this produces.
std::string Bounds(long lower, long upper) {
  return "    <lower>" + std::to_string(lower) + "</lower>\n    <upper>" + std::to_string(upper) +
         "</upper>\n";
}

std::string Values(const std::vector<std::string>& values) {
  std::string list = "    <values>\n";
  for (const std::string& value : values) list += "      <value>" + value + "</value>\n";
  return list + "    </values>\n";
}

// Unit b, with `extra` more properties listed by its node (the remainder after the last
// whole unit).
void WriteUnit(Writer& w, long b, long extra) {
  // Ids start with the unit's number, which keeps them unique across units: unit 7 has B7Node,
  // B7Enable and so on.
  const std::string p = "B" + std::to_string(b);
  const std::string n = " " + std::to_string(b);
  const std::string enable = p + "Enable", mode = p + "Mode", log = p + "Log";
  // Shifting the seed by the unit number varies the number and choice of targets from one unit to
  // the next while keeping the output repeatable.
  auto seed = [b](long k) { return b + k; };

  w.Comment("============================================================ Unit" + n);
  // The three groups list 5, 5 and 4 properties, and the node lists Note and Reset itself: 16
  // properties, which with the node and its groups make kUnitEntries. Adding or removing one here
  // means changing that constant as well.
  std::vector<std::string> nodeChildren = {p + "LinkGroup", p + "StartupGroup", p + "LogGroup",
                                           p + "Note", p + "Reset"};
  // These ids must match the ones the loop at the end of the function writes, or the node would
  // list children that do not exist.
  for (long i = 0; i < extra; ++i) nodeChildren.push_back(p + "Extra" + std::to_string(i));
  // Every fourth unit is meaningless over a serial connection, as the probe settings are.
  w.Container("node", p + "Node", "Debug Unit" + n, nodeChildren,
              b % 4 == 0 ? w.OnOptions("disableIf", {{"ConnectionClass", "serial"}}) : "");
  // Every tenth link group is for JTAG only: on with that interface (or an ARVENC set), off
  // with SWD.
  w.Container("group", p + "LinkGroup", "Link" + n,
              {enable, p + "ClockKHz", mode, p + "Port", p + "Script"},
              b % 10 == 0 ? w.OnOptions("enableIf", {{"interface", "JTAG"}, {"target", "ARVENC"}}) +
                                w.OnOptions("disableIf", {{"interface", "SWD"}})
                          : "");
  w.Container("group", p + "StartupGroup", "Startup" + n,
              {p + "Symbol", p + "Width", p + "TimeoutMs", p + "SelfCheck", p + "Units"}, "");
  w.Container("group", p + "LogGroup", "Logging" + n,
              {log, p + "LogFile", p + "KeepLog", p + "Offset"}, "");

  if (b % 2 == 0) w.Comment("The link settings of unit" + n + " follow its enable switch.");
  // Three rules of this unit test this switch: at 1 it disables the clock and enables the port and
  // the symbol. One change of it therefore moves properties in both directions.
  w.Property(enable, seed(0), "Enable Link" + n, "Boolean", Default("0"));
  w.Property(p + "ClockKHz", seed(1), "Interface Clock (kHz)" + n, "Numeric",
             (b % 3 == 0 ? w.Rich("    <!-- Slower on parts that come out of reset slowly. -->\n")
                         : "") +
                 Default("4000") + Bounds(1, 50000) +
                 (b % 10 == 5 ? w.UniqueDefault("1000", {{"target", "ARVENC"}}) : "") +
                 w.OnProperty("disableIf", enable, "1"));
  // The values other rules test, "Custom" for the script and "Off" for the timeout, must stay in
  // this list. Units 3, 13, 23 and so on get a different default under JTAG.
  w.Property(mode, seed(2), "Link Mode" + n, "ChoiceList",
             Default("SWD") + Values({"SWD", "JTAG", "Custom", "Off"}) +
                 (b % 10 == 3 ? w.UniqueDefault("JTAG", {{"interface", "JTAG"}}) : ""));
  w.Property(p + "Port", seed(3), "Access Port Index" + n, "Numeric",
             Default("0") + Bounds(0, 31) + w.OnProperty("enableIf", enable, "1"));
  // Has no default in either style; the rich one also says so with a marker.
  w.Property(p + "Script", seed(4), "Link Script" + n, "String",
             w.Rich("    <noDefault/>\n") + w.OnProperty("enableIf", mode, "Custom"));
  w.Property(p + "Symbol", seed(5), "Stop at Symbol" + n, "StringList",
             Default("main") + Values({"main", "_start", "Reset_Handler"}) +
                 w.OnProperty("enableIf", enable, "1"));
  w.Property(p + "Width", seed(6), "Access Width" + n, "ChoiceList",
             Default("Automatic") + Values({"Automatic", "8-bit", "16-bit", "32-bit"}));
  w.Property(p + "TimeoutMs", seed(7), "Timeout (ms)" + n, "Numeric",
             Default("100") + Bounds(1, 10000) + w.OnProperty("disableIf", mode, "Off"));
  w.Property(p + "SelfCheck", seed(8), "Self-Check on Connect" + n, "Boolean",
             w.Rich("    <hidden/>\n") + Default("1"));
  w.Property(p + "Units", seed(9), "Breakpoint Units" + n, "Numeric",
             w.Rich("    <readOnly/>\n") + Default("6"));
  // Tested by the log file and keep-log properties of this unit and by the address offset of the
  // next one.
  w.Property(log, seed(10), "Log Communication" + n, "Boolean", Default("0"));
  w.Property(p + "LogFile", seed(11), "Log File" + n, "String",
             Default("unit" + std::to_string(b) + ".log") + w.OnProperty("enableIf", log, "1"));
  w.Property(p + "KeepLog", seed(12), "Keep the Log Between Sessions" + n, "Boolean",
             Default("0") + w.Rich("    <valueOnDisabled>currentValue</valueOnDisabled>\n") +
                 w.OnProperty("enableIf", log, "1"));
  // An unbounded number that the previous unit's logging switch disables.
  w.Property(
      p + "Offset", seed(13), "Address Offset" + n, "Numeric",
      Default("0") +
          (b > 0 ? w.OnProperty("disableIf", "B" + std::to_string(b - 1) + "Log", "1") : ""));
  // The message itself is the name; there is no value and so no default.
  w.Property(p + "Note", seed(14), "Changes to unit" + n + " take effect at the next connection.",
             "Text", "");
  w.Property(p + "Reset", seed(15), "Reset Unit" + n, "Button",
             "    <action>unit" + std::to_string(b) + ".reset</action>\n");
  // At most 19 extras, since they are a remainder of division by 20. They carry no rules, so they
  // change the entry and property counts but not the rule counts.
  for (long i = 0; i < extra; ++i) {
    const bool flag = i % 2 == 0;
    w.Property(p + "Extra" + std::to_string(i), seed(16 + i), "Extra Setting " + std::to_string(i),
               flag ? "Boolean" : "Numeric", Default(flag ? "0" : "1"));
  }
}

// text as an attribute value in double quotes.
std::string EscapedAttribute(const std::string& text) {
  // The apostrophe and the greater-than sign may stand as they are inside a double-quoted
  // attribute, so they pass through.
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

DatabaseShape WriteDatabase(std::ostream& out, long entries) {
  return WriteDatabase(out, entries, DatabaseStyle());
}

DatabaseShape WriteDatabase(std::ostream& out, long entries, const DatabaseStyle& style) {
  // Checked before anything is written, so a refused count leaves the stream untouched. The lower
  // limit also guarantees at least one unit, which the names below depend on.
  if (entries < kFewestEntries || entries > kMostEntries) {
    throw std::invalid_argument("a generated database holds " + std::to_string(kFewestEntries) +
                                " to " + std::to_string(kMostEntries) + " entries, not " +
                                std::to_string(entries));
  }
  DatabaseShape shape;
  // 45 entries give 2 units and a remainder of 5: unit 0 has 20 entries, unit 1 has 25.
  const long units = entries / kUnitEntries;
  const long remainder = entries % kUnitEntries;
  // For 100000 entries there are 5000 units, so the rule under test sits in unit 2500, away from
  // both ends of the file.
  const std::string middle = "B" + std::to_string(units / 2);
  shape.ruleSource = middle + "Enable";
  shape.ruleTarget = middle + "Symbol";  // its group has no option rules
  shape.option = "interface";
  shape.optionValues[0] = "JTAG";
  shape.optionValues[1] = "SWD";
  // Unit 0 exists for every accepted count and, 0 being a multiple of ten, its link group has
  // these rules in the rich style. A plain database still reports the names but holds no such
  // rules.
  shape.optionTarget = "B0LinkGroup";  // enabled by interface=JTAG, disabled by SWD

  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (style.rich) {
    out << "<!--\n  A generated database of " << entries << " entries in " << units
        << " units of the same shape: a node, three groups and sixteen properties each.\n-->\n";
  }
  out << "<PropertiesDB";
  if (!style.schemaLocation.empty()) {
    out << " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        << " xsi:noNamespaceSchemaLocation=\"" << EscapedAttribute(style.schemaLocation) << "\"";
  }
  out << ">\n";
  Writer writer(out, shape, style.rich);
  // Only the last unit receives the remainder; every other one is exactly kUnitEntries long.
  for (long b = 0; b < units; ++b) WriteUnit(writer, b, b + 1 == units ? remainder : 0);
  out << "\n</PropertiesDB>\n";
  // The shape counts what was sent to the stream and says nothing of whether the writing
  // succeeded; a caller has to test the stream itself.
  return shape;
}

}  // namespace BenchData
