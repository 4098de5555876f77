#include "TreePrinter.h"

#include "Console.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace VarelleHost {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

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

// Writes the tree as nested arrays without recursion: the pre-order entries open a children
// array after each container that is descended into, and arrays close as the depth falls.
// The text goes out in pieces of about 64 KiB, so a large tree is never held twice.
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
    const PropertyView& v = e.view;
    out << (open.back().empty ? "" : ",") << "\n" << Indent(e.depth) << "  {\"id\": " << JsonString(v.id)
        << ", \"name\": " << JsonString(v.name) << ", \"type\": " << JsonString(v.type);
    open.back().empty = false;
    if (e.shownAbove) {
      out << ", \"shownAbove\": true}";
      continue;
    }
    if (v.hasValue) {
      // Booleans print as true/false and numbers as numbers; both are valid JSON as they are.
      auto valueJson = [&v](const std::string& text) { return v.quoted ? JsonString(text) : text; };
      out << ", \"value\": " << valueJson(v.value);
      auto d = defaults.find(v.id);
      if (!v.noDefault && d != defaults.end()) out << ", \"default\": " << valueJson(d->second);
    }
    if (v.hasBounds) out << ", \"lower\": " << v.lower << ", \"upper\": " << v.upper;
    if (!v.choices.empty()) {
      out << ", \"choices\": [";
      for (std::size_t c = 0; c < v.choices.size(); ++c) out << (c ? ", " : "") << JsonString(v.choices[c]);
      out << "]";
    }
    if (v.type == "Button") out << ", \"action\": " << JsonString(v.action);
    out << ", \"disabled\": " << (v.disabled ? "true" : "false")
        << ", \"readOnly\": " << (v.readOnly ? "true" : "false")
        << ", \"hidden\": " << (v.visible ? "false" : "true")
        << ", \"noDefault\": " << (v.noDefault ? "true" : "false")
        << ", \"explicitlySet\": " << (v.explicitlySet ? "true" : "false");
    if (e.container) {
      out << ", \"children\": [";
      open.push_back({e.depth + 1, true});
    } else {
      out << "}";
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
    out << "{\"name\": " << JsonString(listing.name) << ", \"target\": " << JsonString(listing.target);
    if (!listing.events.empty()) {
      out << ", \"events\": [";
      for (std::size_t i = 0; i < listing.events.size(); ++i) out << (i ? ",\n  " : "\n  ") << listing.events[i];
      out << "\n]";
    }
    out << ", \"nodes\": ";
    PrintJson(out, listing.tree, listing.defaults);
    out << "}\n";
    Drain(out);
  } else {
    Print("property set \"%s\" for target %s\n", listing.name.c_str(), listing.target.c_str());
    PrintText(listing.tree, listing.defaults);
  }
}

}  // namespace VarelleHost
