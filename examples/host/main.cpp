// A complete host of the Varelle library. It loads the library, asks it for the manager and
// for a property set, changes values while listening to the set's events, prints the tree and
// the saved values, and lets everything go in the order the library needs.
//
//   varelle_example_host [--library PATH] [--option NAME=VALUE]... ISA [ID=VALUE]...
//
// PATH defaults to VARELLE_MODULE_PATH, which Varelle::Varelle defines as the installed
// library; built with VARELLE_EXAMPLE_LINKED, the host calls the linked export instead.
// Exit status: 0 on success, 1 when the library or a value change refuses, 2 on a usage error.
#include "VarelleHost.h"

#ifndef VARELLE_EXAMPLE_LINKED
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleClient::Ref;
using NameValue = std::pair<std::string, std::string>;

// The name the set is cached under in the manager.
const char* const kSetName = "example";

struct Arguments {
  std::string library;
  std::vector<NameValue> options;
  std::string isa;
  std::vector<NameValue> assignments;
};

std::string Hex(nsresult rv) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(rv));
  return text;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "varelle_example_host: %s\n", message.c_str());
  return 1;
}

bool SplitAtEquals(const std::string& text, NameValue& out) {
  const std::string::size_type equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  out = {text.substr(0, equals), text.substr(equals + 1)};
  return true;
}

// Empty when the arguments are good, otherwise what is wrong with them.
std::string ParseArguments(int argc, char** argv, Arguments& args) {
#if defined(VARELLE_MODULE_PATH) && !defined(VARELLE_EXAMPLE_LINKED)
  args.library = VARELLE_MODULE_PATH;
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    NameValue pair;
    if (arg == "--library" || arg == "--option") {
      if (i + 1 == argc) return arg + " needs a value";
      const std::string value = argv[++i];
      if (arg == "--library") {
        args.library = value;
      } else if (SplitAtEquals(value, pair)) {
        args.options.push_back(pair);
      } else {
        return "--option takes NAME=VALUE, not '" + value + "'";
      }
    } else if (args.isa.empty()) {
      args.isa = arg;
    } else if (SplitAtEquals(arg, pair)) {
      args.assignments.push_back(pair);
    } else {
      return "a change is ID=VALUE, not '" + arg + "'";
    }
  }
  if (args.isa.empty()) return "no instruction-set name given";
#ifndef VARELLE_EXAMPLE_LINKED
  if (args.library.empty()) return "no library: give --library PATH";
#endif
  return "";
}

// The library, and its export, for as long as the object lives. The manager and everything
// reached from it must be released before it goes.
class Library {
public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Load(const std::string& path, std::string& error) {
#ifdef VARELLE_EXAMPLE_LINKED
    (void)error;
    description_ = "(linked)" + (path.empty() ? "" : ", not " + path);
    create_ = &NSCreateInstanceByContractID;
    return true;
#else
    description_ = path;
#ifdef _WIN32
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) {
      error = "cannot load " + path + ": error " + std::to_string(GetLastError());
      return false;
    }
    create_ = reinterpret_cast<VarelleCreateInstanceFn>(
        reinterpret_cast<void*>(GetProcAddress(handle_, VARELLE_EXPORT_NAME)));
#else
    // RTLD_LOCAL: the library's own symbols stay out of the host's way.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      error = "cannot load " + path + ": " + dlerror();
      return false;
    }
    create_ = reinterpret_cast<VarelleCreateInstanceFn>(dlsym(handle_, VARELLE_EXPORT_NAME));
#endif
    if (create_ == nullptr) {
      error = std::string("no ") + VARELLE_EXPORT_NAME + " in " + path;
      return false;
    }
    return true;
#endif
  }
  ~Library() {
#ifndef VARELLE_EXAMPLE_LINKED
#ifdef _WIN32
    if (handle_ != nullptr) FreeLibrary(handle_);
#else
    if (handle_ != nullptr) dlclose(handle_);
#endif
#endif
  }

  const std::string& Description() const { return description_; }

  // The manager, with the one reference the export gives; empty when the library refuses.
  Ref<hyIVarelleManager> Manager(nsresult& rv) const {
    void* raw = nullptr;
    rv = create_(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw);
    if (NS_FAILED(rv)) return nullptr;
    return Ref<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
  }

private:
  std::string description_;
#ifndef VARELLE_EXAMPLE_LINKED
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
#endif
  VarelleCreateInstanceFn create_ = nullptr;
};

std::string IdOf(nsISupports* subject) {
  HostString id;
  if (auto property = QueryTo<hyIProperty>(subject)) property->GetId(id.Out());
  return id.str();
}

// A listener written on the client's Object base: it reads the new state back through the
// set, which is allowed from inside the event (same thread, the library's locks are
// recursive). It holds the set without a reference: the subscription ends before the set goes.
class DisableStatusListener final : public VarelleClient::Object<hyIStringEventListener> {
public:
  explicit DisableStatusListener(hyIVarelle* set) : set_(set) {}

  NS_IMETHOD OnEvent(const char* id) override {
    if (id == nullptr) return NS_OK;  // the library could not copy the id
    Ref<hyIProperty> property;
    PRBool disabled = PR_FALSE;
    if (NS_SUCCEEDED(set_->GetProperty(id, property.Receive())) && property) {
      property->GetDisabled(&disabled);
    }
    std::printf("event: disable status changed %s -> %s\n", id, disabled ? "disabled" : "enabled");
    return NS_OK;
  }

private:
  hyIVarelle* set_;
};

// Subscribes to the set's three events while alive. Listeners run on the thread that made the
// change, before the change's call returns.
class Subscriptions {
public:
  explicit Subscriptions(hyIVarelle* set)
      : changed_(VarelleClient::ObjectListener::Make([](nsISupports* subject) {
          std::printf("event: property changed %s\n", IdOf(subject).c_str());
        })),
        valueChanged_(VarelleClient::StringListener::Make([](const char* id) {
          std::printf("event: value changed %s\n", id != nullptr ? id : "");
        })),
        disableChanged_(Ref<hyIStringEventListener>::Adopt(new DisableStatusListener(set))) {
    set->GetPropertyChangedEvent(changedEvent_.Receive());
    if (auto events = QueryTo<hyIVarelleEvents>(set)) {
      events->GetPropertyValueChangedEvent(valueEvent_.Receive());
      events->GetDisableStatusChangedEvent(disableEvent_.Receive());
    }
    if (changedEvent_) changedEvent_->Subscribe(changed_.get());
    if (valueEvent_) valueEvent_->Subscribe(valueChanged_.get());
    if (disableEvent_) disableEvent_->Subscribe(disableChanged_.get());
  }
  ~Subscriptions() {
    if (changedEvent_) changedEvent_->Unsubscribe(changed_.get());
    if (valueEvent_) valueEvent_->Unsubscribe(valueChanged_.get());
    if (disableEvent_) disableEvent_->Unsubscribe(disableChanged_.get());
  }
  Subscriptions(const Subscriptions&) = delete;
  Subscriptions& operator=(const Subscriptions&) = delete;

private:
  Ref<VarelleClient::ObjectListener> changed_;
  Ref<VarelleClient::StringListener> valueChanged_;
  Ref<hyIStringEventListener> disableChanged_;
  Ref<hyIObjectEvent> changedEvent_;
  Ref<hyIStringEvent> valueEvent_;
  Ref<hyIStringEvent> disableEvent_;
};

const char* TypeName(PRInt32 type) {
  static const char* const names[] = {"Boolean", "Numeric", "StringList", "ChoiceList", "String",
                                      "Node",    "Group",   "Text",       "Button"};
  return type >= 0 && type < 9 ? names[type] : "unknown";
}

// The value as text, for the value kinds; empty for the others.
std::string ValueText(hyIProperty* property, PRInt32 type) {
  PRInt32 number = 0;
  HostString text;
  if (type == 0) {
    if (auto boolean = QueryTo<hyIBooleanProperty>(property)) boolean->GetValue(&number);
    return number != 0 ? "true" : "false";
  }
  if (type == 1) {
    if (auto numeric = QueryTo<hyINumericProperty>(property)) numeric->GetValue(&number);
    return std::to_string(number);
  }
  if (type == 2 || type == 3 || type == 4) {
    if (auto string = QueryTo<hyIStringProperty>(property)) string->GetValue(text.Out());
    return "\"" + text.str() + "\"";
  }
  return "";
}

// Appends the entries of list, last first, so that taking from the back visits them in order.
void PushItems(hyIProperties* list, int depth, std::vector<std::pair<Ref<hyIProperty>, int>>& pending) {
  PRInt32 count = 0;
  if (list == nullptr || NS_FAILED(list->GetCount(&count))) return;
  for (PRInt32 i = count; i-- > 0;) {
    Ref<hyIProperty> item;
    if (NS_SUCCEEDED(list->GetItem(i, item.Receive())) && item) pending.emplace_back(std::move(item), depth);
  }
}

// Prints the visible tree depth first, from a work list rather than by recursion: a database
// decides how deep it is.
void PrintTree(hyIVarelle* set) {
  std::vector<std::pair<Ref<hyIProperty>, int>> pending;
  Ref<hyIProperties> nodes;
  if (NS_SUCCEEDED(set->GetNodes(nodes.Receive()))) PushItems(nodes.get(), 0, pending);
  while (!pending.empty()) {
    const Ref<hyIProperty> property = std::move(pending.back().first);
    const int depth = pending.back().second;
    pending.pop_back();
    HostString id, name;
    property->GetId(id.Out());
    property->GetName(name.Out());
    PRInt32 type = -1;
    PRBool disabled = PR_FALSE;
    property->GetType(&type);
    property->GetDisabled(&disabled);
    const std::string value = ValueText(property.get(), type);
    std::printf("%*s%s [%s] %s%s%s%s\n", 2 * depth, "", name.str().c_str(), id.str().c_str(),
                TypeName(type), value.empty() ? "" : " = ", value.c_str(),
                disabled ? "  (disabled)" : "");
    Ref<hyIProperties> children;
    if (auto node = QueryTo<hyINode>(property)) node->GetVisibleChildren(children.Receive());
    if (auto group = QueryTo<hyIGroup>(property)) group->GetVisibleChildren(children.Receive());
    PushItems(children.get(), depth + 1, pending);
  }
}

// Sets one value through the interface of the property's type: NS_ERROR_INVALID_ARG for an
// unknown id or a text the type does not take, otherwise what the setter answers (a number
// outside the bounds gives NS_ERROR_FAILURE).
nsresult Assign(hyIVarelle* set, const NameValue& change) {
  Ref<hyIProperty> property;
  if (NS_FAILED(set->GetProperty(change.first.c_str(), property.Receive())) || !property) {
    return NS_ERROR_INVALID_ARG;
  }
  PRInt32 type = -1;
  property->GetType(&type);
  const std::string& text = change.second;
  if (type == 0) {
    if (text != "true" && text != "false" && text != "1" && text != "0") return NS_ERROR_INVALID_ARG;
    auto boolean = QueryTo<hyIBooleanProperty>(property);
    return boolean ? boolean->SetValue(text == "true" || text == "1" ? 1 : 0) : NS_ERROR_NO_INTERFACE;
  }
  if (type == 1) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) {
      return NS_ERROR_INVALID_ARG;
    }
    auto numeric = QueryTo<hyINumericProperty>(property);
    return numeric ? numeric->SetValue(static_cast<PRInt32>(number)) : NS_ERROR_NO_INTERFACE;
  }
  if (type == 2 || type == 3 || type == 4) {
    auto string = QueryTo<hyIStringProperty>(property);
    return string ? string->SetValue(text.c_str()) : NS_ERROR_NO_INTERFACE;
  }
  return NS_ERROR_INVALID_ARG;  // nodes, groups, texts and buttons hold no value
}

// Builds the set, changes it, prints it, and lets it go: its cache entry first, then the
// host's reference. Returns the exit status.
int UseSet(hyIVarelleManager* manager, const Arguments& args) {
  std::vector<const char*> names, values;
  for (const NameValue& option : args.options) {
    names.push_back(option.first.c_str());
    values.push_back(option.second.c_str());
  }
  Ref<hyIVarelle> set;
  const nsresult rv = manager->GetPropertySetWithOptions(
      kSetName, args.isa.c_str(), 0, static_cast<PRUint32>(names.size()), names.data(),
      values.data(), set.Receive());
  if (NS_FAILED(rv)) return Fail("the library could not build the property set (" + Hex(rv) + ")");
  // A database file missing from the installation gives no set and NS_OK.
  if (!set) return Fail("no property set: the installation has no database file");

  HostString name, target;
  set->GetName(name.Out());
  set->GetTarget(target.Out());
  std::printf("property set \"%s\" for target %s\n", name.str().c_str(), target.str().c_str());

  int status = 0;
  {
    Subscriptions subscriptions(set.get());
    for (const NameValue& change : args.assignments) {
      std::printf("set %s = %s\n", change.first.c_str(), change.second.c_str());
      const nsresult changed = Assign(set.get(), change);
      if (NS_FAILED(changed)) status = Fail("cannot set " + change.first + " (" + Hex(changed) + ")");
    }
  }
  PrintTree(set.get());

  HostString saved;
  if (NS_SUCCEEDED(set->SaveValues(saved.Out())) && !saved.IsNull()) {
    std::printf("saved values:\n%s", saved.get());
  }
  manager->RemovePropertySet(kSetName);
  return status;
}

int Run(const Arguments& args) {
  Library library;  // declared first, so it goes last
  std::string error;
  if (!library.Load(args.library, error)) return Fail(error);
  std::printf("library: %s\n", library.Description().c_str());

  nsresult rv = NS_OK;
  Ref<hyIVarelleManager> manager = library.Manager(rv);
  if (!manager) return Fail("the library refused the manager (" + Hex(rv) + ")");
  HostString fileName;
  manager->GetDatabaseFileName(fileName.Out());
  std::printf("database file: %s\n", fileName.str().c_str());

  const int status = UseSet(manager.get(), args);
  manager.Reset();
  std::printf("released\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  const std::string error = ParseArguments(argc, argv, args);
  if (!error.empty()) {
    std::fprintf(stderr, "varelle_example_host: %s\nusage: %s [--library PATH] [--option NAME=VALUE]... ISA [ID=VALUE]...\n",
                 error.c_str(), argv[0]);
    return 2;
  }
  return Run(args);
}
