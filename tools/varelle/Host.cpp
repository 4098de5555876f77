#include "Host.h"

#include "Com.h"
#include "Kernova/LeakDetection.h"
#include "VarelleContract.h"
#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIStringListProperty.h"
#include "hyIVarelleEvents.h"
#include "hyIVarelleManager.h"
#include "os/Os.h"
#include "qm_logger/Logger.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace VarelleHost {
namespace {

const char* const kUsage =
    "usage: varelle <command> [options]\n"
    "\n"
    "commands:\n"
    "  info                  print the contract identifier, the loaded library, the manager's\n"
    "                        database file name and the live-object count after release\n"
    "  show                  build a property set and print its tree; a node or group\n"
    "                        listed again (twice, or inside itself) is printed once more\n"
    "                        as a reference line, marked \"already shown above\"\n"
    "  set ID=VALUE...       build a property set, apply the values in order through the\n"
    "                        properties' SetValue, print each event, then the changed tree\n"
    "\n"
    "options of show and set:\n"
    "  --isa NAME            instruction-set name of the target (e.g. Cortex_M4, ARM9)\n"
    "  --generic             the generic property set (CreateGenericPropertySet)\n"
    "  --name NAME           cache name for the cached operations (default: core0)\n"
    "  --uncached            build with CreatePropertySet instead of the cache\n"
    "  --option NAME=VALUE   an option passed with the request (repeatable)\n"
    "  --db FILE             database file in the database directory\n"
    "                        (GetPropertySetFromDatabase)\n"
    "  --all                 list hidden properties too (GetChildren)\n"
    "  --json                print the set as JSON\n"
    "  --trace               write the library's trace lines to standard error\n"
    "  --load FILE           restore saved values from FILE (LoadValues)\n"
    "  --load-defaults FILE  restore saved values as defaults (LoadDefaultValues)\n"
    "  --restore-defaults    give every property its default (after the values given)\n"
    "  --save FILE           write the SaveValues text to FILE at the end\n"
    "  --save-subtree ID FILE  write the SavePropertyValues text of ID to FILE at the end\n"
    "\n"
    "Steps run in this order: build, --load-defaults, --load, the ID=VALUE values,\n"
    "--restore-defaults, print, --save and --save-subtree.\n"
    "  --help                print this text\n";

// Standard output: the first errno of a write that failed, kept for the exit. A failure shows
// in whichever call happens to flush the buffer, and errno does not last until the end.
int stdoutError = 0;

void NoteStdoutFailure() {
  if (stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
}

__attribute__((format(printf, 1, 2))) void Print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  errno = 0;
  const int written = std::vprintf(format, args);
  va_end(args);
  if (written < 0) NoteStdoutFailure();
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "varelle: %s\n(see varelle --help)\n", message.c_str());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "varelle: %s\n", message.c_str());
  return 1;
}

std::string Hex(nsresult rv) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", rv);
  return buffer;
}

std::string Directory(const std::string& path) {
  std::string::size_type slash = path.rfind(Os::PathSeparator());
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- Command line ----

struct Request {
  std::string command;
  std::string isa;
  bool generic = false;
  std::string name = "core0";
  bool uncached = false;
  std::vector<std::pair<std::string, std::string>> options;
  std::string db;
  bool all = false;
  bool json = false;
  bool trace = false;
  std::string load;
  std::string loadDefaults;
  bool restoreDefaults = false;
  std::string save;
  std::string saveSubtreeId;
  std::string saveSubtreeFile;
  std::vector<std::pair<std::string, std::string>> assignments;
};

bool SplitPair(const std::string& text, std::pair<std::string, std::string>& out) {
  std::string::size_type eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

// Parses the arguments after the command; returns an error text, empty when fine.
std::string ParseRequest(const std::vector<std::string>& args, Request& r) {
  r.command = args[0];
  bool nameGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::pair<std::string, std::string> pair;
    if (a == "--isa") {
      if (!value(r.isa)) return "--isa needs a name";
    } else if (a == "--generic") {
      r.generic = true;
    } else if (a == "--name") {
      if (!value(r.name)) return "--name needs a name";
      nameGiven = true;
    } else if (a == "--uncached") {
      r.uncached = true;
    } else if (a == "--option") {
      std::string text;
      if (!value(text) || !SplitPair(text, pair)) return "--option needs NAME=VALUE";
      r.options.push_back(pair);
    } else if (a == "--db") {
      if (!value(r.db)) return "--db needs a file name";
    } else if (a == "--all") {
      r.all = true;
    } else if (a == "--json") {
      r.json = true;
    } else if (a == "--trace") {
      r.trace = true;
    } else if (a == "--load") {
      if (!value(r.load)) return "--load needs a file";
    } else if (a == "--load-defaults") {
      if (!value(r.loadDefaults)) return "--load-defaults needs a file";
    } else if (a == "--restore-defaults") {
      r.restoreDefaults = true;
    } else if (a == "--save") {
      if (!value(r.save)) return "--save needs a file";
    } else if (a == "--save-subtree") {
      if (!value(r.saveSubtreeId) || !value(r.saveSubtreeFile)) return "--save-subtree needs ID FILE";
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option '" + a + "'";
    } else if (r.command == "set" && SplitPair(a, pair)) {
      r.assignments.push_back(pair);
    } else {
      return "unexpected argument '" + a + "'";
    }
  }
  if (r.generic == !r.isa.empty()) return "give exactly one of --isa NAME and --generic";
  const bool uncachedCall = r.generic || r.uncached;
  if (uncachedCall && (!r.options.empty() || !r.db.empty() || nameGiven)) {
    return "--option, --db and --name need a cached set (not --generic or --uncached)";
  }
  if (r.command == "set" && r.assignments.empty()) return "set needs at least one ID=VALUE";
  return {};
}

// ---- The library ----

struct Library {
  std::string path;
  void* handle = nullptr;
  VarelleCreateInstanceFn create = nullptr;

  bool Load(std::string& error) {
    path = Directory(Os::ExecutablePath()) + Os::ModuleFileName("Varelle");
    handle = Os::LoadLibrary(path);
    if (handle == nullptr) {
      error = "cannot load " + path + ": " + Os::LastLoadError();
      return false;
    }
    create = reinterpret_cast<VarelleCreateInstanceFn>(Os::FindSymbol(handle, VARELLE_EXPORT_NAME));
    if (create == nullptr) {
      error = std::string("no export ") + VARELLE_EXPORT_NAME + " in " + path;
      return false;
    }
    return true;
  }
  ~Library() {
    if (handle != nullptr) Os::FreeLibrary(handle);
  }
};

bool GetManager(Library& library, Ref<hyIVarelleManager>& manager, std::string& error) {
  if (!library.Load(error)) return false;
  nsresult rv = library.create(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(),
                               manager.OutVoid());
  if (NS_FAILED(rv) || !manager) {
    error = "the library refused the manager (" + Hex(rv) + ")";
    return false;
  }
  return true;
}

// ---- Reading properties ----

const char* TypeName(PRInt32 type) {
  static const char* const names[] = {"Boolean", "Numeric", "StringList", "ChoiceList", "String",
                                      "Node",    "Group",   "Text",       "Button"};
  return type >= 0 && type <= 8 ? names[type] : "Unknown";
}

struct PropertyView {
  std::string id, name, type;
  bool disabled = false, readOnly = false, visible = false, noDefault = false, explicitlySet = false;
  bool hasValue = false;
  std::string value;          // as text
  bool quoted = false;        // string kinds
  bool hasBounds = false;
  PRInt32 lower = 0, upper = 0;
  std::vector<std::string> choices;
  std::string action;
};

// One entry of the tree in pre-order: what the listing gave, at its depth below the set
// (the set's nodes are at depth 0). A container already printed, or being printed above
// (a cycle), is entered once more as a reference and not descended into again.
struct TreeEntry {
  PropertyView view;
  std::size_t depth = 0;
  bool container = false;   // a node or group: it has a children list, perhaps empty
  bool shownAbove = false;  // a container listed again
};
using Tree = std::vector<TreeEntry>;

std::string IntText(PRInt32 v) { return std::to_string(v); }

// Fills what every kind answers, then the kind's own values.
PropertyView Read(hyIProperty* p) {
  PropertyView v;
  Text id, name;
  p->GetId(id.Out());
  p->GetName(name.Out());
  v.id = id.str();
  v.name = name.str();
  PRInt32 type = -1;
  p->GetType(&type);
  v.type = TypeName(type);
  PRBool flag = 0;
  p->GetDisabled(&flag);
  v.disabled = flag != 0;
  p->GetReadOnly(&flag);
  v.readOnly = flag != 0;
  p->GetVisible(&flag);
  v.visible = flag != 0;
  p->GetNoDefault(&flag);
  v.noDefault = flag != 0;
  p->GetExplicitlySet(&flag);
  v.explicitlySet = flag != 0;

  Ref<hyIProperty> self;
  p->QueryInterface(hyIProperty::GetIID(), self.OutVoid());
  if (auto b = self.Query<hyIBooleanProperty>()) {
    PRInt32 value = 0;
    b->GetValue(&value);
    v.hasValue = true;
    v.value = value == 0 ? "false" : value == 1 ? "true" : IntText(value);
  } else if (auto n = self.Query<hyINumericProperty>()) {
    PRInt32 value = 0;
    n->GetValue(&value);
    v.hasValue = true;
    v.value = IntText(value);
    PRBool bounded = 0;
    n->GetHasBounds(&bounded);
    v.hasBounds = bounded != 0;
    if (v.hasBounds) {
      n->GetLower(&v.lower);
      n->GetUpper(&v.upper);
    }
  } else if (auto s = self.Query<hyIStringProperty>()) {
    Text value;
    s->GetValue(value.Out());
    v.hasValue = true;
    v.quoted = true;
    v.value = value.str();
    auto readList = [&v](auto list) {
      PRInt32 count = 0;
      list->GetValueCount(&count);
      for (PRInt32 i = 0; i < count; ++i) {
        Text entry;
        list->GetValueAt(i, entry.Out());
        v.choices.push_back(entry.str());
      }
    };
    if (auto l = self.Query<hyIStringListProperty>()) readList(l);
    if (auto c = self.Query<hyIChoiceListProperty>()) readList(c);
  } else if (auto button = self.Query<hyIButton>()) {
    Text action;
    button->GetAction(action.Out());
    v.action = action.str();
  }
  return v;
}

Ref<hyIProperties> ChildrenOf(hyIProperty* p, bool all) {
  Ref<hyIProperties> children;
  Ref<hyIProperty> self;
  p->QueryInterface(hyIProperty::GetIID(), self.OutVoid());
  if (auto node = self.Query<hyINode>()) {
    all ? node->GetChildren(children.Out()) : node->GetVisibleChildren(children.Out());
  } else if (auto group = self.Query<hyIGroup>()) {
    all ? group->GetChildren(children.Out()) : group->GetVisibleChildren(children.Out());
  }
  return children;
}

// Walks the listings with an explicit stack, so neither a deep tree nor a library that lists
// a cycle can exhaust the host's stack. Every container is descended into once, found by its
// id; any further listing of it becomes a reference entry.
Tree ReadSet(hyIVarelle* set, bool all) {
  Tree tree;
  Ref<hyIProperties> roots;
  if (NS_FAILED(set->GetNodes(roots.Out())) || !roots) return tree;

  struct Level {
    Ref<hyIProperties> list;
    PRInt32 count = 0;
    PRInt32 next = 0;
  };
  std::vector<Level> stack;
  auto enter = [&stack](Ref<hyIProperties> list) {
    Level level;
    if (NS_FAILED(list->GetCount(&level.count)) || level.count < 0) level.count = 0;
    level.list = std::move(list);
    stack.push_back(std::move(level));
  };
  std::unordered_set<std::string> entered;  // ids of the containers descended into
  enter(roots);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.count) {
      stack.pop_back();
      continue;
    }
    Ref<hyIProperty> item;
    if (NS_FAILED(level.list->GetItem(level.next++, item.Out())) || !item) continue;
    TreeEntry entry;
    entry.view = Read(item.get());
    entry.depth = stack.size() - 1;
    Ref<hyIProperties> children = ChildrenOf(item.get(), all);
    entry.container = children || entry.view.type == "Node" || entry.view.type == "Group";
    if (entry.container && !entered.insert(entry.view.id).second) entry.shownAbove = true;
    const bool descend = children && !entry.shownAbove;
    tree.push_back(std::move(entry));
    if (descend) enter(std::move(children));  // level is not used after this
  }
  return tree;
}

void CollectValues(const Tree& tree, std::map<std::string, std::string>& out) {
  for (const TreeEntry& e : tree) {
    if (e.view.hasValue) out.emplace(e.view.id, e.view.value);
  }
}

// ---- Printing ----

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

void PrintText(const Tree& tree, const std::map<std::string, std::string>& defaults) {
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
    if (v.hasBounds) line += "  range " + IntText(v.lower) + ".." + IntText(v.upper);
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

// Writes what out holds to standard output and empties it.
void Drain(std::ostringstream& out) {
  Print("%s", out.str().c_str());
  out.str(std::string());
}

// Writes the tree as nested arrays without recursion: the pre-order entries open a children
// array after each container that is descended into, and arrays close as the depth falls.
// The text goes out in pieces of about 64 KiB, so a large tree is never held twice.
void PrintJson(std::ostringstream& out, const Tree& tree,
               const std::map<std::string, std::string>& defaults) {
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

// ---- Events ----

struct EventLog {
  bool json = false;
  std::vector<std::string> lines;  // JSON objects, when printing JSON
  hyIVarelle* set = nullptr;

  void Add(const std::string& kind, const std::string& id, const std::string& extra) {
    if (json) {
      lines.push_back("{\"event\": " + JsonString(kind) + ", \"id\": " + JsonString(id) +
                      (extra.empty() ? "" : ", \"state\": " + JsonString(extra)) + "}");
    } else {
      Print("event: %s %s%s\n", kind.c_str(), id.c_str(), extra.empty() ? "" : (" -> " + extra).c_str());
    }
  }
};

class PropertyChangedListener : public HostObject<hyIObjectEventListener> {
public:
  explicit PropertyChangedListener(EventLog& log) : log_(log) {}
  nsresult OnEvent(nsISupports* subject) override {
    Ref<hyIProperty> property;
    std::string id;
    if (subject != nullptr && NS_SUCCEEDED(subject->QueryInterface(hyIProperty::GetIID(), property.OutVoid()))) {
      Text text;
      property->GetId(text.Out());
      id = text.str();
    }
    log_.Add("property changed", id, "");
    return NS_OK;
  }

private:
  EventLog& log_;
};

class StringListener : public HostObject<hyIStringEventListener> {
public:
  StringListener(EventLog& log, bool disableStatus) : log_(log), disableStatus_(disableStatus) {}
  nsresult OnEvent(const char* text) override {
    const std::string id = text != nullptr ? text : "";
    if (!disableStatus_) {
      log_.Add("value changed", id, "");
      return NS_OK;
    }
    // Read the new state back through the set, as a host would.
    std::string state;
    Ref<hyIProperty> property;
    if (log_.set != nullptr && NS_SUCCEEDED(log_.set->GetProperty(id.c_str(), property.Out())) && property) {
      PRBool disabled = 0;
      property->GetDisabled(&disabled);
      state = disabled ? "disabled" : "enabled";
    }
    log_.Add("disable status changed", id, state);
    return NS_OK;
  }

private:
  EventLog& log_;
  bool disableStatus_;
};

// Subscribes to the three events for the life of the object.
class Subscriptions {
public:
  Subscriptions(hyIVarelle* set, EventLog& log) {
    log.set = set;
    set->GetPropertyChangedEvent(objectEvent_.Out());
    Ref<hyIVarelleEvents> events;
    set->QueryInterface(hyIVarelleEvents::GetIID(), events.OutVoid());
    if (events) {
      events->GetPropertyValueChangedEvent(valueEvent_.Out());
      events->GetDisableStatusChangedEvent(disableEvent_.Out());
    }
    objectListener_ = new PropertyChangedListener(log);
    valueListener_ = new StringListener(log, false);
    disableListener_ = new StringListener(log, true);
    if (objectEvent_) objectEvent_->Subscribe(objectListener_);
    if (valueEvent_) valueEvent_->Subscribe(valueListener_);
    if (disableEvent_) disableEvent_->Subscribe(disableListener_);
  }
  ~Subscriptions() {
    if (objectEvent_) objectEvent_->Unsubscribe(objectListener_);
    if (valueEvent_) valueEvent_->Unsubscribe(valueListener_);
    if (disableEvent_) disableEvent_->Unsubscribe(disableListener_);
    objectListener_->Release();
    valueListener_->Release();
    disableListener_->Release();
  }

private:
  Ref<hyIObjectEvent> objectEvent_;
  Ref<hyIStringEvent> valueEvent_;
  Ref<hyIStringEvent> disableEvent_;
  PropertyChangedListener* objectListener_;
  StringListener* valueListener_;
  StringListener* disableListener_;
};

// ---- Steps ----

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Writes text to path and reports the first error as its errno text in error. The stream is
// flushed and closed before anything is judged: a write into a buffer says nothing about the
// disk, and a full disk shows only when the buffer goes out.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  int failure = 0;  // the first errno seen
  auto note = [&failure] {
    if (failure == 0) failure = errno != 0 ? errno : EIO;
  };
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) note();
  if (std::fflush(file) != 0) note();
  if (std::fclose(file) != 0) note();
  if (failure == 0) return true;
  error = std::strerror(failure);
  return false;
}

bool ParseInteger(const std::string& text, PRInt32& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<PRInt32>(v);
  return true;
}

// Applies one ID=VALUE through the property's own SetValue; returns false on a user error.
bool Assign(hyIVarelle* set, const std::string& id, const std::string& text) {
  Ref<hyIProperty> property;
  set->GetProperty(id.c_str(), property.Out());
  if (!property) {
    std::fprintf(stderr, "varelle: no property with the id '%s'\n", id.c_str());
    return false;
  }
  nsresult rv = NS_OK;
  if (auto b = property.Query<hyIBooleanProperty>()) {
    PRInt32 value = 0;
    if (text == "true" || text == "on") value = 1;
    else if (text == "false" || text == "off") value = 0;
    else if (!ParseInteger(text, value)) {
      std::fprintf(stderr, "varelle: '%s' is not a Boolean value for %s (true, false or a number)\n",
                   text.c_str(), id.c_str());
      return false;
    }
    rv = b->SetValue(value);
  } else if (auto n = property.Query<hyINumericProperty>()) {
    PRInt32 value = 0;
    if (!ParseInteger(text, value)) {
      std::fprintf(stderr, "varelle: '%s' is not a 32-bit number for %s\n", text.c_str(), id.c_str());
      return false;
    }
    rv = n->SetValue(value);
  } else if (auto s = property.Query<hyIStringProperty>()) {
    rv = s->SetValue(text.c_str());
  } else {
    std::fprintf(stderr, "varelle: the property '%s' holds no value\n", id.c_str());
    return false;
  }
  if (NS_FAILED(rv)) {
    Print("set %s=%s refused: %s\n", id.c_str(), text.c_str(), Hex(rv).c_str());
  }
  return true;
}

nsresult Build(hyIVarelleManager* manager, const Request& r, Ref<hyIVarelle>& set) {
  if (r.generic) return manager->CreateGenericPropertySet(set.Out());
  if (r.uncached) return manager->CreatePropertySet(r.isa.c_str(), set.Out());
  if (!r.db.empty()) {
    hyOptionsMap options;
    for (const auto& o : r.options) options[o.first] = o.second;  // the last one given wins
    return manager->GetPropertySetFromDatabase(r.name.c_str(), r.isa.c_str(), r.db.c_str(), options,
                                               set.Out());
  }
  std::vector<const char*> names, values;
  for (const auto& o : r.options) {
    names.push_back(o.first.c_str());
    values.push_back(o.second.c_str());
  }
  return manager->GetPropertySetWithOptions(r.name.c_str(), r.isa.c_str(), 0,
                                            static_cast<PRUint32>(names.size()), names.data(),
                                            values.data(), set.Out());
}

int RunSet(const Request& r) {
  if (r.trace) {
    Logging::LoggerFactory::SetCaptureSink([](const Logging::TraceLine& line) {
      std::fprintf(stderr, "trace [channel %d, phase %d] %s\n", line.channel, line.phase, line.text.c_str());
    });
  }
  int status = 0;
  {
    Library library;
    Ref<hyIVarelleManager> manager;
    std::string error;
    if (!GetManager(library, manager, error)) return Failure(error);
    Ref<hyIVarelle> set;
    nsresult rv = Build(manager.get(), r, set);
    if (NS_FAILED(rv)) return Failure("the library could not build the property set (" + Hex(rv) + ")");
    if (!set) return Failure("no property set: the database file is missing from the database directory");

    const std::map<std::string, std::string> defaults = [&] {
      std::map<std::string, std::string> values;
      CollectValues(ReadSet(set.get(), true), values);
      return values;
    }();

    EventLog log;
    log.json = r.json;
    {
      Subscriptions subscriptions(set.get(), log);
      auto load = [&](const std::string& file, bool asDefaults) -> bool {
        if (file.empty()) return true;
        std::string text;
        if (!ReadWholeFile(file, text)) {
          Failure("cannot read " + file);
          return false;
        }
        nsresult lr = asDefaults ? set->LoadDefaultValues(text.c_str()) : set->LoadValues(text.c_str());
        if (NS_FAILED(lr)) {
          Failure("the saved values in " + file + " were refused (" + Hex(lr) + ")");
          return false;
        }
        return true;
      };
      if (!load(r.loadDefaults, true) || !load(r.load, false)) return 1;
      for (const auto& a : r.assignments) {
        if (!Assign(set.get(), a.first, a.second)) status = 1;
      }
      if (r.restoreDefaults) {
        nsresult dr = set->RestoreDefaults();
        if (NS_FAILED(dr)) status = Failure("RestoreDefaults failed (" + Hex(dr) + ")");
      }
    }

    const Tree tree = ReadSet(set.get(), r.all);
    Text setName, target;
    set->GetName(setName.Out());
    set->GetTarget(target.Out());
    if (r.json) {
      std::ostringstream out;
      out << "{\"name\": " << JsonString(setName.str()) << ", \"target\": " << JsonString(target.str());
      if (!log.lines.empty()) {
        out << ", \"events\": [";
        for (std::size_t i = 0; i < log.lines.size(); ++i) out << (i ? ",\n  " : "\n  ") << log.lines[i];
        out << "\n]";
      }
      out << ", \"nodes\": ";
      PrintJson(out, tree, defaults);
      out << "}\n";
      Drain(out);
    } else {
      Print("property set \"%s\" for target %s\n", setName.str().c_str(), target.str().c_str());
      PrintText(tree, defaults);
    }

    auto save = [&](const std::string& file, const std::string& id, bool subtree) {
      if (file.empty()) return;
      Text text;
      nsresult sr = subtree ? set->SavePropertyValues(id.c_str(), text.Out()) : set->SaveValues(text.Out());
      if (NS_FAILED(sr)) {
        status = Failure("saving values failed (" + Hex(sr) + ")");
      } else if (std::string error; !WriteWholeFile(file, text.str(), error)) {
        status = Failure("cannot write " + file + ": " + error);
      } else if (!r.json) {
        Print("saved %s to %s\n", subtree ? ("the values under " + id).c_str() : "the values", file.c_str());
      }
    };
    save(r.save, "", false);
    save(r.saveSubtreeFile, r.saveSubtreeId, true);
  }
  if (!r.json) Print("live objects after release: %ld\n", LeakDetection::LiveObjectCount());
  if (r.trace) Logging::LoggerFactory::SetCaptureSink({});
  return status;
}

int RunInfo() {
  Library library;
  Ref<hyIVarelleManager> manager;
  std::string error;
  if (!GetManager(library, manager, error)) return Failure(error);
  Text fileName;
  manager->GetDatabaseFileName(fileName.Out());
  Print("contract identifier: %s\n", VARELLE_CONTRACTID);
  Print("library:             %s\n", library.path.c_str());
  Print("database file name:  %s\n", fileName.str().c_str());
  manager.Reset();
  Print("live objects:        %ld\n", LeakDetection::LiveObjectCount());
  return 0;
}

// Flushes standard output and turns a failed write (a full disk, say) into exit status 1, so
// a truncated listing is never reported as success.
int FinishOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteStdoutFailure();
  if (stdoutError == 0) return status;
  std::fprintf(stderr, "varelle: cannot write standard output: %s\n", std::strerror(stdoutError));
  return status == 0 ? 1 : status;
}

int Dispatch(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      Print("%s", kUsage);
      return 0;
    }
  }
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "info") {
    if (args.size() > 1) return UsageError("info takes no arguments");
    return RunInfo();
  }
  if (command == "show" || command == "set") {
    Request request;
    std::string error = ParseRequest(args, request);
    if (!error.empty()) return UsageError(error);
    return RunSet(request);
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace

int Main(int argc, char** argv) {
  return FinishOutput(Dispatch(std::vector<std::string>(argv + 1, argv + argc)));
}

}  // namespace VarelleHost
