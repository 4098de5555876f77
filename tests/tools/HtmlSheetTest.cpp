// The static sheet's page (show --html): every text of the set escaped, the classes and data
// attributes the sheet's DOM contract names, each kind's disabled control, and a tree of any
// size or depth written as balanced, linear markup.
#include "tools/varelle/HtmlSheet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using VarelleHost::HtmlEscape;
using VarelleHost::HtmlSheet;
using VarelleHost::PropertyView;
using VarelleHost::SheetHeading;
using VarelleHost::Tree;
using VarelleHost::TreeEntry;
using VarelleHost::ValueMap;

// Counts matches that do not overlap, since each search resumes behind the whole previous match:
// "aa" occurs twice in "aaaa". The part must not be empty, because the search would then never
// advance.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Builds a visible property whose name differs from its id, "Top" becoming "Top name", so a test
// can tell which of the two the page wrote. Nodes, groups, texts and buttons get no value; the
// other kinds have one even when the text is empty.
PropertyView View(const std::string& id, const std::string& type, const std::string& value = "") {
  PropertyView v;
  v.id = id;
  v.name = id + " name";
  v.type = type;
  v.visible = true;
  v.hasValue = type != "Node" && type != "Group" && type != "Text" && type != "Button";
  v.value = value;
  return v;
}

TreeEntry Entry(PropertyView v, std::size_t depth) {
  TreeEntry e;
  // Read from v before the next line moves it away; swapping the two lines would test a moved-from
  // type.
  e.container = v.type == "Node" || v.type == "Group";
  e.view = std::move(v);
  e.depth = depth;
  return e;
}

// Renders a tree under a fixed heading and a stub style, so the tests below vary only the entries
// and the defaults, which are looked up by property id.
std::string Page(const Tree& tree, const ValueMap& defaults = {}) {
  return HtmlSheet({"core0", "ARVENQ", "--isa Cortex_M4", {}, "/db/PropertiesDB.xml", "varelle 0"}, tree,
                   defaults, "/* the style */\n");
}

// The markup of the property with the id: from its <div to the line that closes it.
std::string PropertyMarkup(const std::string& page, const std::string& id) {
  // Including data-kind= in the search keeps it to properties, as the tags of nodes and groups
  // carry a data-id without it. The id is compared with the page as written, so it must hold no
  // character that gets escaped.
  const std::size_t at = page.find("data-id=\"" + id + "\" data-kind=");
  if (at == std::string::npos) return "";
  const std::size_t start = page.rfind("<div", at);
  // The 7 is the length of the line break and "</div>", so the result ends with the closing tag
  // and without the line break after it. A closing tag inside a line does not end the property.
  return page.substr(start, page.find("\n</div>\n", at) + 7 - start);
}

// Text is escaped as it stands: "&amp;" becomes "&amp;amp;", because input is never taken for a
// finished reference. Control characters turn into the replacement character, apart from tab and
// line feed, which stay.
TEST(HtmlSheetEscape, WritesEveryCharacterThatMeansSomethingInHtmlAsAReference) {
  // The row with the NUL passes its length, 5, since a plain literal would end at the NUL. The
  // UTF-8 literals are split before the "e" because a hex escape would otherwise take it as a
  // further digit.
  const struct {
    std::string text, html;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"R&D", "R&amp;D"},
      {"&amp;", "&amp;amp;"},
      {"say \"hi\" and 'bye'", "say &quot;hi&quot; and &#39;bye&#39;"},
      {"tab\tline\nend", "tab\tline\nend"},
      {std::string("nul\0x", 5) + "\x01\x7F", "nul&#xFFFD;x&#xFFFD;&#xFFFD;"},
      {"Gr\xC3\xB6\xC3\x9F" "e 10\xC2\xB5s", "Gr\xC3\xB6\xC3\x9F" "e 10\xC2\xB5s"},  // UTF-8 stays
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
}

TEST(HtmlSheetEscape, NoTextOfTheSetOpensAnElementOrLeavesAnAttribute) {
  // Tries both ways out at once: the tag would open an element where text is written, and the
  // quote would end an attribute and start a new one.
  const std::string evil = "<script>x()</script>\" onmouseover=\"x()";
  PropertyView node = View("N" + evil, "Node");
  node.name = evil;
  PropertyView list = View("L" + evil, "ChoiceList", evil);
  list.name = evil;
  list.choices = {evil, "plain"};
  // The default is written only beside an explicitly set value, so without this flag the hostile
  // default would not reach the page.
  list.explicitlySet = true;
  PropertyView button = View("B" + evil, "Button");
  button.action = evil;
  Tree tree{Entry(node, 0), Entry(list, 1), Entry(button, 1)};
  const ValueMap defaults{{list.id, evil}};
  const std::string page =
      HtmlSheet({evil, evil, evil, {{evil, evil}}, evil, evil}, tree, defaults, "/* style */");
  EXPECT_EQ(Count(page, "<script"), 0u) << page;
  // Counts the form with a real quote only; the escaped text still holds the word onmouseover,
  // followed by =&quot;, and that is harmless text.
  EXPECT_EQ(Count(page, "onmouseover=\""), 0u) << page;
  // Shows that the id is present in escaped form, so the zero counts above do not come from text
  // that was dropped.
  EXPECT_NE(page.find("data-id=\"L&lt;script&gt;x()&lt;/script&gt;&quot; onmouseover=&quot;x()\""),
            std::string::npos);
  // The page allows nothing to load or run but its own inline style.
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

// The classes come in a fixed order, disabled, hidden, readonly, explicit, whichever of them hold.
// The rows try each flag alone, none and all together.
TEST(HtmlSheetContract, FlagsAreClassesExactlyWhenTheyHold) {
  const struct {
    bool disabled, hidden, readOnly, explicitlySet;
    const char* classes;
  } cases[] = {
      {false, false, false, false, "class=\"prop\""},
      {true, false, false, false, "class=\"prop disabled\""},
      {false, true, false, false, "class=\"prop hidden\""},
      {false, false, true, false, "class=\"prop readonly\""},
      {false, false, false, true, "class=\"prop explicit\""},
      {true, true, true, true, "class=\"prop disabled hidden readonly explicit\""},
  };
  for (const auto& c : cases) {
    PropertyView v = View("P", "Numeric", "7");
    v.disabled = c.disabled;
    v.visible = !c.hidden;
    v.readOnly = c.readOnly;
    v.explicitlySet = c.explicitlySet;
    // Each row gets the default 5 beside the value 7, so where the default is missing from the
    // markup the flag is the reason and not a lack of data.
    const std::string markup = PropertyMarkup(Page({Entry(v, 0)}, {{"P", "5"}}), "P");
    // The prefix runs through the closing quote of the class list to the end of the tag, so an
    // extra class fails as surely as a missing one.
    EXPECT_EQ(markup.rfind(std::string("<div ") + c.classes + " data-id=\"P\" data-kind=\"Numeric\">", 0), 0u)
        << markup;
    // The default beside the value exactly when it was set explicitly; the flags as words too.
    EXPECT_EQ(Count(markup, "<span class=\"default\">default: 5</span>"), c.explicitlySet ? 1u : 0u) << markup;
    EXPECT_EQ(Count(markup, "<span class=\"badge\">hidden</span>"), c.hidden ? 1u : 0u) << markup;
    EXPECT_EQ(Count(markup, "<span class=\"badge\">disabled</span>"), c.disabled ? 1u : 0u) << markup;
  }
  // The static file always shows hidden properties: its #sheet carries show-hidden.
  EXPECT_NE(Page({}).find("<main id=\"sheet\" class=\"static show-hidden\">"), std::string::npos);
}

TEST(HtmlSheetContract, EachKindHasItsDisabledControl) {
  PropertyView boolean = View("Bool", "Boolean", "true");
  PropertyView number = View("Num", "Numeric", "2000000");
  // The bounds are written as min and max only with this flag. The property Open leaves it unset
  // and its control has neither.
  number.hasBounds = true;
  number.lower = 1200;
  number.upper = 100000000;
  PropertyView open = View("Open", "Numeric", "-3");
  PropertyView choice = View("Choice", "ChoiceList", "JTAG");
  choice.choices = {"SWD", "JTAG", "cJTAG"};
  // The value is not among the choices. The page then adds a selected option marked as not a
  // choice, so the reader sees the real value and not the first entry of the list.
  PropertyView outside = View("Outside", "ChoiceList", "Other");
  outside.choices = {"SWD"};
  PropertyView list = View("List", "StringList", "main");
  list.choices = {"main", "_start"};
  PropertyView text = View("Str", "String", "a b");
  PropertyView note = View("Note", "Text");
  // A Text property has no value; its name is the sentence shown.
  note.name = "Changes take effect later.";
  PropertyView button = View("Btn", "Button");
  // The button's caption is the action, while the name goes into the property's title as for the
  // other kinds.
  button.action = "probe.selfTest";
  const std::string page = Page({Entry(boolean, 0), Entry(number, 0), Entry(open, 0), Entry(choice, 0),
                                 Entry(outside, 0), Entry(list, 0), Entry(text, 0), Entry(note, 0),
                                 Entry(button, 0)});
  const struct {
    const char* id;
    std::string control;
  } cases[] = {
      {"Bool", "<input class=\"control\" type=\"checkbox\" checked disabled>"},
      {"Num", "<input class=\"control\" type=\"number\" min=\"1200\" max=\"100000000\" value=\"2000000\" disabled>"},
      {"Open", "<input class=\"control\" type=\"number\" value=\"-3\" disabled>"},
      {"Choice",
       "<select class=\"control\" disabled><option value=\"SWD\">SWD</option><option value=\"JTAG\" selected>JTAG"
       "</option><option value=\"cJTAG\">cJTAG</option></select>"},
      {"Outside",
       "<select class=\"control\" disabled><option value=\"SWD\">SWD</option><option class=\"not-a-choice\" "
       "value=\"Other\" selected>Other (not a choice)</option></select>"},
      {"List",
       "<select class=\"control\" disabled><option value=\"main\" selected>main</option><option "
       "value=\"_start\">_start</option></select>"},
      {"Str", "<input class=\"control\" type=\"text\" value=\"a b\" disabled>"},
      {"Note", "<p class=\"control note\">Changes take effect later.</p>"},
      {"Btn", "<button class=\"control\" type=\"button\" disabled>probe.selfTest</button>"},
  };
  for (const auto& c : cases) {
    const std::string markup = PropertyMarkup(page, c.id);
    EXPECT_NE(markup.find(c.control), std::string::npos) << markup;
    EXPECT_NE(markup.find("<span class=\"prop-name\" title=\"" + std::string(c.id) + "\">"), std::string::npos);
  }
  // Entry took its own copy, so the earlier page is unaffected and a new one has to be rendered.
  // An unchecked box is expressed by leaving the attribute out.
  boolean.value = "false";
  EXPECT_EQ(PropertyMarkup(Page({Entry(boolean, 0)}), "Bool").find(" checked"), std::string::npos);
}

TEST(HtmlSheetTree, NodesAndGroupsNestAsTheTreeDoesAndARepeatedListingIsAReference) {
  PropertyView repeated = View("Again", "Group");
  TreeEntry reference = Entry(repeated, 1);
  // Marks a listing of a property that already appeared; the page writes a paragraph with data-ref
  // for it and no second element with the same data-id.
  reference.shownAbove = true;
  // The tree is a flat list in display order, and depth alone gives the nesting: 0, 1, 2, 1, 1, 0.
  // Going from 2 to 1 closes Grp, and going from 1 to 0 closes Top.
  const Tree tree{Entry(View("Top", "Node"), 0),  Entry(View("Grp", "Group"), 1),
                  Entry(View("A", "Boolean", "false"), 2), reference,
                  Entry(View("B", "Numeric", "1"), 1), Entry(View("Next", "Node"), 0)};
  const std::string page = Page(tree);
  const std::string expected =
      "<details class=\"node\" data-id=\"Top\" open>\n<summary class=\"node-title\" title=\"Top\">Top name</summary>\n"
      "<div class=\"children\">\n"
      "<details class=\"node group\" data-id=\"Grp\" open>\n"
      "<summary class=\"node-title\" title=\"Grp\">Grp name</summary>\n<div class=\"children\">\n";
  EXPECT_NE(page.find(expected), std::string::npos) << page;
  // A closes Grp; the reference and B sit in Top; Next is a sibling of Top.
  const std::size_t a = page.find("data-id=\"A\""), ref = page.find("data-ref=\"Again\""),
                    b = page.find("data-id=\"B\""), next = page.find("data-id=\"Next\"");
  // Counting closing tags between two neighbours shows where each container ends, which the totals
  // below cannot show.
  EXPECT_EQ(Count(page.substr(a, ref - a), "</details>"), 1u);
  EXPECT_EQ(Count(page.substr(ref, b - ref), "</details>"), 0u);
  EXPECT_EQ(Count(page.substr(b, next - b), "</details>"), 1u);
  // Four entries are containers, but the reference opens nothing, which leaves Top, Grp and Next.
  EXPECT_EQ(Count(page, "<details"), 3u);
  EXPECT_EQ(Count(page, "</details>"), 3u);
  EXPECT_NE(page.find(">Again name (already shown above)</p>"), std::string::npos);
}

TEST(HtmlSheetTree, ALargeSetOpensItsTopLevelOnlyAndADeepOneStaysBalanced) {
  // 10 nodes of 10 groups of 100 properties: 10000, over the bound.
  auto build = [](std::size_t perGroup) {
    Tree tree;
    for (int n = 0; n < 10; ++n) {
      tree.push_back(Entry(View("N" + std::to_string(n), "Node"), 0));
      for (int g = 0; g < 10; ++g) {
        tree.push_back(Entry(View("G" + std::to_string(n) + "_" + std::to_string(g), "Group"), 1));
        for (std::size_t p = 0; p < perGroup; ++p) {
          // The size of the tree grows with each entry, so it serves as a number that no other
          // property shares.
          tree.push_back(Entry(View("P" + std::to_string(tree.size()), "Numeric", "0"), 2));
        }
      }
    }
    return tree;
  };
  const std::string large = Page(build(100));
  EXPECT_EQ(Count(large, "<div class=\"prop\" data-id="), 10000u);
  EXPECT_EQ(Count(large, "<details class=\"node\" data-id=\"N"), 10u);
  // Had the 100 groups been open too, this would be 110.
  EXPECT_EQ(Count(large, "\" open>"), 10u);  // the top level only
  EXPECT_NE(large.find("<details class=\"node group\" data-id=\"G0_0\">"), std::string::npos);
  // The tree has 10110 entries; the heading counts the 10000 properties and leaves out nodes and
  // groups.
  EXPECT_NE(large.find("<dd class=\"sheet-counts\">10000 (0 hidden"), std::string::npos);
  // There are 100 groups in all, so dividing the bound by 100 gives the share of each. All 10
  // nodes and 100 groups are then open, hence 110.
  const std::string small = Page(build(VarelleHost::kSheetOpenAllUpTo / 100));  // at the bound
  EXPECT_EQ(Count(small, "\" open>"), 110u);

  // A chain 20000 deep: written without recursion, every container closed.
  Tree deep;
  // Each node lies one level below the one before it, so all 20000 are still open when the leaf is
  // written and must be closed one after another at the end.
  for (std::size_t d = 0; d < 20000; ++d) deep.push_back(Entry(View("D" + std::to_string(d), "Node"), d));
  deep.push_back(Entry(View("Leaf", "Boolean", "true"), 20000));
  const std::string page = Page(deep);
  EXPECT_EQ(Count(page, "</div>\n</details>\n"), 20000u);
  // The last container's closing tag is followed directly by the end of main, so nothing is left
  // open and nothing is closed twice.
  EXPECT_NE(page.find("</details>\n</main>\n</body>\n</html>\n"), std::string::npos);
}

}  // namespace
