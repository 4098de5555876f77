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

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace VarelleHost {
namespace {

const char* const kUsage =
    "usage: varelle <command> [options]\n"
    "\n"
    "commands:\n"
    "  info                  print the contract identifier, the loaded library, the manager's\n"
    "                        database file name and the live-object count after release\n"
    "  show                  build a property set and print its tree\n"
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
  std::vector<PropertyView> children;
};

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

void ReadTree(hyIProperties* list, bool all, std::vector<PropertyView>& out) {
  PRInt32 count = 0;
  list->GetCount(&count);
  for (PRInt32 i = 0; i < count; ++i) {
    Ref<hyIProperty> item;
    if (NS_FAILED(list->GetItem(i, item.Out())) || !item) continue;
    PropertyView view = Read(item.get());
    if (Ref<hyIProperties> children = ChildrenOf(item.get(), all)) {
      ReadTree(children.get(), all, view.children);
    }
    out.push_back(std::move(view));
  }
}

std::vector<PropertyView> ReadSet(hyIVarelle* set, bool all) {
  std::vector<PropertyView> nodes;
  Ref<hyIProperties> roots;
  if (NS_SUCCEEDED(set->GetNodes(roots.Out())) && roots) ReadTree(roots.get(), all, nodes);
  return nodes;
}

void CollectValues(const std::vector<PropertyView>& views, std::map<std::string, std::string>& out) {
  for (const PropertyView& v : views) {
    if (v.hasValue) out.emplace(v.id, v.value);
    CollectValues(v.children, out);
  }
}

// ---- Printing ----

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string JoinChoices(const std::vector<std::string>& choices) {
  std::string out;
  for (const std::string& c : choices) out += (out.empty() ? "" : ", ") + c;
  return out;
}

void PrintText(const std::vector<PropertyView>& views, const std::map<std::string, std::string>& defaults,
               int depth) {
  for (const PropertyView& v : views) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += v.name + " [" + v.id + "] " + v.type;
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
    std::printf("%s\n", line.c_str());
    PrintText(v.children, defaults, depth + 1);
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

void PrintJson(std::ostringstream& out, const std::vector<PropertyView>& views,
               const std::map<std::string, std::string>& defaults, int depth) {
  const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
  out << "[";
  for (std::size_t i = 0; i < views.size(); ++i) {
    const PropertyView& v = views[i];
    out << (i ? "," : "") << "\n" << pad << "  {\"id\": " << JsonString(v.id)
        << ", \"name\": " << JsonString(v.name) << ", \"type\": " << JsonString(v.type);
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
    if (v.type == "Node" || v.type == "Group") {
      out << ", \"children\": ";
      PrintJson(out, v.children, defaults, depth + 1);
    }
    out << "}";
  }
  if (!views.empty()) out << "\n" << pad;
  out << "]";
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
      std::printf("event: %s %s%s\n", kind.c_str(), id.c_str(), extra.empty() ? "" : (" -> " + extra).c_str());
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

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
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
    std::printf("set %s=%s refused: %s\n", id.c_str(), text.c_str(), Hex(rv).c_str());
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

    std::vector<PropertyView> tree = ReadSet(set.get(), r.all);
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
      PrintJson(out, tree, defaults, 0);
      out << "}\n";
      std::fputs(out.str().c_str(), stdout);
    } else {
      std::printf("property set \"%s\" for target %s\n", setName.str().c_str(), target.str().c_str());
      PrintText(tree, defaults, 1);
    }

    auto save = [&](const std::string& file, const std::string& id, bool subtree) {
      if (file.empty()) return;
      Text text;
      nsresult sr = subtree ? set->SavePropertyValues(id.c_str(), text.Out()) : set->SaveValues(text.Out());
      if (NS_FAILED(sr)) {
        status = Failure("saving values failed (" + Hex(sr) + ")");
      } else if (!WriteWholeFile(file, text.str())) {
        status = Failure("cannot write " + file);
      } else if (!r.json) {
        std::printf("saved %s to %s\n", subtree ? ("the values under " + id).c_str() : "the values", file.c_str());
      }
    };
    save(r.save, "", false);
    save(r.saveSubtreeFile, r.saveSubtreeId, true);
  }
  if (!r.json) std::printf("live objects after release: %ld\n", LeakDetection::LiveObjectCount());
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
  std::printf("contract identifier: %s\n", VARELLE_CONTRACTID);
  std::printf("library:             %s\n", library.path.c_str());
  std::printf("database file name:  %s\n", fileName.str().c_str());
  manager.Reset();
  std::printf("live objects:        %ld\n", LeakDetection::LiveObjectCount());
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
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

}  // namespace VarelleHost
