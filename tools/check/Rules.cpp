// varelle rules: the rules of a set, as a list or as a Graphviz graph (--dot) in which each
// rule is an edge from the property or option it tests to the property it switches.
#include "Commands.h"
#include "RuleFacts.h"
#include "SetLoader.h"
#include "model/Model.h"

#include <set>

namespace VarelleCheck {
namespace {


const char* const kCommand = "rules";

// The usage text before the shared options.
const char* const kUsage =
    "usage: varelle rules --isa NAME [--option NAME=VALUE]... [--db FILE] [--load FILE]\n"
    "                     [--dot]\n"
    "Lists the rules of the set with how each stands now; with --dot, prints the rule\n"
    "graph in Graphviz's DOT language (render it with: dot -Tsvg).\n"
    "  --dot                print the graph instead of the list\n";

// ---- The list ----

void PrintList(std::ostream& out, const RuleView& rules) {
  // Walks the rules in the set's own order and lets RuleView judge each one against the current
  // values and options. An empty list prints "none", so that its heading never stands alone.
  const Varelle& set = rules.Set();
  out << "property rules, in database order (target: rule: how it stands):\n";
  if (set.Rules().PropertyRules().empty()) out << "  none\n";
  for (const PropertyRule& rule : set.Rules().PropertyRules()) {
    out << "  " << rule.targetId << ": " << Describe(rule) << ": " << rules.Examine(rule).status
        << "\n";
  }
  out << "option rules, in database order:\n";
  if (set.Rules().OptionRules().empty()) out << "  none\n";
  for (const OptionRule& rule : set.Rules().OptionRules()) {
    out << "  " << rule.targetId << ": " << Describe(rule) << ": " << rules.Examine(rule).status
        << "\n";
  }
}

// ---- The graph ----

// A DOT string. Quoted's escapes are DOT's: quotes and backslashes escaped, a line break as
// \n, other control characters spelt out, so that any id makes one well-formed string and
// distinct ids stay distinct node names.
std::string Dot(const std::string& text) { return Quoted(text); }

// The prefixes keep the two kinds of node apart: a property and an option both called x become
// "property:x" and "option:x", where the bare name would merge them into one node.
std::string PropertyNode(const std::string& id) { return Dot("property:" + id); }
std::string OptionNode(const std::string& name) { return Dot("option:" + name); }

// The inner quotes belong to the DOT output, because a value that begins with # is not a valid
// bare word there.
const char* const kEnableColour = "\"#1b7a1b\"";
const char* const kDisableColour = "\"#b22222\"";
const char* const kDefaultColour = "\"#1f4e9e\"";

// The attributes of an edge that enables or disables.
std::string SwitchStyle(bool disables) {
  // The tee arrowhead draws the bar that the legend mentions, so disabling edges can be told apart
  // without relying on colour.
  return disables ? std::string("color=") + kDisableColour + ", arrowhead=tee"
                  : std::string("color=") + kEnableColour;
}

// Declares one node for each property and option that a rule names. The sets drop repeats, so a
// property used by several rules is declared once, and they sort the names, so the output order
// does not depend on the order of the rules.
void PrintNodes(std::ostream& out, const Varelle& set) {
  std::set<std::string> ids;
  std::set<std::string> options;
  for (const PropertyRule& rule : set.Rules().PropertyRules()) {
    ids.insert(rule.sourceId);
    ids.insert(rule.targetId);
  }
  for (const OptionRule& rule : set.Rules().OptionRules()) {
    ids.insert(rule.targetId);
    options.insert(rule.option);
  }
  for (const std::string& id : ids) {
    RefPtr<Property> property = set.Tree().Get(id);
    out << "  " << PropertyNode(id);
    // A rule may name a property that this set lacks. The node is still declared, because Graphviz
    // would otherwise create one from the edge and label it with the raw prefixed name.
    if (!property) {
      out << " [label=" << Dot(id + "\n(not in this set)") << ", style=dotted];\n";
      continue;
    }
    out << " [label=" << Dot(id) << ", tooltip=" << Dot(std::string(property->Name()));
    if (property->IsDisabled()) out << ", style=filled, fillcolor=\"#e0e0e0\"";
    out << "];\n";
  }
  for (const std::string& option : options) {
    const auto given = set.Options().find(option);
    // The value is quoted here and the whole label again by Dot, so the inner quotes come out
    // escaped. For option interface given as jtag, the label is written as "option interface\n=
    // \"jtag\"".
    const std::string now =
        given == set.Options().end() ? "not given" : "= " + Quoted(given->second);
    out << "  " << OptionNode(option) << " [label=" << Dot("option " + option + "\n" + now)
        << ", shape=ellipse, style=dashed];\n";
  }
}

void PrintEdges(std::ostream& out, const RuleView& rules) {
  const Varelle& set = rules.Set();
  for (const PropertyRule& rule : set.Rules().PropertyRules()) {
    // For a disabling rule with value 1 the label reads: disables if "1". Dot escapes those quotes
    // when the label is written.
    std::string label = std::string(rule.disables ? "disables" : "enables") + " if " +
                        Quoted(rule.value);
    std::string style = SwitchStyle(rule.disables);
    if (!rule.active) {
      label += "\n(switched off)";
      // SwitchStyle sets no style attribute itself, so this remains the only one on the edge.
      style += ", style=dotted";
    }
    out << "  " << PropertyNode(rule.sourceId) << " -> " << PropertyNode(rule.targetId)
        << " [label=" << Dot(label) << ", " << style << "];\n";
  }
  for (const OptionRule& rule : set.Rules().OptionRules()) {
    std::string label;
    std::string style;
    if (rule.kind == Orvane::kUniqueDefault) {
      // A rule that takes the option's own value has no fixed text to show, so the label says so
      // instead of quoting rule.value.
      label = TakesOptionValue(rule)
                  ? std::string("default: its value")
                  : "default " + Quoted(rule.value) + " if " + Quoted(rule.expected);
      style = std::string("color=") + kDefaultColour + ", arrowhead=empty";
    } else {
      const bool disables = rule.kind == Orvane::kDisableIf;
      label = std::string(disables ? "disables" : "enables") + " if " + Quoted(rule.expected);
      style = SwitchStyle(disables);
    }
    // Both words go into one quoted style value, because the comma needs the quotes and a second
    // style attribute would replace the first instead of adding to it.
    style += rules.Examine(rule).holds ? ", style=\"dashed,bold\"" : ", style=dashed";
    out << "  " << OptionNode(rule.option) << " -> " << PropertyNode(rule.targetId)
        << " [label=" << Dot(label) << ", " << style << "];\n";
  }
}

void PrintGraph(std::ostream& out, const LoadedSet& loaded, const SetRequest& request) {
  // The description is user input: kept on its one comment line.
  std::string about = DescribeSet(loaded, request);
  for (char& c : about) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, pass the test
    // and turn non-ASCII text into spaces. A line break left in would end the comment and spill
    // the rest into the graph.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  out << "// The rules of the set for " << about << "\n"
      << "digraph rules {\n"
      << "  rankdir=LR;\n"
      << "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n"
      << "  edge [fontname=\"Helvetica\", fontsize=9];\n"
      << "  fontname=\"Helvetica\";\n"
      << "  fontsize=10;\n"
      << "  labelloc=b;\n"
      << "  label=\"green: enableIf, red with a bar: disableIf, blue: uniqueDefault; dashed: "
         "option rule (bold: it holds), dotted: switched off; grey box: disabled now\";\n";
  // Nodes come first, so that their labels and styles are declared before the edges refer to them.
  PrintNodes(out, *loaded.set);
  // The view keeps a reference to the set, which loaded keeps alive for the whole call.
  PrintEdges(out, RuleView(*loaded.set));
  out << "}\n";
}

int Rules(const Arguments& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  if (int status = ReadCommandLine({kCommand, kUsage, {"--dot"}, {}}, args, line, out, err);
      status >= 0) {
    return status;
  }
  // This command works on the whole set, so any plain word is a usage error rather than being
  // ignored.
  if (!line.words.empty()) {
    return UsageError(err, kCommand, kUsage, "unexpected argument '" + line.words.front() + "'");
  }
  const LoadedSet loaded = LoadSet(line.request, kCommand, err);
  if (!loaded.set) return 1;
  if (line.switches.count("--dot") != 0) {
    PrintGraph(out, loaded, line.request);
  } else {
    PrintList(out, RuleView(*loaded.set));
  }
  return FinishOutput(out, err, kCommand, 0);
}

}  // namespace

int RunRules(const Arguments& args, std::ostream& out, std::ostream& err) {
  return Guarded(kCommand, err, [&] { return Rules(args, out, err); });
}

}  // namespace VarelleCheck
