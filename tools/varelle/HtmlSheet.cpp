#include "HtmlSheet.h"

#include "os/Os.h"

#include <algorithm>

namespace VarelleHost {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
          out += "&#xFFFD;";
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

namespace {

// A string of the library's or the command line's, for the page: UTF-8, escaped.
std::string Text(const std::string& local) { return HtmlEscape(Os::LocalTextToUtf8(local)); }

// The page grows by appending to one string; every piece of outside text passes Text.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& operator<<(const char* raw) {
    out_ += raw;
    return *this;
  }
  Writer& Raw(const std::string& raw) {
    out_ += raw;
    return *this;
  }
  // A text of the set's, escaped.
  Writer& Esc(const std::string& local) {
    out_ += Text(local);
    return *this;
  }

 private:
  std::string& out_;
};

void WriteHeading(Writer& w, const SheetHeading& h, std::size_t properties, std::size_t hidden,
                  std::size_t disabled, std::size_t explicitlySet) {
  w << "<header class=\"sheet-header\">\n<h1>Property set &ldquo;";
  w.Esc(h.setName) << "&rdquo; for target ";
  w.Esc(h.target) << "</h1>\n<dl class=\"sheet-facts\">\n<dt>Built with</dt><dd class=\"sheet-request\">";
  w.Esc(h.request) << "</dd>\n<dt>Options</dt><dd class=\"sheet-options\">";
  if (h.options.empty()) w << "none";
  for (std::size_t i = 0; i < h.options.size(); ++i) {
    if (i != 0) w << ", ";
    w << "<code>";
    w.Esc(h.options[i].first) << "=";
    w.Esc(h.options[i].second) << "</code>";
  }
  w << "</dd>\n<dt>Database</dt><dd class=\"path sheet-database\">";
  w.Esc(h.database) << "</dd>\n<dt>Properties</dt><dd class=\"sheet-counts\">";
  w.Raw(std::to_string(properties)) << " (";
  w.Raw(std::to_string(hidden)) << " hidden, ";
  w.Raw(std::to_string(disabled)) << " disabled, ";
  w.Raw(std::to_string(explicitlySet)) << " explicitly set)</dd>\n<dt>Written by</dt><dd>";
  w.Esc(h.program) << " (a read-only sheet: change values with varelle set or varelle serve)</dd>\n"
                      "</dl>\n</header>\n";
}

// The control a property's kind calls for, disabled: the sheet is read-only.
void WriteControl(Writer& w, const PropertyView& v) {
  const std::string& kind = v.type;
  if (kind == "Boolean") {
    w << "<input class=\"control\" type=\"checkbox\"";
    if (v.value != "false") w << " checked";
    w << " disabled>";
  } else if (kind == "Numeric") {
    w << "<input class=\"control\" type=\"number\"";
    if (v.hasBounds) {
      w << " min=\"";
      w.Raw(std::to_string(v.lower)) << "\" max=\"";
      w.Raw(std::to_string(v.upper)) << "\"";
    }
    w << " value=\"";
    w.Esc(v.value) << "\" disabled>";
  } else if (kind == "ChoiceList" || kind == "StringList") {
    w << "<select class=\"control\" disabled>";
    const bool among = std::find(v.choices.begin(), v.choices.end(), v.value) != v.choices.end();
    for (const std::string& choice : v.choices) {
      w << "<option value=\"";
      w.Esc(choice) << "\"";
      if (choice == v.value) w << " selected";
      w << ">";
      w.Esc(choice) << "</option>";
    }
    if (!among) {
      // A value the list does not offer is shown as it is, marked.
      w << "<option class=\"not-a-choice\" value=\"";
      w.Esc(v.value) << "\" selected>";
      w.Esc(v.value) << " (not a choice)</option>";
    }
    w << "</select>";
  } else if (kind == "Text") {
    w << "<p class=\"control note\">";
    w.Esc(v.hasValue ? v.value : v.name) << "</p>";
  } else if (kind == "Button") {
    w << "<button class=\"control\" type=\"button\" disabled>";
    w.Esc(v.action.empty() ? v.name : v.action) << "</button>";
  } else {
    w << "<input class=\"control\" type=\"text\" value=\"";
    w.Esc(v.value) << "\" disabled>";
  }
}

void WriteProperty(Writer& w, const PropertyView& v, const ValueMap& defaults) {
  const bool hidden = !v.visible;
  w << "<div class=\"prop";
  if (v.disabled) w << " disabled";
  if (hidden) w << " hidden";
  if (v.readOnly) w << " readonly";
  if (v.explicitlySet) w << " explicit";
  w << "\" data-id=\"";
  w.Esc(v.id) << "\" data-kind=\"";
  // The row as the live page builds it: the name left, the control right, notes below.
  w.Esc(v.type) << "\">\n<div class=\"prop-row\"><span class=\"prop-name\" title=\"";
  w.Esc(v.id) << "\">";
  w.Esc(v.name) << "</span><div class=\"prop-value\">";
  WriteControl(w, v);
  w << "</div></div>\n";
  const bool flagged = v.disabled || hidden || v.readOnly || v.explicitlySet;
  if (flagged) {
    w << "<div class=\"prop-extra\">";
    if (v.explicitlySet && v.hasValue) {
      const auto d = defaults.find(v.id);
      w << "<span class=\"default\">default: ";
      if (v.noDefault || d == defaults.end()) {
        w << "none";
      } else {
        w.Esc(d->second);
      }
      w << "</span>";
    }
    w << "<span class=\"badges\">";
    if (v.disabled) w << "<span class=\"badge\">disabled</span>";
    if (hidden) w << "<span class=\"badge\">hidden</span>";
    if (v.readOnly) w << "<span class=\"badge\">read-only</span>";
    if (v.explicitlySet) w << "<span class=\"badge\">explicitly set</span>";
    w << "</span></div>\n";
  }
  w << "</div>\n";
}

}  // namespace

std::string HtmlSheet(const SheetHeading& heading, const Tree& tree, const ValueMap& defaults,
                      const std::string& style) {
  std::size_t properties = 0, hidden = 0, disabled = 0, explicitlySet = 0;
  for (const TreeEntry& e : tree) {
    if (e.container) continue;
    ++properties;
    hidden += e.view.visible ? 0 : 1;
    disabled += e.view.disabled ? 1 : 0;
    explicitlySet += e.view.explicitlySet ? 1 : 0;
  }
  const bool openAll = properties <= kSheetOpenAllUpTo;

  std::string page;
  page.reserve(style.size() + 4096 + tree.size() * 320);
  Writer w(page);
  w << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       // Nothing but the inlined style may load or run, whatever a database's texts hold.
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  w.Esc(heading.setName) << " (";
  w.Esc(heading.target) << ") &ndash; property sheet</title>\n<style>\n";
  w.Raw(style) << "</style>\n</head>\n<body>\n";
  WriteHeading(w, heading, properties, hidden, disabled, explicitlySet);
  // The static sheet shows hidden properties, marked as such.
  w << "<main id=\"sheet\" class=\"static show-hidden\">\n";

  // The tree comes in pre-order with depths: a stack of the depths of the open containers
  // closes each one when an entry at its depth or above it comes, without recursion.
  std::vector<std::size_t> open;
  for (const TreeEntry& e : tree) {
    while (!open.empty() && open.back() >= e.depth) {
      w << "</div>\n</details>\n";
      open.pop_back();
    }
    const PropertyView& v = e.view;
    if (e.shownAbove) {
      w << "<p class=\"node-ref\" data-ref=\"";
      w.Esc(v.id) << "\">";
      w.Esc(v.name) << " (already shown above)</p>\n";
      continue;
    }
    if (!e.container) {
      WriteProperty(w, v, defaults);
      continue;
    }
    w << "<details class=\"node";
    if (v.type == "Group") w << " group";
    if (v.disabled) w << " disabled";
    if (!v.visible) w << " hidden";
    w << "\" data-id=\"";
    w.Esc(v.id) << "\"";
    if (openAll || e.depth == 0) w << " open";
    w << ">\n<summary class=\"node-title\" title=\"";
    w.Esc(v.id) << "\">";
    w.Esc(v.name) << "</summary>\n<div class=\"children\">\n";
    open.push_back(e.depth);
  }
  while (!open.empty()) {
    w << "</div>\n</details>\n";
    open.pop_back();
  }
  w << "</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace VarelleHost
