#include "TreePrinter.h"

#include "Console.h"
#include "Utf8Json.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace VarelleHost {

std::string Dump(const Json& value) {
  Json utf8 = value;
  VarelleTools::LocalStringsToUtf8(utf8);
  return utf8.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string JsonString(const std::string& text) { return Dump(Json(text)); }

namespace {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string JoinChoices(const std::vector<std::string>& choices) {
  std::string out;
  for (const std::string& c : choices) out += (out.empty() ? "" : ", ") + c;
  return out;
}

// Indentation grows two spaces a level up to this depth and stays there; deeper lines carry
// their level in the text instead, so a very deep tree gives output linear in its size.
constexpr std::size_t kIndentLevels = 50;
const char* const kShownAbove = "already shown above";

std::string Indent(std::size_t depth) {
  return std::string(std::min(depth, kIndentLevels) * 2, ' ');
}

void PrintText(const Tree& tree, const ValueMap& defaults) {
  for (const TreeEntry& e : tree) {
    const PropertyView& v = e.view;
    const std::size_t depth = e.depth + 1;  // the set's line is level 0
    std::string line = Indent(depth);
    if (depth > kIndentLevels) line += "(level " + std::to_string(depth) + ") ";
    line += v.name + " [" + v.id + "] " + v.type;
    if (e.shownAbove) {
      Print("%s  (%s)\n", line.c_str(), kShownAbove);
      continue;
    }
    if (v.hasValue) {
      line += " = " + (v.quoted ? Quote(v.value) : v.value);
      auto d = defaults.find(v.id);
      if (v.noDefault) {
        line += "  (no default)";
      } else if (d != defaults.end()) {
        line += "  default " + (v.quoted ? Quote(d->second) : d->second);
      }
    }
    if (v.hasBounds) line += "  range " + std::to_string(v.lower) + ".." + std::to_string(v.upper);
    if (!v.choices.empty()) line += "  choices: " + JoinChoices(v.choices);
    if (v.type == "Button") line += "  action " + Quote(v.action);
    std::string markers;
    auto mark = [&markers](bool on, const char* word) {
      if (on) markers += (markers.empty() ? "" : ", ") + std::string(word);
    };
    mark(v.disabled, "disabled");
    mark(v.readOnly, "read-only");
    mark(!v.visible, "hidden");
    mark(v.explicitlySet, "explicitly set");
    if (!markers.empty()) line += "  {" + markers + "}";
    Print("%s\n", line.c_str());
  }
}

// A value as JSON: Booleans as true or false (another number as the number), numbers as
// numbers, the string kinds as strings.
Json ValueJson(const PropertyView& v, const std::string& text) {
  if (v.quoted) return text;
  if (text == "true" || text == "false") return text == "true";
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (!text.empty() && *end == '\0') return number;
  return text;
}

// One entry as a flat JSON object, without its children.
Json EntryJson(const TreeEntry& e, const ValueMap& defaults) {
  const PropertyView& v = e.view;
  Json j = {{"id", v.id}, {"name", v.name}, {"type", v.type}};
  if (e.shownAbove) {
    j["shownAbove"] = true;
    return j;
  }
  if (v.hasValue) {
    j["value"] = ValueJson(v, v.value);
    auto d = defaults.find(v.id);
    if (!v.noDefault && d != defaults.end()) j["default"] = ValueJson(v, d->second);
  }
  if (v.hasBounds) {
    j["lower"] = v.lower;
    j["upper"] = v.upper;
  }
  if (!v.choices.empty()) j["choices"] = v.choices;
  if (v.type == "Button") j["action"] = v.action;
  j["disabled"] = v.disabled;
  j["readOnly"] = v.readOnly;
  j["hidden"] = !v.visible;
  j["noDefault"] = v.noDefault;
  j["explicitlySet"] = v.explicitlySet;
  return j;
}

// Writes the tree as nested arrays without recursion: each entry is one flat object from
// nlohmann-json on a line of its own; a container that is descended into opens its
// "children" array, and arrays close as the depth falls. The text goes out in pieces of
// about 64 KiB, so a large tree is never held twice.
void PrintJson(std::ostringstream& out, const Tree& tree, const ValueMap& defaults) {
  constexpr std::streamoff kPiece = 64 * 1024;
  struct OpenArray {
    std::size_t depth;
    bool empty;
  };
  std::vector<OpenArray> open{{0, true}};
  auto close = [&out, &open] {
    const OpenArray a = open.back();
    open.pop_back();
    if (!a.empty) out << "\n" << Indent(a.depth);
    out << "]";
    if (!open.empty()) out << "}";  // the container object that holds the array
  };
  out << "[";
  for (const TreeEntry& e : tree) {
    if (out.tellp() >= kPiece) Drain(out);
    while (open.size() > 1 && open.back().depth > e.depth) close();
    out << (open.back().empty ? "" : ",") << "\n" << Indent(e.depth) << "  ";
    open.back().empty = false;
    std::string object = Dump(EntryJson(e, defaults));
    if (e.container && !e.shownAbove) {
      object.pop_back();  // the closing brace: the children array goes inside
      out << object << ",\"children\":[";
      open.push_back({e.depth + 1, true});
    } else {
      out << object;
    }
  }
  while (!open.empty()) {
    if (out.tellp() >= kPiece) Drain(out);
    close();
  }
}

}  // namespace

void PrintSet(const SetListing& listing, bool json) {
  if (json) {
    std::ostringstream out;
    Json head = {{"format", kJsonFormat}, {"name", listing.name}, {"target", listing.target}};
    std::string text = Dump(head);
    text.pop_back();  // the closing brace: the events and the nodes follow
    out << text << ",\"events\":[";
    for (std::size_t i = 0; i < listing.events.size(); ++i) {
      out << (i ? ",\n  " : "\n  ") << listing.events[i];
    }
    out << (listing.events.empty() ? "" : "\n") << "],\"nodes\":";
    PrintJson(out, listing.tree, listing.defaults);
    out << "}\n";
    Drain(out);
  } else {
    Print("property set \"%s\" for target %s\n", listing.name.c_str(), listing.target.c_str());
    PrintText(listing.tree, listing.defaults);
  }
}

}  // namespace VarelleHost
