// Shared pieces of the property-set and creation tests: small fixture databases written for the
// running test, sets built from them, host-side listeners that record the events in order, and
// readers for property state.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hyIObjectEventListener.h"
#include "hyIStringEventListener.h"
#include "model/Model.h"
#include "propertyset/Varelle.h"
#include "shell/Layout.h"
#include "base/Implements.h"
#include "support/TestSupport.h"

namespace SetTests {

using Orvane::Property;
using Orvane::RefPtr;
using Orvane::Varelle;
using Strings = std::vector<std::string>;

// ---- Fixture databases ----

// A name unique to the process, usable in a file name. Short, so that the paths built from
// it (in a test's scratch folder, or in the staged installation's folders) stay short: the
// scratch folder already belongs to the running test.
inline std::string UniqueStem(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

inline std::string DatabaseText(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertiesDB>\n" + entries +
         "</PropertiesDB>\n";
}

// Writes a database with these entries into the scratch directory; returns its path.
inline std::string WriteDatabase(const std::string& entries) {
  return TestSupport::WriteFile(TestSupport::ScratchDir() + UniqueStem("db") + ".xml",
                                DatabaseText(entries));
}

// Entry builders. Properties without a <target> are taken by sets whose target is "ALL".
inline std::string Prop(const std::string& id, const std::string& type,
                        const std::string& body = "") {
  return "<property id=\"" + id + "\"><name>" + id + "</name><valueType>" + type + "</valueType>" +
         body + "</property>\n";
}

inline std::string Children(const Strings& ids) {
  std::string list = "<children>";
  for (const std::string& id : ids) list += "<child>" + id + "</child>";
  return list + "</children>";
}

inline std::string Node(const std::string& id, const Strings& children,
                        const std::string& body = "") {
  return "<node id=\"" + id + "\"><name>" + id + "</name>" + Children(children) + body +
         "</node>\n";
}

inline std::string Group(const std::string& id, const Strings& children,
                         const std::string& body = "") {
  return "<group id=\"" + id + "\"><name>" + id + "</name>" + Children(children) + body +
         "</group>\n";
}

inline std::string Default(const std::string& text) {
  return "<defaultValue>" + text + "</defaultValue>";
}

// <enableIf> or <disableIf> with one property condition.
inline std::string EnableIfProperty(const std::string& source, const std::string& value) {
  return "<enableIf><property id=\"" + source + "\">" + value + "</property></enableIf>";
}
inline std::string DisableIfProperty(const std::string& source, const std::string& value) {
  return "<disableIf><property id=\"" + source + "\">" + value + "</property></disableIf>";
}

// ---- Building sets ----

// The constructor's arguments after the database path, in its order but with the name last.
struct SetArgs {
  SetArgs(std::string target = "ALL", hyOptionsMap options = {}, bool includeGeneric = false,
          bool withFlashProgrammer = false, std::string name = "")
      : target(std::move(target)),
        options(std::move(options)),
        includeGeneric(includeGeneric),
        withFlashProgrammer(withFlashProgrammer),
        name(std::move(name)) {}
  std::string target;
  hyOptionsMap options;
  bool includeGeneric;
  bool withFlashProgrammer;
  std::string name;
};

inline RefPtr<Varelle> Build(const std::string& path, const SetArgs& args = SetArgs()) {
  return RefPtr<Varelle>::Adopt(new Varelle(args.name, args.target, args.options,
                                            args.includeGeneric, path, args.withFlashProgrammer,
                                            Orvane::Layout::CurrentInstallation()));
}

// The message text a construction throws, or "" when it succeeds.
inline std::string BuildError(const std::string& path, const SetArgs& args = SetArgs()) {
  try {
    Build(path, args);
  } catch (const Orvane::BuildError& refused) {
    const std::string message = refused.what();
    return message;
  }
  return std::string();
}

// ---- Reading and changing properties ----

inline RefPtr<Property> Get(Varelle& set, const std::string& id) { return set.GetProperty(id); }

inline bool Has(Varelle& set, const std::string& id) { return static_cast<bool>(Get(set, id)); }

template <class T>
T* As(Varelle& set, const std::string& id) {
  RefPtr<Property> p = Get(set, id);
  T* typed = dynamic_cast<T*>(p.get());
  EXPECT_NE(typed, nullptr) << id;
  return typed;  // the set keeps it alive
}

inline PRInt32 IntValue(Varelle& set, const std::string& id) {
  auto* p = As<Orvane::ValueProperty<PRInt32>>(set, id);
  return p != nullptr ? p->Value() : -99999;
}

inline std::string TextValue(Varelle& set, const std::string& id) {
  auto* p = As<Orvane::ValueProperty<std::string>>(set, id);
  return p != nullptr ? p->Value() : "<none>";
}

inline bool Disabled(Varelle& set, const std::string& id) {
  RefPtr<Property> p = Get(set, id);
  EXPECT_TRUE(p) << id;
  return p ? p->IsDisabled() : false;
}

// The host's way to change values: through the property's own interface.
inline nsresult SetInt(Varelle& set, const std::string& id, PRInt32 value) {
  RefPtr<Property> p = Get(set, id);
  if (auto* b = dynamic_cast<Orvane::BooleanProperty*>(p.get())) return b->SetValue(value);
  if (auto* n = dynamic_cast<Orvane::NumericProperty*>(p.get())) return n->SetValue(value);
  ADD_FAILURE() << id << " is not an integer property";
  return NS_ERROR_FAILURE;
}

inline nsresult SetText(Varelle& set, const std::string& id, const std::string& value) {
  auto* p = As<Orvane::StringProperty>(set, id);
  return p != nullptr ? p->SetValue(value.c_str()) : NS_ERROR_FAILURE;
}

inline std::string IdOf(nsISupports* subject) {
  RefPtr<hyIProperty> property = Orvane::QueryTo<hyIProperty>(subject);
  if (!property) return "<not a property>";
  TestSupport::HostString id;
  EXPECT_EQ(property->GetId(id.Out()), NS_OK);
  return id.str();
}

// The ids of a collection's entries, in order; the collection reference is taken over.
inline Strings IdsOf(hyIProperties* adopted) {
  RefPtr<hyIProperties> collection = RefPtr<hyIProperties>::Adopt(adopted);
  Strings ids;
  PRInt32 count = 0;
  EXPECT_EQ(collection->GetCount(&count), NS_OK);
  for (PRInt32 i = 0; i < count; ++i) {
    hyIProperty* item = nullptr;
    EXPECT_EQ(collection->GetItem(i, &item), NS_OK);
    RefPtr<hyIProperty> held = RefPtr<hyIProperty>::Adopt(item);
    ids.push_back(IdOf(held.get()));
  }
  return ids;
}

inline Strings NodesOf(Varelle& set) {
  hyIProperties* nodes = nullptr;
  EXPECT_EQ(set.GetNodes(&nodes), NS_OK);
  return IdsOf(nodes);
}

// ---- Host listeners ----

// A host listener: a reference-counted component that hands each event to a callback.
template <class Interface, class Arg>
class Listener final : public Orvane::Implements<Listener<Interface, Arg>, Interface> {
 public:
  explicit Listener(std::function<void(Arg)> onEvent) : onEvent_(std::move(onEvent)) {}

  NS_IMETHOD OnEvent(Arg arg) override {
    onEvent_(arg);
    return NS_OK;
  }

 private:
  ~Listener() override = default;
  std::function<void(Arg)> onEvent_;
};

using StringListener = Listener<hyIStringEventListener, const char*>;
using ObjectListener = Listener<hyIObjectEventListener, nsISupports*>;

// Subscribes to the three events of a set, as a host does (the property-changed event through
// hyIVarelle, the string events through the hyIVarelleEvents view), and records them in order
// as "changed:<id>", "value:<id>" and "disable:<id>". After recording, the hook runs, so a test
// can call back into the set from inside an event. Unsubscribes when it goes.
class EventRecorder {
 public:
  explicit EventRecorder(Varelle& set) {
    EXPECT_EQ(set.GetPropertyChangedEvent(changedEvent.Receive()), NS_OK);
    RefPtr<hyIVarelleEvents> events =
        Orvane::QueryTo<hyIVarelleEvents>(static_cast<hyIVarelle*>(&set));
    EXPECT_TRUE(events);
    EXPECT_EQ(events->GetPropertyValueChangedEvent(valueEvent.Receive()), NS_OK);
    EXPECT_EQ(events->GetDisableStatusChangedEvent(disableEvent.Receive()), NS_OK);
    changedListener = RefPtr<ObjectListener>::Adopt(
        new ObjectListener([this](nsISupports* subject) { Record("changed:" + IdOf(subject)); }));
    valueListener = RefPtr<StringListener>::Adopt(new StringListener(
        [this](const char* id) { Record("value:" + std::string(id != nullptr ? id : "<null>")); }));
    disableListener = RefPtr<StringListener>::Adopt(new StringListener([this](const char* id) {
      Record("disable:" + std::string(id != nullptr ? id : "<null>"));
    }));
    changedEvent->Subscribe(changedListener.get());
    valueEvent->Subscribe(valueListener.get());
    disableEvent->Subscribe(disableListener.get());
  }
  ~EventRecorder() {
    changedEvent->Unsubscribe(changedListener.get());
    valueEvent->Unsubscribe(valueListener.get());
    disableEvent->Unsubscribe(disableListener.get());
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  // The entries recorded so far, and clears them.
  Strings Take() {
    Strings taken;
    taken.swap(log);
    return taken;
  }

  Strings log;
  std::function<void(const std::string&)> hook;

 private:
  void Record(const std::string& entry) {
    log.push_back(entry);
    if (hook) hook(entry);
  }

  RefPtr<hyIObjectEvent> changedEvent;
  RefPtr<hyIStringEvent> valueEvent;
  RefPtr<hyIStringEvent> disableEvent;
  RefPtr<ObjectListener> changedListener;
  RefPtr<StringListener> valueListener;
  RefPtr<StringListener> disableListener;
};

// The event trace lines, as "<phase>:<text>", of channel 4 at level 3.
inline Strings EventTraceLines(const TestSupport::TraceCapture& capture) {
  Strings lines;
  for (const Logging::TraceLine& line : capture.Lines()) {
    if (line.channel == 4) {
      EXPECT_EQ(line.level, 3) << line.text;
      lines.push_back(std::to_string(line.phase) + ":" + line.text);
    }
  }
  return lines;
}

}  // namespace SetTests
