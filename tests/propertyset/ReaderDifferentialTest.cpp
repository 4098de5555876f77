// The streaming database reader against the DOM reader it replaced (DomReference), over a few
// hundred generated databases: random shapes with every value type and unknown ones, rules
// and option rules, comments, CDATA sections, entities and processing instructions inside
// texts, entities in attribute values, unknown and namespaced elements, repeated children,
// entries before their parents and nested in other entries, broken numbers, and files that
// are malformed or do not validate. For each file both give the same error text, or the same
// entry records and, for several sets, the same tree, rules and option rules (and the same
// message, at the same entry, when building fails).
//
// Then a set's own database built while it is parsed (DatabaseReader::ReadFirst) against the
// same file built from the records of the whole file (Read): the same message, or the same
// tree, rules and option rules; over the generated files above, the sample database and
// databases of the benchmarks' generator, for targets that filter.
#include "DatabaseGenerator.h"
#include "DomReference.h"
#include "support/KeptTexts.h"
#include "SetFixture.h"

#include "propertyset/DatabaseReader.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

namespace SetTests {
namespace {

using Orvane::EntryRecord;
using Orvane::EntryRecords;
using Orvane::Span;

// ---- Generated databases ----

class DatabaseGenerator {
public:
  // Every draw comes from this one engine, so a seed repeats its file. That holds for one build of
  // the test: the standard leaves the distribution, the shuffle and the order in which arguments
  // draw to the implementation.
  explicit DatabaseGenerator(unsigned seed) : rng_(seed) {}

  // A whole file; it may be malformed or break the schema on purpose.
  std::string File() {
    // The draws follow one another, so a Chance or Pick added or moved here or in a helper changes
    // all later choices for the same seed, and the totals checked at the end of the test with
    // them.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Decided before any element is written, because the helpers below write references to the
    // DTD's entities when this flag is set.
    entities_ = Chance(55);
    if (entities_) text += Doctype();
    if (Chance(10)) text += "<!-- before the root --><?top level?>\n";
    const bool otherRoot = Chance(3);
    text += otherRoot ? "<Other>\n" : "<PropertiesDB>\n";
    const int entries = 1 + Pick(24);
    for (int i = 0; i < entries; ++i) text += Entry(0);
    text += otherRoot ? "</Other>\n" : "</PropertiesDB>\n";
    // The last '<' opens the root's end tag, so this cuts off that tag and leaves a file that is
    // not well-formed.
    if (Chance(3)) text.erase(text.rfind('<'));        // unclosed root
    // Doctype() declares no entity of this name. If the root's end tag was just cut off, the last
    // "</" left belongs to an element inside the root, and the reference goes there.
    if (Chance(2)) text.insert(text.rfind("</"), "&undeclared;");
    return text;
  }

private:
  // Gives 0 to n - 1, so n must be at least 1. Chance(3) holds for the draws 0, 1 and 2 out of
  // 100.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Pick(100) < percent; }
  // The array's length is deduced, so a word can be added to a list without touching a count. A
  // word listed twice is drawn twice as often, which is how the lists set their weights.
  template <class T, std::size_t N>
  const T& One(const T (&items)[N]) {
    return items[Pick(static_cast<int>(N))];
  }

  std::string Doctype() {
    // The entities range from plain text to markup and a whole entry. "&nested;" goes through two
    // others and expands to "ent<b>in</b>tail", so a reader has to follow references inside
    // references and meet elements that came out of one.
    std::string dtd = "<!DOCTYPE PropertiesDB [\n"
                      "  <!ENTITY e \"ent\">\n"
                      "  <!ENTITY num \"42\">\n"
                      "  <!ENTITY empty \"\">\n"
                      "  <!ENTITY el \"<b>in</b>tail\">\n"
                      "  <!ENTITY nested \"&e;&el;\">\n"
                      "  <!ENTITY mix \"<!--c-->x<![CDATA[y]]><?pi z?>\">\n"
                      "  <!ENTITY entry \"<property id='fromEntity'><name>n</name>"
                      "<valueType>String</valueType></property>\">\n";
    // Attribute defaults and fixed values; the elements are declared too, or the parser warns.
    static const char* const propertyLists[] = {
        "", "", "<!ATTLIST property id CDATA \"defaultedId\">",
        "<!ATTLIST property id CDATA #IMPLIED>"};
    // The default "&e;d" reads as "entd". XML wants an entity declared before an attribute default
    // refers to it, so the entities must stay ahead of these lists. The two empty strings leave
    // the declaration out half the time.
    static const char* const uniqueLists[] = {
        "", "", "<!ATTLIST uniqueDefault value CDATA \"&e;d\">",
        "<!ATTLIST uniqueDefault value CDATA #FIXED \"fixed\">"};
    const std::string property = One(propertyLists), unique = One(uniqueLists);
    if (!property.empty()) dtd += "  <!ELEMENT property ANY>\n  " + property + "\n";
    if (!unique.empty()) dtd += "  <!ELEMENT uniqueDefault ANY>\n  " + unique + "\n";
    if (Chance(15)) {
      dtd += "  <!ELEMENT x:property ANY>\n  <!ATTLIST x:property id CDATA #FIXED \"f\">\n";
    }
    // Here the attribute list comes without its element's declaration, which is the case the
    // parser warns about.
    if (Chance(2)) dtd += "  <!ATTLIST children id CDATA \"undeclared\">\n";
    // Element content: the whitespace between its elements is ignorable, and kept as text.
    if (Chance(30)) dtd += "  <!ELEMENT action (b)*>\n  <!ELEMENT b ANY>\n";
    return dtd + "]>\n";
  }

  // With so few ids, duplicate entries and references that hit another entry of the same file are
  // common. The empty id is drawn like the others.
  std::string Id() {
    static const char* const ids[] = {"n0", "n1", "g0", "g1", "p0", "p1", "p2", "p3", "p4",
                                      "p5", "p6", "p7", "FlashProgrammerNode",
                                      "VLX77PropertiesNode", "FlashVerboseMode", ""};
    return One(ids);
  }

  // The content of an element whose text is read; plain words come from words.
  template <std::size_t N>
  std::string Content(const char* const (&words)[N]) {
    const std::string w = One(words);
    // Cases 0 to 16 need no DTD, while 17 to 22 refer to its entities and would make a file
    // without one malformed. A new case that uses an entity therefore belongs after 16, and both
    // bounds have to follow the cases.
    switch (Pick(entities_ ? 24 : 17)) {
      case 0: return "";
      case 1: return "<!-- note -->" + w;
      // "alpha" becomes "al", a comment and "pha", so the text arrives in two pieces. A single
      // letter has its comment in front.
      case 2: return w.substr(0, w.size() / 2) + "<!-- split -->" + w.substr(w.size() / 2);
      case 3: return "<![CDATA[" + w + "]]>";
      case 4: return "<![CDATA[]]>" + w;
      case 5: return w + "<![CDATA[<tail>]]>";
      // Inside CDATA "<tail>" is plain characters, not an element.
      case 6: return "<?pi " + w + "?>";
      case 7: return w + "<?pi data?>more";
      case 8: return "<b>" + w + "</b>";
      case 9: return "<!-- c --><b/>" + w;
      case 10: return "\n    " + w + "\n  ";
      case 11: return "&amp;" + w + "&#65;&#x42;";
      // With the word "x" the text reads "&xAB": one named entity and two character references
      // around the word.
      case 12: return w + "&lt;&gt;";
      case 13: return "<?pi?>";
      case 14: return "<!-- only a comment -->";
      case 15: return Chance(50) ? "K\xC3\xA4se \xF0\x9F\x98\x80 " + w : "&#x1F600;&#228;" + w;
      // U+1F600 takes four bytes in UTF-8 and two units in UTF-16. It appears as raw bytes in one
      // form and as a character reference in the other.
      case 16: return Chance(70) ? "<!--a--><!--b--><![CDATA[" + w + "]]>x"
                                 : std::string(20000, 'l') + "\xF0\x9F\x98\x80" + w;
      case 17: return "&e;";
      case 18: return w + "&e;" + w;
      case 19: return "&el;";
      case 20: return "&empty;" + w;
      case 21: return "<!-- c -->&num;";
      case 22: return Chance(50) ? "&nested;" : "&mix;";
      default: return w;
    }
  }

  std::string Text(const char* name) {
    static const char* const words[] = {"alpha", "Two words", "ARVENQ", "x"};
    return Tag(name, Content(words));
  }

  std::string Tag(const std::string& name, const std::string& content,
                  const std::string& attributes = "") {
    // An empty element has two spellings that mean the same in XML. The draw happens just for
    // empty content, since && stops before it otherwise.
    if (content.empty() && Chance(50)) return "<" + name + attributes + "/>";
    return "<" + name + attributes + ">" + content + "</" + name + ">";
  }

  // A number; a bound (which the schema checks) is mostly a plain one.
  std::string Number(const char* name, bool bound) {
    // Three of these do not fit a signed 32-bit value: 2^32 + 1, one below the lowest such value,
    // and 2^64 - 1.
    static const char* const numbers[] = {"0", "1", "12", "-5", "+7", "007", "4294967297",
                                          "-2147483649", "18446744073709551615"};
    static const char* const broken[] = {"12abc", " 5", "", "ten", "1.5",
                                         "18446744073709551616"};
    // For a bound, a word from the broken list comes up in under 1 of 100 numbers (15% of the
    // remaining 6%). A file that is refused is compared by its error text alone, so frequent bad
    // bounds would leave few entries to compare.
    if (bound && Chance(94)) return Tag(name, One(numbers));
    return Tag(name, Chance(85) ? Content(numbers) : Content(broken));
  }

  std::string Attribute(const char* name, const std::string& value) {
    // A missing attribute is where a default or fixed value from the DTD can take effect.
    if (Chance(8)) return "";
    std::string v = value;
    // With both additions "p0" is read as "p0ent&C", an id that no longer matches the plain one
    // elsewhere in the file. The value goes in unescaped, so it must not contain a double quote.
    if (entities_ && Chance(15)) v += "&e;";
    if (Chance(5)) v += "&amp;&#x43;";
    return std::string(" ") + name + "=\"" + v + "\"";
  }

  std::string Conditions(bool allowProperty) {
    // The last name yields a property condition without an id, and does so even where
    // allowProperty is false.
    static const char* const options[] = {"interface", "partnum", "target", "ConnectionClass",
                                          "lower", "property"};
    static const char* const values[] = {"JTAG", "SWD", "ARVENQ", "serial", "1", "0"};
    std::string list;
    // Zero to three conditions; zero gives an empty enableIf, disableIf or uniqueDefault.
    const int count = Pick(4);
    for (int i = 0; i < count; ++i) {
      if (allowProperty && Chance(45)) {
        list += Tag("property", Content(values), Attribute("id", Id()));
      } else {
        list += Tag(One(options), Content(values));
      }
      if (Chance(20)) list += "<!-- between -->\n";
      if (Chance(5)) list += "loose text";
    }
    return list;
  }

  // Ids are written bare so that they can match entries, while values get the full variety of
  // Content().
  std::string List(const char* name, bool ids) {
    static const char* const values[] = {"one", "two", "three", ""};
    std::string list;
    const int count = Pick(5);
    for (int i = 0; i < count; ++i) {
      static const char* const tags[] = {"child", "value", "item", "x:child"};
      const std::string tag = One(tags);
      // A prefix has to be declared to be valid in a namespace-aware parser, so the one prefixed
      // tag carries its own declaration.
      const std::string ns = tag[0] == 'x' ? " xmlns:x=\"urn:x\"" : "";
      list += "<" + tag + ns + ">" + (ids ? Id() : Content(values)) + "</" + tag + ">";
      if (Chance(15)) list += "<!-- c -->";
      if (Chance(10)) list += "\n  ";
    }
    // Puts an element and loose text among the list's items, both out of an entity.
    if (entities_ && Chance(10)) list += "&el;";
    return Tag(name, list);
  }

  // The children of an entry, shuffled, some repeated.
  std::string Body(bool property, int depth) {
    // Each child is one string, gathered first and shuffled at the end, so names, lists and
    // conditions turn up in any order and repeats need not be neighbours.
    std::vector<std::string> parts;
    if (Chance(92)) parts.push_back(Text("name"));
    if (property) {
      static const char* const types[] = {"String", "StringList", "ChoiceList", "Numeric",
                                          "Boolean", "Text", "Button", "Bool", "string", ""};
      const int targets = Pick(4);
      static const char* const families[] = {"ARVENQ", "arvenq", "PELDAW", "GENERIC", "Generic",
                                             "ALL", "other"};
      for (int i = 0; i < targets; ++i) parts.push_back(Tag("target", Content(families)));
      if (Chance(95)) parts.push_back(Tag("valueType", Content(types)));
      if (Chance(80)) {
        parts.push_back(Chance(50) ? Number("defaultValue", false) : Text("defaultValue"));
      }
      if (Chance(15)) parts.push_back("<noDefault/>");
      if (Chance(15)) parts.push_back("<readOnly>ignored</readOnly>");
      if (Chance(15)) parts.push_back("<hidden/>");
      if (Chance(30)) parts.push_back(Number("lower", true));
      if (Chance(30)) parts.push_back(Number("upper", true));
      static const char* const keeps[] = {"currentValue", "CurrentValue", "reset"};
      if (Chance(25)) parts.push_back(Tag("valueOnDisabled", Content(keeps)));
      if (Chance(35)) parts.push_back(List("values", false));
      if (Chance(20)) {
        parts.push_back(Chance(50) ? Tag("action", "\n   <b>go</b> <b/>\n") : Text("action"));
      }
    } else {
      // Reached for each kind but the exact word "property": node and group, and also note,
      // Property and x:property.
      if (Chance(85)) parts.push_back(List("children", true));
      // A separate draw from the one above, so an entry can have no children list, one or two.
      if (Chance(10)) parts.push_back(List("children", true));
      if (Chance(5)) parts.push_back(List("values", false));
    }
    if (Chance(30)) parts.push_back(Tag("enableIf", Conditions(true)));
    if (Chance(30)) parts.push_back(Tag("disableIf", Conditions(true)));
    if (Chance(10)) parts.push_back(Tag("enableIf", Conditions(true)));
    const int uniques = Chance(25) ? 1 + Pick(2) : 0;
    for (int i = 0; i < uniques; ++i) {
      parts.push_back(Tag("uniqueDefault", Conditions(false), Attribute("value", "v" + Id())));
    }
    if (Chance(10)) parts.push_back("<unknown><name>not read</name></unknown>");
    if (Chance(5)) parts.push_back("<x:name xmlns:x=\"urn:x\">namespaced</x:name>");
    // Repeats an earlier child word for word. The standard allows push_back of a vector's own
    // element even when the vector has to grow.
    if (Chance(10) && !parts.empty()) parts.push_back(parts[Pick(static_cast<int>(parts.size()))]);
    // The depth test ends the recursion: an inner entry is made with depth 1 and gets none of its
    // own this way.
    if (Chance(5) && depth == 0) parts.push_back(Entry(depth + 1));  // an entry in an entry
    if (entities_ && Chance(5)) parts.push_back("&el;");
    if (entities_ && Chance(3)) parts.push_back("&entry;");
    if (Chance(3)) parts.push_back("<?pi in entry?>");
    if (Pick(1000) < 3) parts.push_back(Deep());
    std::shuffle(parts.begin(), parts.end(), rng_);
    std::string body;
    for (const std::string& part : parts) body += "\n  " + part;
    return body + "\n";
  }

  // Elements nested past the library's bound, inside an element the schema does not check.
  std::string Deep() {
    // The root, the entry and defaultValue lie around these elements, so the innermost is at least
    // kMaxDepth + 3 deep. Using the library's constant keeps the file past the bound if that
    // changes.
    std::string open, close;
    for (std::size_t i = 0; i < Orvane::XMLLoader::kMaxDepth; ++i) {
      open += "<d>";
      close += "</d>";
    }
    return "<defaultValue>" + open + close + "</defaultValue>";
  }

  std::string Entry(int depth) {
    static const char* const kinds[] = {"property", "property", "property", "property", "node",
                                        "group",    "note",     "Property", "x:property"};
    const std::string kind = One(kinds);
    // These two early returns stand in for an entry, so a file can hold fewer written entries than
    // File() asked for.
    if (entities_ && Chance(4)) return "  &entry;\n";
    if (Chance(3)) return "  <!-- a comment between entries -->\n";
    std::string attributes = Attribute("id", Id()) + (Chance(10) ? " extra=\"1\"" : "");
    if (kind[0] == 'x' || Chance(5)) attributes += " xmlns:x=\"urn:x\"";
    if (Chance(4)) attributes += " xmlns=\"urn:default\"";  // the entry and its children
    // Replaces the attributes gathered so far instead of adding to them, because a second xmlns:x
    // on one tag would be malformed. The entry is left with a prefixed id and no plain one.
    if (Chance(3)) attributes = " x:id=\"prefixed\" xmlns:x=\"urn:x\"";
    return "  <" + kind + attributes + ">" + Body(kind == "property", depth) + "  </" + kind +
           ">\n";
  }

  std::mt19937 rng_;
  // True just when the file has the DTD, so that references have a declaration.
  bool entities_ = false;
};

// ---- Descriptions to compare ----

Strings DescribeRecords(const EntryRecords& r) {
  // One line per entry, with every reference resolved to its text. The two readers may thus lay
  // out their storage differently and still compare equal.
  Strings lines;
  // A span is a half-open range of indexes into a list that all entries share; equal begin and end
  // give an empty string.
  auto texts = [&](const std::vector<Orvane::TextRef>& list, Span span) {
    std::string out;
    for (std::uint32_t i = span.begin; i < span.end; ++i) out += "[" + r.Text(list[i]) + "]";
    return out;
  };
  auto conditions = [&](Span span) {
    std::string out;
    for (std::uint32_t i = span.begin; i < span.end; ++i) {
      const Orvane::ConditionRecord& c = r.conditions[i];
      out += "(" + r.Text(c.tag) + "=" + r.Text(c.text) + " id=" + r.Text(c.id) + ")";
    }
    return out;
  };
  for (const EntryRecord& e : r.entries) {
    std::ostringstream line;
    line << static_cast<int>(e.kind) << " id=" << r.Text(e.id) << " present=" << e.present;
    for (std::size_t f = 0; f < Orvane::kEntryTextFields; ++f) {
      line << " [" << r.Text(e.texts[f]) << "]";
    }
    line << " targets=" << texts(r.targets, e.targets) << " items=" << texts(r.items, e.items)
         << " enableIf=" << conditions(e.enableIf) << " disableIf=" << conditions(e.disableIf)
         << " unique=";
    // A unique default has a span of its own into the shared conditions, so this goes through two
    // levels of ranges.
    for (std::uint32_t u = e.uniqueDefaults.begin; u < e.uniqueDefaults.end; ++u) {
      line << "{" << r.Text(r.uniqueDefaults[u].value) << ":"
           << conditions(r.uniqueDefaults[u].conditions) << "}";
    }
    lines.push_back(line.str());
  }
  return lines;
}

std::string Describe(Property& p) {
  std::ostringstream line;
  line << p.Id() << " type=" << p.TypeCode() << " name=" << p.Name() << " parent=" << p.ParentId()
       << " flags=" << p.OwnDisabled() << p.IsVisible() << p.IsReadOnly() << p.IsNoDefault();
  if (auto* n = dynamic_cast<Orvane::ValueProperty<PRInt32>*>(&p)) {
    line << " value=" << n->Value() << " default=" << n->DefaultValue();
  }
  if (auto* s = dynamic_cast<Orvane::ValueProperty<std::string>*>(&p)) {
    line << " value=" << s->Value() << " default=" << s->DefaultValue();
  }
  if (auto* b = dynamic_cast<Orvane::BooleanProperty*>(&p)) {
    line << " reset=" << b->ResetOnDisable();
  }
  if (auto* n = dynamic_cast<Orvane::NumericProperty*>(&p)) {
    line << " bounds=" << n->HasBounds() << ":" << n->Lower() << ":" << n->Upper();
  }
  auto values = [&](const Strings& list) {
    line << " values=";
    for (const std::string& v : list) line << "[" << v << "]";
  };
  if (auto* l = dynamic_cast<Orvane::StringListProperty*>(&p))
    values(TestSupport::Texts(l->Values()));
  if (auto* c = dynamic_cast<Orvane::ChoiceListProperty*>(&p))
    values(TestSupport::Texts(c->Values()));
  if (auto* b = dynamic_cast<Orvane::Button*>(&p)) line << " action=" << b->Action();
  if (auto* c = p.AsContainer()) {
    line << " children=";
    for (std::string_view id : c->ChildIds()) line << "[" << id << "]";
  }
  return line.str();
}

// Everything a read leaves in a tree and rule engine; candidates are the ids whose first
// parent is compared.
Strings DescribeOwner(DomReference::TreeOwner& owner, const std::set<std::string>& candidates) {
  Strings lines;
  for (const RefPtr<Property>& p : owner.tree.InIdOrder()) {
    lines.push_back("by id: " + Describe(*p));
  }
  for (const RefPtr<Property>& p : owner.tree.ValueProperties()) {
    lines.push_back("value: " + Describe(*p));
  }
  for (const RefPtr<Orvane::Node>& n : owner.tree.RootNodes())
    lines.push_back("root: " + std::string(n->Id()));
  for (const std::string& id : candidates) {
    lines.push_back("parent of " + id + ": " + std::string(owner.tree.ParentOf(id)));
  }
  for (const Orvane::PropertyRule& r : owner.rules.PropertyRules()) {
    lines.push_back("rule: " + r.sourceId + "=" + r.value + " -> " + r.targetId +
                    (r.disables ? " disables" : " enables") + (r.active ? "" : " inactive"));
  }
  for (const Orvane::OptionRule& r : owner.rules.OptionRules()) {
    lines.push_back("option rule: " + r.option + "=" + r.expected + " -> " + r.targetId + " kind " +
                    std::to_string(r.kind) + " value " + r.value);
  }
  return lines;
}

// Takes items from all entries without asking what kind they belong to, so ids that are named but
// have no entry are looked up too. The set drops duplicates.
std::set<std::string> IdsIn(const EntryRecords& records) {
  std::set<std::string> ids;
  for (const EntryRecord& e : records.entries) ids.insert(records.Text(e.id));
  for (const Orvane::TextRef& item : records.items) ids.insert(records.Text(item));
  return ids;
}

// The first line where two descriptions differ, or "".
std::string FirstDifference(const Strings& streamed, const Strings& reference) {
  for (std::size_t i = 0; i < std::max(streamed.size(), reference.size()); ++i) {
    const std::string a = i < streamed.size() ? streamed[i] : "<end>";
    const std::string b = i < reference.size() ? reference[i] : "<end>";
    if (a != b) {
      return "line " + std::to_string(i + 1) + "\n  streamed:  " + a + "\n  reference: " + b;
    }
  }
  return "";
}

struct Request {
  const char* target;
  hyOptionsMap options;
  bool includeGeneric;
};

// Each database that is read is built once per row, so a row added here adds a build for every one
// of them.
const Request kRequests[] = {
    {"ALL", {}, false},
    {"ARVENQ", {}, true},
    {"ARVENQ", {{"interface", "VLX77"}}, false},
    {"peldaw", {}, false},
    {"GENERIC", {}, false},
};

constexpr unsigned kDatabases = 300;

// What reading a set's own database one way leaves: the message, or the tree and rules.
struct ReadOutcome {
  std::string error;
  Strings described;
};

template <class ReadFile>
ReadOutcome ReadOneWay(const Request& request, const std::set<std::string>& candidates,
                       ReadFile&& read) {
  const Orvane::Installation installation = Orvane::Layout::CurrentInstallation();
  const std::string target = request.target;
  DomReference::TreeOwner owner;
  const Orvane::DatabaseReader::Context context{target, request.options, request.includeGeneric,
                                                installation, &owner};
  Orvane::DatabaseReader reader(owner.tree, owner.rules, context);
  ReadOutcome outcome;
  try {
    read(reader);
  } catch (const Orvane::BuildError& refused) {
    outcome.error = refused.what();
    return outcome;  // what a refused read leaves goes with the set
  }
  outcome.described = DescribeOwner(owner, candidates);
  return outcome;
}

// The file at path read as a set's own database while it is parsed and from the records of
// the whole file; both give the same. Returns the message, "" when the read succeeded.
std::string ExpectBothWaysAlike(const std::string& path, const Request& request,
                                const std::set<std::string>& candidates) {
  SCOPED_TRACE(std::string("both ways, target ") + request.target);
  const ReadOutcome whileParsed =
      ReadOneWay(request, candidates, [&](Orvane::DatabaseReader& r) { r.ReadFirst(path); });
  const ReadOutcome fromRecords =
      ReadOneWay(request, candidates, [&](Orvane::DatabaseReader& r) { r.Read(path); });
  EXPECT_EQ(whileParsed.error, fromRecords.error);
  EXPECT_EQ(FirstDifference(whileParsed.described, fromRecords.described), "");
  EXPECT_EQ(whileParsed.described.size(), fromRecords.described.size());
  return whileParsed.error;
}

class ReaderDifferential : public TestSupport::LeakCheckedTest {};

TEST_F(ReaderDifferential, StreamingReaderGivesWhatTheDomReaderGave) {
  const Orvane::Installation installation = Orvane::Layout::CurrentInstallation();
  struct {
    int refused = 0, read = 0, buildFailures = 0, builds = 0, entries = 0;
  } seen;
  for (unsigned seed = 1; seed <= kDatabases; ++seed) {
    const std::string text = DatabaseGenerator(seed).File();
    const std::string path = TestSupport::WriteFile(
        TestSupport::ScratchDir() + "differential-" + std::to_string(seed) + ".xml", text);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + path);

    EntryRecords streamed;
    std::string streamError;
    try {
      Orvane::DatabaseReader::ReadRecords(path, installation, streamed);
    } catch (const Orvane::BuildError& refused) {
      streamError = refused.what();
    }
    const DomReference::ParsedDatabase parsed = DomReference::Parse(path, installation);
    ASSERT_EQ(streamError, parsed.error);
    if (!parsed.error.empty()) {
      ++seen.refused;
      for (const Request& request : kRequests) {
        EXPECT_EQ(ExpectBothWaysAlike(path, request, {}), parsed.error);
      }
      continue;
    }
    ++seen.read;

    EntryRecords reference;
    DomReference::ReadRecords(parsed, reference);
    ASSERT_EQ(FirstDifference(DescribeRecords(streamed), DescribeRecords(reference)), "");
    seen.entries += static_cast<int>(streamed.entries.size());

    const std::set<std::string> candidates = IdsIn(streamed);
    for (const Request& request : kRequests) {
      SCOPED_TRACE(std::string("target ") + request.target);
      const std::string target = request.target;
      DomReference::TreeOwner built;
      std::string buildError;
      try {
        Orvane::DatabaseReader(built.tree, built.rules,
                               {target, request.options, request.includeGeneric, installation,
                                &built})
            .Build(streamed, path);
      } catch (const Orvane::BuildError& refused) {
        buildError = refused.what();
      }
      DomReference::TreeOwner old;
      EXPECT_EQ(buildError,
                DomReference::Build(parsed, old, target, request.options, request.includeGeneric));
      EXPECT_EQ(FirstDifference(DescribeOwner(built, candidates), DescribeOwner(old, candidates)),
                "");
      EXPECT_EQ(ExpectBothWaysAlike(path, request, candidates), buildError);
      ++seen.builds;
      if (!buildError.empty()) ++seen.buildFailures;
    }
  }
  // The generator reaches both outcomes, and builds that fail midway.
  std::cout << "differential: " << seen.read << " databases read (" << seen.entries
            << " entries), " << seen.refused << " refused; " << seen.builds << " builds, "
            << seen.buildFailures << " failing\n";
  EXPECT_GT(seen.read, static_cast<int>(kDatabases) / 3);
  EXPECT_GT(seen.refused, 10);
  EXPECT_GT(seen.buildFailures, 10);
  EXPECT_LT(seen.buildFailures, seen.builds / 2);
}

// Every id a successful read of path may hold or name, for the parents compared.
std::set<std::string> IdsOfFile(const std::string& path) {
  EntryRecords records;
  Orvane::DatabaseReader::ReadRecords(path, Orvane::Layout::CurrentInstallation(), records);
  return IdsIn(records);
}

TEST_F(ReaderDifferential, TheSampleDatabaseBuiltWhileParsedIsTheOneBuiltFromItsRecords) {
  const std::string path =
      Orvane::Layout::CurrentInstallation().databaseDirectory + "PropertiesDB.xml";
  const std::set<std::string> candidates = IdsOfFile(path);
  ASSERT_GT(candidates.size(), 50u);
  const Request requests[] = {
      {"ALL", {}, false},        {"ARVENQ", {}, true}, {"ARVENQ", {{"interface", "VLX77"}}, true},
      {"arvenc", {}, false},     {"CS_DAP", {}, true}, {"PELDAW", {}, false},
      {"NOSUCHTARGET", {}, true},
  };
  for (const Request& request : requests) {
    EXPECT_EQ(ExpectBothWaysAlike(path, request, candidates), "");
  }
}

TEST_F(ReaderDifferential, GeneratedDatabasesBuiltWhileParsedAreTheOnesBuiltFromTheirRecords) {
  // Sizes on both sides of the room taken from the file's size, rich and plain, and one of
  // several batches with a part batch at the end.
  for (const long entries : {20L, 1000L, 6000L, 40000L}) {
    for (const bool rich : {true, false}) {
      const std::string path = TestSupport::ScratchDir() + "generated-" +
                               std::to_string(entries) + (rich ? "-rich" : "-plain") + ".xml";
      BenchData::DatabaseStyle style;
      style.rich = rich;
      {
        std::ofstream out(path, std::ios::binary);
        BenchData::WriteDatabase(out, entries, style);
      }
      SCOPED_TRACE(path);
      const std::set<std::string> candidates = IdsOfFile(path);
      for (const Request& request : kRequests) {
        EXPECT_EQ(ExpectBothWaysAlike(path, request, candidates), "");
      }
    }
  }
}

}  // namespace
}  // namespace SetTests
