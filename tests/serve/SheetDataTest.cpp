// The live sheet's data: each property as the page reads it, the children of one node or group
// at a time, the checker's findings placed on their entries, and the access checks' pieces.
#include "Access.h"
#include "Findings.h"
#include "SheetData.h"
#include "propertyset/SetFixture.h"

#include <gmock/gmock.h>

namespace {

using SetTests::Default;
using SetTests::EnableIfProperty;
using SetTests::Group;
using SetTests::Node;
using SetTests::Prop;
using VarelleServe::Json;

// One of each kind under a node with a group; t is enabled by s, so it starts disabled.
std::string Database() {
  // The group g sits inside top, so its seven members are two levels down. The node bare names a
  // child, nothing, that has no entry of its own, which leaves bare with no value property. The
  // negative lower bound of n checks that a sign survives the trip to JSON.
  return SetTests::WriteDatabase(
      Node("top", {"g", "s", "n"}) + Group("g", {"t", "c", "l", "x", "b", "h", "r"}) +
      Prop("s", "Boolean", Default("0")) +
      Prop("n", "Numeric", Default("5") + "<lower>-3</lower><upper>10</upper>") +
      Prop("t", "String", Default("tdef") + EnableIfProperty("s", "1")) +
      Prop("c", "ChoiceList", Default("B") + "<values><value>A</value><value>B</value></values>") +
      Prop("l", "StringList", Default("one") + "<values><value>one</value><value>two</value></values>") +
      Prop("x", "Text") + Prop("b", "Button", "<action>probe.run</action>") +
      Prop("h", "Numeric", Default("1") + "<hidden/>") + Prop("r", "String", Default("ro") + "<readOnly/>") +
      Node("other", {"o"}) + Prop("o", "Boolean", Default("1")) + Node("bare", {"nothing"}));
}

// Each test builds its own set from a newly written database, so values set in one test are not
// seen by the next.
class SheetData : public ::testing::Test {
protected:
  void SetUp() override { set = SetTests::Build(Database()); }
  // Reads the property anew on every call, so a call after SetInt shows the current state. The
  // result of Get is dereferenced unchecked: pass only ids that the database declares.
  Json Of(const std::string& id) { return VarelleServe::PropertyJson(*SetTests::Get(*set, id)); }
  std::vector<std::string> ChildIds(const std::string& id) {
    Json children;
    // This expectation does not end the helper. If the children stay null, the loop below runs
    // zero times and the caller's comparison fails on an empty list.
    EXPECT_TRUE(VarelleServe::ChildrenJson(*set, id, children));
    std::vector<std::string> ids;
    for (const Json& child : children) ids.push_back(child["id"]);
    return ids;
  }
  Orvane::RefPtr<Orvane::Varelle> set;
};

TEST_F(SheetData, EachKindCarriesWhatItsControlNeeds) {
  struct Case {
    const char* id;
    Json expected;  // the fields checked, beside id and name
  };
  // The double braces matter: a list of pairs that each start with a string becomes a JSON object,
  // while {"A", "B"} becomes an array.
  const Case cases[] = {
      {"s", {{"kind", "Boolean"}, {"value", false}, {"default", false}}},
      {"n", {{"kind", "Numeric"}, {"value", 5}, {"default", 5}, {"lower", -3}, {"upper", 10}}},
      {"t", {{"kind", "String"}, {"value", "tdef"}, {"default", "tdef"}}},
      {"c", {{"kind", "ChoiceList"}, {"value", "B"}, {"choices", {"A", "B"}}}},
      {"l", {{"kind", "StringList"}, {"value", "one"}, {"choices", {"one", "two"}}}},
      {"x", {{"kind", "Text"}}},
      {"b", {{"kind", "Button"}, {"action", "probe.run"}}},
      {"g", {{"kind", "group"}, {"hasChildren", true}}},
      {"top", {{"kind", "node"}, {"hasChildren", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Json j = Of(c.id);
    EXPECT_EQ(j["id"], c.id);
    EXPECT_EQ(j["name"], c.id);
    // Only the listed fields are compared, so an extra field passes here; that is why absent ones
    // are checked after the loop.
    for (const auto& field : c.expected.items()) EXPECT_EQ(j[field.key()], field.value()) << field.key();
  }
  // What a kind does not have is absent, so that the page builds no control for it.
  EXPECT_FALSE(Of("x").contains("value"));
  EXPECT_FALSE(Of("b").contains("value"));
  EXPECT_FALSE(Of("t").contains("lower"));
  EXPECT_FALSE(Of("s").contains("choices"));
}

TEST_F(SheetData, FlagsFollowTheSet) {
  // The JSON value is converted to bool, which throws for null, so a missing flag fails the test
  // instead of passing as false.
  EXPECT_TRUE(Of("t")["disabled"]);
  EXPECT_FALSE(Of("s")["disabled"]);
  EXPECT_TRUE(Of("h")["hidden"]);
  EXPECT_FALSE(Of("n")["hidden"]);
  EXPECT_TRUE(Of("r")["readOnly"]);
  EXPECT_FALSE(Of("n")["readOnly"]);
  EXPECT_FALSE(Of("n")["explicit"]);

  // Setting s to 1 meets t's enableIf, so t becomes enabled without being touched itself. The 7
  // lies within n's range of -3 to 10 and differs from its default of 5, which must stay as it
  // was.
  ASSERT_EQ(SetTests::SetInt(*set, "s", 1), NS_OK);
  ASSERT_EQ(SetTests::SetInt(*set, "n", 7), NS_OK);
  EXPECT_FALSE(Of("t")["disabled"]);
  EXPECT_EQ(Of("s")["value"], true);
  EXPECT_EQ(Of("n")["value"], 7);
  EXPECT_EQ(Of("n")["default"], 5);
  EXPECT_TRUE(Of("n")["explicit"]);
}

TEST_F(SheetData, ChildrenComeOneLevelAtATimeInTheSetsOrder) {
  // A top-level node with no value property beneath is left out, as the set leaves it out.
  EXPECT_THAT(ChildIds(""), ::testing::ElementsAre("top", "other"));
  EXPECT_THAT(ChildIds("top"), ::testing::ElementsAre("g", "s", "n"));
  // Hidden ones are listed too, marked, so that the page can show them on request.
  EXPECT_THAT(ChildIds("g"), ::testing::ElementsAre("t", "c", "l", "x", "b", "h", "r"));
  // False tells "cannot have children" apart from an empty list.
  Json children;
  EXPECT_FALSE(VarelleServe::ChildrenJson(*set, "s", children)) << "a property has no children";
  EXPECT_FALSE(VarelleServe::ChildrenJson(*set, "nosuch", children));
}

TEST(SheetDataText, TextThatIsNotUtf8IsSentWithReplacements) {
  // The byte 0xff never occurs in UTF-8, and the JSON library's plain dump throws on it by
  // default. The space after \xff also ends the escape, which would otherwise take in the b of
  // "byte".
  const std::string text = VarelleServe::Dump(Json{{"name", std::string("bad \xff byte")}});
  EXPECT_THAT(text, ::testing::HasSubstr("bad"));
  // Parsing throws on malformed text, so this also proves that the output is valid JSON.
  EXPECT_EQ(Json::parse(text)["name"].get<std::string>().find('\xff'), std::string::npos);
}

// The entry chosen is the last one starting at or before the line: 9 still belongs to a, 10 starts
// b, and 500 falls to c because the last entry has no end. Lines before the first entry belong to
// none.
TEST(Findings, AFindingBelongsToTheEntryWhoseElementHoldsItsLine) {
  const std::vector<std::pair<std::uint64_t, std::string>> entries = {{3, "a"}, {10, "b"}, {20, "c"}};
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1, ""}, {2, ""}, {3, "a"}, {9, "a"}, {10, "b"}, {19, "b"}, {20, "c"}, {500, "c"}};
  for (const auto& c : cases) EXPECT_EQ(VarelleServe::EntryAt(entries, c.first), c.second) << c.first;
  EXPECT_EQ(VarelleServe::EntryAt({}, 5), "");
}

TEST(Access, TheHostHeaderMustNameThisServer) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:8080", true},      {"localhost:8080", true},      {"127.0.0.1:80", false},
      {"127.0.0.1", false},          {"evil.example:8080", false},  {"localhost.evil:8080", false},
      {"127.0.0.1:8080.evil", false}, {"", false},                  {"LOCALHOST:8080x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(VarelleServe::HostAllowed(c.first, 8080), c.second) << c.first;
}

// The cookie's name must match whole, with or without a space after the semicolon. No match gives
// an empty string, which SameSecret refuses against a real token.
TEST(Access, TheTokenIsReadFromItsCookieAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"varelle_token=abc", "abc"},
      {"a=1; varelle_token=abc; b=2", "abc"},
      {"x_varelle_token=abc", ""},
      {"varelle_tokens=abc", ""},
      {"a=1;varelle_token=def", "def"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VarelleServe::TokenFromCookie(c.first), c.second) << c.first;
}

TEST(Access, TokensAreLongRandomAndComparedWhole) {
  std::string error;
  const std::string a = VarelleServe::NewToken(error);
  const std::string b = VarelleServe::NewToken(error);
  // Fatal, because last.back() below needs a non-empty string.
  ASSERT_EQ(a.size(), 64u) << error;
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(VarelleServe::SameSecret(a, a));
  EXPECT_FALSE(VarelleServe::SameSecret(a, b));
  EXPECT_FALSE(VarelleServe::SameSecret(a, a.substr(0, 63)));
  std::string last = a;
  // Changes just the final digit, to one that surely differs, so a comparison that stops early
  // would be caught.
  last.back() = last.back() == '0' ? '1' : '0';
  EXPECT_FALSE(VarelleServe::SameSecret(a, last));
  EXPECT_FALSE(VarelleServe::SameSecret(a, ""));
}

}  // namespace
