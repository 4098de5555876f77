// Every slot of every interface, walked from one table of the interface layouts.
//
// kLayouts lists, per interface, its slots in the order that hosts built against the original
// headers call them: slot number, method name, argument shape. It is written down here by hand,
// not taken from the headers, because it is the check on them. For each interface the walker
// takes a live object of the sample installation (through the export, as a host does), and for
// each slot, the inherited ones included, it calls the slot through that object's raw vtable
// with arguments of the listed shape (HostCalls.h: on 32-bit Windows with the stack pointer
// checked across the call) and checks that what happened is what the method of the table does.
// The checks tell methods of the same shape apart (GetVisible follows SetVisible and nothing
// else does; a string getter hands out exactly one fresh block; ...), so two swapped slots
// fail here. A slot whose method lacks NS_IMETHOD shows as a stack imbalance, by name.
//
// What a probe changes is read back through the interface headers' named methods, which reach
// the method the library built whatever its slot, so a failure names the slot that is wrong.
// Before a setter or an index slot is called with a plain number it is called once with the
// address of a scratch word, which every such method of the table takes as a harmless value (a
// false boolean, a number outside the bounds or the list): a getter sitting in that slot writes
// its result there, which is reported instead of a write to a wild address. A raise is given a
// trap whose reference counting tells a Subscribe or Unsubscribe in its slot. What still takes
// the process down is reported with the name of the call under way.
//
// The two listener interfaces are the host's side: the library calls them. Their probes build
// the listener's vtable from the table and check that the library reaches each function in its
// slot.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "HostCalls.h"
#include "VarelleClient.h"
#include "VarelleContract.h"
#include "hyIBooleanProperty.h"
#include "hyIButton.h"
#include "hyIChoiceListProperty.h"
#include "hyIGroup.h"
#include "hyINode.h"
#include "hyINumericProperty.h"
#include "hyIObjectEvent.h"
#include "hyIObjectEventListener.h"
#include "hyIProperties.h"
#include "hyIProperty.h"
#include "hyIStringEvent.h"
#include "hyIStringEventListener.h"
#include "hyIStringListProperty.h"
#include "hyIStringProperty.h"
#include "hyITextProperty.h"
#include "hyIVarelle.h"
#include "hyIVarelleEvents.h"
#include "hyIVarelleManager.h"
#include "hyIVarelleManager2.h"
#include "hyOptionsMap.h"
#include "xpcom/Memory.h"

namespace {

using namespace AbiHost;
using VarelleClient::HostString;
using VarelleClient::QueryTo;
using VarelleClient::Ref;

// The set every probe works on: cached under this name, for an instruction set of the ARVENQ
// family of the sample database.
constexpr const char* kSetName = "abi-slots";
constexpr const char* kIsa = "Cortex_M4";
constexpr const char* kFamily = "ARVENQ";

// Written into out-parameters before a call, to see whether the call wrote them.
constexpr PRInt32 kUnwritten = 0x5A5A5A5A;
void* const kUnwrittenPointer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5A5A5A50));

// An interface that no object of the library answers.
const nsID kStrangeIid = {0x0b5e55ed, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78}};

// ------------------------------------------------------------------------------------------
// Argument shapes, as the interface tables write them, with the words they push after `this`.

struct Shape {
  int words;
  const char* text;
};

constexpr Shape kNoArguments{0, "()"};
constexpr Shape kQuery{2, "(const nsID& iid, void** result)"};
constexpr Shape kOutString{1, "(out string)"};
constexpr Shape kInString{1, "(in string)"};
constexpr Shape kOutBoolean{1, "(out boolean)"};
constexpr Shape kInBoolean{1, "(in boolean)"};
constexpr Shape kOutInteger{1, "(out integer)"};
constexpr Shape kInInteger{1, "(in integer)"};
constexpr Shape kOutObject{1, "(out interface pointer)"};
constexpr Shape kInObject{1, "(in interface pointer)"};
constexpr Shape kInBlock{1, "(in string block, taken over)"};
constexpr Shape kInStringOutObject{2, "(in string, out interface pointer)"};
constexpr Shape kInStringOutString{2, "(in string, out string)"};
constexpr Shape kInIntegerOutObject{2, "(in integer index, out interface pointer)"};
constexpr Shape kInIntegerOutString{2, "(in integer index, out string)"};
constexpr Shape kNameIsaOut{3, "(in string name, in string isa, out hyIVarelle)"};
constexpr Shape kNameIsaOptionArraysOut{
    7, "(in string name, in string isa, ignored 32-bit, PRUint32 count, in string array names, "
       "in string array values, out hyIVarelle)"};
constexpr Shape kNameIsaPathMapOut{
    5, "(in string name, in string isa, in string path, options map (read only), "
       "out hyIVarelle)"};
constexpr Shape kNameIsaDatabaseMapOut{
    5, "(in string name, in string isa, in string databaseFile, options map (read only), "
       "out hyIVarelle)"};

// ------------------------------------------------------------------------------------------
// The table.

class Probe;
using ProbeFn = void (*)(Probe&);

struct Method {
  int slot;
  const char* name;
  Shape shape;
  // For an object of the library: calls the slot and checks what it did.
  ProbeFn probe;
  // For an object of the host (the listeners): the function the host puts in this slot, and
  // the check that the library reaches it there.
  void* hostFunction = nullptr;
  ProbeFn hostProbe = nullptr;
};

// What the sample database says about the property a layout is probed on.
struct Facts {
  const char* id;
  const char* name;
  const char* parentId;  // "" at the top
  PRInt32 type;
  bool readOnly = false;
  bool noDefault = false;
  // The value kinds: the default; the numeric bounds.
  PRInt32 number = 0;
  PRInt32 lower = 0;
  PRInt32 upper = 0;
  const char* text = "";  // string default, or a button's action
  // The list kinds: the number of values and one of them.
  PRInt32 valueCount = 0;
  PRInt32 sampleIndex = 0;
  const char* sampleValue = "";
  // Nodes and groups: a child made invisible first, and the ids each listing then gives.
  const char* hiddenChild = nullptr;
  const char* visibleChildren = "";
  const char* allChildren = "";
};

struct Objects;
struct Layout;
// A live object with the layout's view, held in objects; null when there is none.
using SubjectFn = void* (*)(Objects&, const Layout&);

struct Layout {
  const char* name;
  const char* base;  // the interface whose slots come first; null for nsISupports
  const nsID& (*iid)();
  SubjectFn subject;       // null for nsISupports, which is walked as every interface's base
  bool byHost;             // the host implements it and the library calls it
  const Facts* facts;      // for the property interfaces
  std::vector<Method> own;  // the interface's own slots, in slot order
};

// ------------------------------------------------------------------------------------------
// Live objects.

// A host's listener made from the table alone: its vtable holds the functions of the listener
// layout in the slots the table gives them, behind the two words (offset to the top, type
// information) that the platform's C++ ABI puts before a vtable. It records every call.
struct RawListener {
  void* const* vtable;
  int calls[4] = {};
  nsrefcnt refs = 1;
  std::vector<std::string> ids;  // the ids of the subjects or the texts it was given
};

struct Objects {
  explicit Objects(void* create) {
    void* raw = nullptr;
    const Call call = CallExport(create, VARELLE_CONTRACTID, hyIVarelleManager::GetIID(), &raw);
    EXPECT_EQ(call.stackDelta, CallerPops(4)) << "the export does not leave its arguments";
    if (call.result != NS_OK || raw == nullptr) {
      ADD_FAILURE() << "the export gave no manager: " << std::hex << call.result;
      return;
    }
    manager = Ref<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
    if (NS_FAILED(manager->GetPropertySet(kSetName, kIsa, set.Receive())) || !set)
      ADD_FAILURE() << "no set " << kSetName << " for " << kIsa << " in the sample installation";
  }
  ~Objects() {
    hold.Reset();
    if (set) manager->RemovePropertySet(kSetName);
  }

  Ref<hyIProperty> Property(const char* id) const {
    Ref<hyIProperty> p;
    if (set) set->GetProperty(id, p.Receive());
    return p;
  }
  template <class I>
  Ref<I> Get(const char* id) const {
    return QueryTo<I>(Property(id));
  }

  // The host's listener first: it outlives the set, whose events may still hold it.
  std::vector<void*> vtable;
  RawListener listener;  // the probed object of the host
  Ref<hyIVarelleManager> manager;
  Ref<hyIVarelle> set;
  Ref<nsISupports> hold;  // the probed view of an object of the library
};

// ------------------------------------------------------------------------------------------
// The crash report: a slot that holds another method may still take the process down (a getter
// given a number for a pointer), and then the name of the call is all there is to go by.

char currentCall[256] = "";
// A fault, and the abort of a heap check (a raise that frees a listener as its string block).
constexpr int kFatalSignals[] = {SIGSEGV, SIGILL, SIGABRT};

void ReportFatalSignal(int signal) {
  std::fprintf(stderr, "\ntest_abi: signal %d in the raw call of %s\n", signal,
               currentCall[0] != '\0' ? currentCall : "(none: outside the probed calls)");
  std::fflush(stderr);
  std::_Exit(128 + signal);
}

// ------------------------------------------------------------------------------------------
// One probe: the slot of one method, called through the view of one live object.

class Probe {
public:
  Probe(Objects& objects, void* self, const Layout& view, const Layout& owner, const Method& method)
      : objects(objects), self(self), view(view), owner(owner), method(method) {}

  // Calls the probed slot through self's raw vtable; CallOn, the same slot of another object.
  std::uint32_t Call(std::initializer_list<Word> args) { return CallOn(self, args); }
  std::uint32_t CallOn(const void* object, std::initializer_list<Word> args) {
    if (static_cast<int>(args.size()) != method.shape.words) {
      ADD_FAILURE() << "the probe of " << Name() << " passes " << args.size()
                    << " words for the shape " << method.shape.text;
      return NS_ERROR_FAILURE;
    }
    Word all[kMaxWords] = {W(object)};
    int count = 1;
    for (Word w : args) all[count++] = w;
    // A method of the other convention takes the `this` pushed for it as its first argument,
    // and a getter then writes its result over the object's vtable pointer: put back below, so
    // the walk goes on.
    Word* const head = static_cast<Word*>(const_cast<void*>(object));
    const Word vtable = *head;
    std::snprintf(currentCall, sizeof currentCall, "%s", Name().c_str());
    const AbiHost::Call call = CallRaw(SlotOf(object, method.slot), all, count);
    currentCall[0] = '\0';
    if (call.stackDelta != 0) *head = vtable;
    EXPECT_EQ(call.stackDelta, 0)
        << Name() << " " << method.shape.text << " left the stack " << -call.stackDelta
        << " bytes off: an NS_IMETHOD (__stdcall) method pops its " << 4 * count
        << " bytes of arguments and `this` (declared without NS_IMETHOD?)";
    return call.result;
  }

  std::string Name() const {
    std::ostringstream text;
    text << owner.name << "::" << method.name << " (slot " << method.slot;
    if (&owner != &view) text << ", through " << view.name;
    text << ")";
    return text.str();
  }

  // The hyIProperty view of the probed property, for reading back what a call did.
  Ref<hyIProperty> Property() const { return objects.Property(view.facts->id); }
  const Facts& facts() const { return *view.facts; }

  Objects& objects;
  void* self;
  const Layout& view;
  const Layout& owner;
  const Method& method;
};

// ------------------------------------------------------------------------------------------
// Helpers of the probes.

long Blocks() { return QM_HY_NS_OutstandingAllocations(); }

// The text a string getter stored: exactly one fresh block from QM_HY_NS_Alloc, of the text's
// length + 1 bytes. The block is freed; nothing when the call did not give one.
std::optional<std::string> FreshString(const Probe& p, char* out, long blocksBefore) {
  if (out == kUnwrittenPointer) {
    ADD_FAILURE() << p.Name() << " did not write its out-string";
    return std::nullopt;
  }
  if (Blocks() != blocksBefore + 1) {
    ADD_FAILURE() << p.Name() << " handed out " << Blocks() - blocksBefore
                  << " string blocks, not one: another method sits in this slot";
    return std::nullopt;
  }
  if (out == nullptr) {
    ADD_FAILURE() << p.Name() << " stored null";
    return std::nullopt;
  }
  std::string text = out;
  EXPECT_EQ(QM_HY_NS_BlockSize(out), text.size() + 1) << p.Name() << ": not a block of length + 1";
  QM_HY_NS_Free(out);
  return text;
}

// Whether an out-parameter received an interface pointer: written, not null, no string block
// handed out, and not a small number that a getter of a boolean or an integer writes.
bool GaveObject(const Probe& p, const void* out, long blocksBefore) {
  if (out == kUnwrittenPointer) {
    ADD_FAILURE() << p.Name() << " did not write its out-parameter";
    return false;
  }
  if (Blocks() != blocksBefore) {
    ADD_FAILURE() << p.Name() << " handed out a string block where an object belongs";
    return false;
  }
  if (reinterpret_cast<std::uintptr_t>(out) < 0x10000) {
    ADD_FAILURE() << p.Name() << " stored " << out << ", not an object";
    return false;
  }
  return true;
}

// An input string in a writable buffer: a getter sitting in the slot writes its result over
// the text, which Intact tells, rather than into read-only memory.
class InText {
public:
  explicit InText(std::string text) : text_(std::move(text)), buffer_(text_.begin(), text_.end()) {
    buffer_.push_back('\0');
  }
  Word word() const { return W(buffer_.data()); }
  bool Intact(const Probe& p) const {
    const bool same = std::string(buffer_.data()) == text_;
    EXPECT_TRUE(same) << p.Name() << " wrote over its input string: a getter sits in this slot";
    return same;
  }

private:
  std::string text_;
  std::vector<char> buffer_;
};

// A word whose address is handed to a setter first. Aligned and far from 1, so a setter of a
// boolean takes it as false (SetDisabled reads the lowest bit, SetVisible tests for 1), and a
// setter of a number as a number.
class Scratch {
public:
  Word word() const { return W(&value_); }
  PRInt32 AsInteger() const { return static_cast<PRInt32>(static_cast<std::uint32_t>(word())); }
  bool Intact(const Probe& p) const {
    const bool same = value_ == kUntouched;
    EXPECT_TRUE(same) << p.Name() << " wrote through its argument: a getter sits in this slot";
    return same;
  }

private:
  static constexpr Word kUntouched = static_cast<Word>(0x5A5A5A5Au);
  alignas(8) Word value_ = kUntouched;
};

// Named reads through the headers.
std::string Text(const std::function<nsresult(char**)>& get) {
  HostString s;
  if (NS_FAILED(get(s.Out()))) return "(failed)";
  return s.str();
}
std::string IdOf(nsISupports* object) {
  Ref<hyIProperty> p = QueryTo<hyIProperty>(object);
  if (!p) return "(not a property)";
  return Text([&](char** out) { return p->GetId(out); });
}
PRBool ReadFlag(const std::function<nsresult(PRBool*)>& get) {
  PRBool value = kUnwritten;
  get(&value);
  return value;
}
#define FLAG(property, Getter) ReadFlag([&](PRBool* v) { return (property)->Getter(v); })

// The ids of a collection, comma-separated.
std::string Ids(hyIProperties* list) {
  std::string ids;
  PRInt32 count = 0;
  list->GetCount(&count);
  for (PRInt32 i = 0; i < count; ++i) {
    Ref<hyIProperty> item;
    list->GetItem(i, item.Receive());
    ids += (i > 0 ? "," : "") + (item ? IdOf(item.get()) : std::string("(null)"));
  }
  return ids;
}

// Changes the value of a value property through its own interface; false for the other kinds.
bool ChangeValue(const Objects& o, const char* id) {
  if (Ref<hyIBooleanProperty> b = o.Get<hyIBooleanProperty>(id)) {
    PRInt32 v = 0;
    b->GetValue(&v);
    return b->SetValue(v == 0 ? 1 : 0) == NS_OK;
  }
  if (Ref<hyINumericProperty> n = o.Get<hyINumericProperty>(id)) {
    PRInt32 v = 0, lower = 0;
    n->GetValue(&v);
    PRBool bounded = 0;
    n->GetHasBounds(&bounded);
    if (bounded) n->GetLower(&lower);
    return n->SetValue(bounded && v > lower ? v - 1 : v + 1) == NS_OK;
  }
  if (Ref<hyIStringProperty> s = o.Get<hyIStringProperty>(id)) {
    const std::string v = Text([&](char** out) { return s->GetValue(out); });
    return s->SetValue((v + "-changed").c_str()) == NS_OK;
  }
  return false;
}

PRInt32 Number(const Objects& o, const char* id) {
  PRInt32 v = kUnwritten;
  if (Ref<hyIBooleanProperty> b = o.Get<hyIBooleanProperty>(id)) b->GetValue(&v);
  if (Ref<hyINumericProperty> n = o.Get<hyINumericProperty>(id)) n->GetValue(&v);
  return v;
}

std::string StringValue(const Objects& o, const char* id) {
  Ref<hyIStringProperty> s = o.Get<hyIStringProperty>(id);
  if (!s) return "(not a string property)";
  return Text([&](char** out) { return s->GetValue(out); });
}

// A reference count as the object reports it, unchanged by asking.
nsrefcnt Count(nsISupports* object) {
  object->AddRef();
  return object->Release();
}

// Host listeners for the probes of the events, recording what they receive.
Ref<VarelleClient::ObjectListener> ObjectRecorder(std::vector<std::string>& ids) {
  return VarelleClient::ObjectListener::Make([&ids](nsISupports* s) { ids.push_back(IdOf(s)); });
}
Ref<VarelleClient::StringListener> StringRecorder(std::vector<std::string>& texts) {
  return VarelleClient::StringListener::Make(
      [&texts](const char* t) { texts.push_back(t != nullptr ? t : "(null)"); });
}
std::string Joined(const std::vector<std::string>& items) {
  std::string all;
  for (const std::string& s : items) all += (all.empty() ? "" : ",") + s;
  return all;
}

// The set's events, through the headers.
Ref<hyIObjectEvent> PropertyChangedEvent(const Objects& o) {
  Ref<hyIObjectEvent> e;
  o.set->GetPropertyChangedEvent(e.Receive());
  return e;
}
Ref<hyIStringEvent> ValueChangedEvent(const Objects& o) {
  Ref<hyIStringEvent> e;
  if (Ref<hyIVarelleEvents> events = QueryTo<hyIVarelleEvents>(o.set))
    events->GetPropertyValueChangedEvent(e.Receive());
  return e;
}

// The value change the event probes make: HaltAfterReset, a Boolean without rules.
constexpr const char* kChanged = "HaltAfterReset";

// ------------------------------------------------------------------------------------------
// nsISupports, through every view.

void QueryInterfaceProbe(Probe& p) {
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&p.view.iid()), W(&out)}), NS_OK) << p.Name() << " for " << p.view.name;
  EXPECT_EQ(out, p.self) << p.Name() << " for " << p.view.name << " gave another pointer";
  if (out == p.self) static_cast<nsISupports*>(p.self)->Release();
  out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&kStrangeIid), W(&out)}), NS_ERROR_NO_INTERFACE) << p.Name();
  EXPECT_EQ(out, nullptr) << p.Name() << " left its result unset for an unknown interface";
}

void AddRefProbe(Probe& p) {
  auto* object = static_cast<nsISupports*>(p.self);
  const nsrefcnt before = Count(object);
  EXPECT_EQ(p.Call({}), before + 1) << p.Name() << " does not answer the raised count";
  EXPECT_EQ(Count(object), before + 1) << p.Name() << " did not add a reference";
  object->Release();
}

void ReleaseProbe(Probe& p) {
  auto* object = static_cast<nsISupports*>(p.self);
  object->AddRef();
  const nsrefcnt before = Count(object);
  EXPECT_EQ(p.Call({}), before - 1) << p.Name() << " does not answer the lowered count";
  EXPECT_EQ(Count(object), before - 1) << p.Name() << " did not drop a reference";
}

// ------------------------------------------------------------------------------------------
// hyIProperty, through the view of every property interface.

void GetIdProbe(Probe& p) {
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  EXPECT_EQ(p.Call({W(&out)}), NS_OK);
  if (auto id = FreshString(p, out, blocks)) {
    EXPECT_EQ(*id, p.facts().id) << p.Name();
  }
}

void GetNameProbe(Probe& p) {
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  EXPECT_EQ(p.Call({W(&out)}), NS_OK);
  if (auto name = FreshString(p, out, blocks)) {
    EXPECT_EQ(*name, p.facts().name) << p.Name();
  }
}

void SetNameProbe(Probe& p) {
  const InText name("Renamed through its slot");
  EXPECT_EQ(p.Call({name.word()}), NS_OK) << p.Name();
  if (!name.Intact(p)) return;
  Ref<hyIProperty> property = p.Property();
  EXPECT_EQ(Text([&](char** out) { return property->GetName(out); }), "Renamed through its slot")
      << p.Name();
}

// Reads a boolean through the probed slot; kUnwritten when the call did not store 0 or 1.
PRBool ReadBoolean(Probe& p) {
  PRBool value = kUnwritten;
  EXPECT_EQ(p.Call({W(&value)}), NS_OK) << p.Name();
  EXPECT_TRUE(value == 0 || value == 1) << p.Name() << " stored " << value << ", not a boolean";
  return value;
}

void GetDisabledProbe(Probe& p) {
  // Follows SetDisabled, which no other getter does.
  Ref<hyIProperty> property = p.Property();
  property->SetDisabled(1);
  EXPECT_EQ(ReadBoolean(p), 1) << p.Name() << " after SetDisabled(1)";
  property->SetDisabled(0);
  EXPECT_EQ(ReadBoolean(p), 0) << p.Name() << " after SetDisabled(0)";
}

void GetVisibleProbe(Probe& p) {
  // Follows SetVisible, which no other getter does.
  Ref<hyIProperty> property = p.Property();
  property->SetVisible(0);
  EXPECT_EQ(ReadBoolean(p), 0) << p.Name() << " after SetVisible(0)";
  property->SetVisible(1);
  EXPECT_EQ(ReadBoolean(p), 1) << p.Name() << " after SetVisible(1)";
}

// A flag fixed at construction, read with the changeable flags set to the other answer.
void FixedFlagProbe(Probe& p, bool expected) {
  Ref<hyIProperty> property = p.Property();
  property->SetDisabled(expected ? 0 : 1);
  property->SetVisible(expected ? 0 : 1);
  EXPECT_EQ(ReadBoolean(p), expected ? 1 : 0) << p.Name();
}
void GetReadOnlyProbe(Probe& p) { FixedFlagProbe(p, p.facts().readOnly); }
void GetNoDefaultProbe(Probe& p) { FixedFlagProbe(p, p.facts().noDefault); }

void GetExplicitlySetProbe(Probe& p) {
  Ref<hyIProperty> property = p.Property();
  property->SetVisible(1);
  property->SetDisabled(1);
  EXPECT_EQ(ReadBoolean(p), 0) << p.Name() << " before any change";
  property->SetDisabled(0);
  if (!ChangeValue(p.objects, p.facts().id)) return;  // no value: never explicitly set
  property->SetVisible(0);
  EXPECT_EQ(ReadBoolean(p), 1) << p.Name() << " after a value change";
}

void SetDisabledProbe(Probe& p) {
  // The lowest bit decides: 3 disables, 2 enables. The visible flag stays.
  Ref<hyIProperty> property = p.Property();
  const Scratch scratch;
  EXPECT_EQ(p.Call({scratch.word()}), NS_OK) << p.Name();
  if (!scratch.Intact(p)) return;
  EXPECT_EQ(FLAG(property, GetDisabled), 0) << p.Name() << " with an even argument";
  EXPECT_EQ(p.Call({3}), NS_OK);
  EXPECT_EQ(FLAG(property, GetDisabled), 1) << p.Name() << "(3)";
  EXPECT_EQ(p.Call({2}), NS_OK);
  EXPECT_EQ(FLAG(property, GetDisabled), 0) << p.Name() << "(2)";
  EXPECT_EQ(FLAG(property, GetVisible), 1) << p.Name() << " changed the visible flag";
}

void SetVisibleProbe(Probe& p) {
  // Only 1 makes the property visible; 2 hides it. The disabled flag stays.
  Ref<hyIProperty> property = p.Property();
  const Scratch scratch;
  EXPECT_EQ(p.Call({scratch.word()}), NS_OK) << p.Name();
  if (!scratch.Intact(p)) return;
  EXPECT_EQ(FLAG(property, GetVisible), 0) << p.Name() << " with an argument other than 1";
  EXPECT_EQ(p.Call({1}), NS_OK);
  EXPECT_EQ(FLAG(property, GetVisible), 1) << p.Name() << "(1)";
  EXPECT_EQ(p.Call({2}), NS_OK);
  EXPECT_EQ(FLAG(property, GetVisible), 0) << p.Name() << "(2)";
  EXPECT_EQ(FLAG(property, GetDisabled), 0) << p.Name() << " changed the disabled flag";
}

void GetParentProbe(Probe& p) {
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (*p.facts().parentId == '\0') {
    EXPECT_EQ(out, nullptr) << p.Name() << " of a top-level entry";
    return;
  }
  if (!GaveObject(p, out, blocks)) return;
  Ref<hyIProperty> parent = Ref<hyIProperty>::Adopt(static_cast<hyIProperty*>(out));
  EXPECT_EQ(IdOf(parent.get()), p.facts().parentId) << p.Name();
}

void GetTypeProbe(Probe& p) {
  PRInt32 type = kUnwritten;
  EXPECT_EQ(p.Call({W(&type)}), NS_OK) << p.Name();
  EXPECT_EQ(type, p.facts().type) << p.Name();
  if (type == p.facts().type) {
    EXPECT_EQ(p.Call({0}), NS_ERROR_NULL_POINTER) << p.Name() << "(null)";
  }
}

// ------------------------------------------------------------------------------------------
// hyIVarelleManager.

// The set an out-parameter received, adopted; empty (with a failure) when it is none.
Ref<hyIVarelle> GivenSet(const Probe& p, void* out, long blocks) {
  if (!GaveObject(p, out, blocks)) return nullptr;
  Ref<nsISupports> given = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  Ref<hyIVarelle> set = QueryTo<hyIVarelle>(given);
  EXPECT_TRUE(set) << p.Name() << " gave an object that is no property set";
  return set;
}
std::string NameOf(const Ref<hyIVarelle>& set) {
  return Text([&](char** out) { return set->GetName(out); });
}
std::string TargetOf(const Ref<hyIVarelle>& set) {
  return Text([&](char** out) { return set->GetTarget(out); });
}
std::string StringValueIn(const Ref<hyIVarelle>& set, const char* id) {
  Ref<hyIProperty> property;
  set->GetProperty(id, property.Receive());
  Ref<hyIStringProperty> s = QueryTo<hyIStringProperty>(property);
  if (!s) return "(no string property " + std::string(id) + ")";
  return Text([&](char** out) { return s->GetValue(out); });
}

void CreateGenericPropertySetProbe(Probe& p) {
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (Ref<hyIVarelle> set = GivenSet(p, out, blocks)) {
    EXPECT_EQ(TargetOf(set), "generic") << p.Name();
    EXPECT_EQ(NameOf(set), "") << p.Name();
  }
}

void CreatePropertySetProbe(Probe& p) {
  const InText isa(kIsa);
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({isa.word(), W(&out)}), NS_OK) << p.Name();
  if (!isa.Intact(p)) return;
  if (Ref<hyIVarelle> set = GivenSet(p, out, blocks)) {
    EXPECT_EQ(TargetOf(set), kFamily) << p.Name();
    EXPECT_EQ(NameOf(set), "") << p.Name() << " cached the set";
  }
}

void GetPropertySetProbe(Probe& p) {
  const InText name("abi-cached"), isa(kIsa);
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({name.word(), isa.word(), W(&out)}), NS_OK) << p.Name();
  if (!name.Intact(p) || !isa.Intact(p)) return;
  if (Ref<hyIVarelle> set = GivenSet(p, out, blocks)) {
    EXPECT_EQ(NameOf(set), "abi-cached") << p.Name();
    EXPECT_EQ(TargetOf(set), kFamily) << p.Name();
    Ref<hyIVarelle> again;
    p.objects.manager->GetPropertySet("abi-cached", "ARM9", again.Receive());
    EXPECT_EQ(again.get(), set.get()) << p.Name() << " did not cache the set under its name";
    p.objects.manager->RemovePropertySet("abi-cached");
  }
}

void GetPropertySetWithOptionsProbe(Probe& p) {
  // The option interface=JTAG makes JTAG the default of DebugInterface.
  const InText name("abi-options"), isa(kIsa), option("interface"), value("JTAG");
  const Word names[] = {option.word()};
  const Word values[] = {value.word()};
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({name.word(), isa.word(), 0xFFFFFFFFu, 1, W(names), W(values), W(&out)}), NS_OK)
      << p.Name();
  if (!name.Intact(p) || !isa.Intact(p)) return;
  if (Ref<hyIVarelle> set = GivenSet(p, out, blocks)) {
    EXPECT_EQ(NameOf(set), "abi-options") << p.Name();
    EXPECT_EQ(StringValueIn(set, "DebugInterface"), "JTAG") << p.Name() << " lost the option";
    p.objects.manager->RemovePropertySet("abi-options");
  }
}

void GetPropertySetFromDatabaseProbe(Probe& p) {
  // An empty database file keeps PropertiesDB.xml and the plain name as the key.
  const InText name("abi-database"), isa(kIsa), file("");
  const hyOptionsMap options = {{"interface", "cJTAG"}};
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({name.word(), isa.word(), file.word(), W(&options), W(&out)}), NS_OK)
      << p.Name();
  if (!name.Intact(p) || !isa.Intact(p)) return;
  if (Ref<hyIVarelle> set = GivenSet(p, out, blocks)) {
    EXPECT_EQ(NameOf(set), "abi-database") << p.Name();
    EXPECT_EQ(StringValueIn(set, "DebugInterface"), "cJTAG") << p.Name() << " lost the options";
    p.objects.manager->RemovePropertySet("abi-database");
  }
}

void GetPropertySetFromPathProbe(Probe& p) {
  // The installation's database named by a path that climbs out of bin/ and back: cached
  // under the name and the file's resolved path.
  const std::string path = BinDirectory() + ".." + Os::PathSeparator() + "propertyDB" +
                           Os::PathSeparator() + "PropertiesDB.xml";
  const InText name("abi-path"), isa(kIsa), file(path.c_str());
  const hyOptionsMap options = {{"interface", "cJTAG"}};
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({name.word(), isa.word(), file.word(), W(&options), W(&out)}), NS_OK)
      << p.Name();
  if (!name.Intact(p) || !isa.Intact(p) || !file.Intact(p)) return;
  if (Ref<hyIVarelle> set = GivenSet(p, out, blocks)) {
    const std::string key = "abi-path/" + Os::ResolvePath(path).path;
    EXPECT_EQ(NameOf(set), key) << p.Name();
    EXPECT_EQ(TargetOf(set), kFamily) << p.Name();
    EXPECT_EQ(StringValueIn(set, "DebugInterface"), "cJTAG") << p.Name() << " lost the options";
    p.objects.manager->RemovePropertySet(key.c_str());
  }
}

std::string DatabaseFileName(const Objects& o) {
  return Text([&](char** out) { return o.manager->GetDatabaseFileName(out); });
}

void RemovePropertySetProbe(Probe& p) {
  Ref<hyIVarelle> first, second;
  p.objects.manager->GetPropertySet("abi-removed", kIsa, first.Receive());
  ASSERT_TRUE(first);
  const InText name("abi-removed");
  EXPECT_EQ(p.Call({name.word()}), NS_OK) << p.Name();
  if (!name.Intact(p)) return;
  p.objects.manager->GetPropertySet("abi-removed", kIsa, second.Receive());
  EXPECT_TRUE(second) << p.Name() << ": no set built after the removal";
  EXPECT_NE(second.get(), first.get()) << p.Name() << " left the cache entry";
  EXPECT_EQ(DatabaseFileName(p.objects), "PropertiesDB.xml") << p.Name();
  p.objects.manager->RemovePropertySet("abi-removed");
}

void GetDatabaseFileNameProbe(Probe& p) {
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (auto file = FreshString(p, out, blocks)) {
    EXPECT_EQ(*file, "PropertiesDB.xml") << p.Name();
  }
}

void SetDatabaseFileNameProbe(Probe& p) {
  const InText file("Other.xml");
  EXPECT_EQ(p.Call({file.word()}), NS_OK) << p.Name();
  if (!file.Intact(p)) return;
  EXPECT_EQ(DatabaseFileName(p.objects), "Other.xml") << p.Name();
}

// ------------------------------------------------------------------------------------------
// hyIVarelle and hyIVarelleEvents.

void SetStringProbe(Probe& p, const std::string& expected) {
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (auto text = FreshString(p, out, blocks)) {
    EXPECT_EQ(*text, expected) << p.Name();
  }
}
void SetGetNameProbe(Probe& p) { SetStringProbe(p, kSetName); }
void SetGetTargetProbe(Probe& p) { SetStringProbe(p, kFamily); }

void GetNodesProbe(Probe& p) {
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (!GaveObject(p, out, blocks)) return;
  Ref<nsISupports> given = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  Ref<hyIProperties> nodes = QueryTo<hyIProperties>(given);
  ASSERT_TRUE(nodes) << p.Name() << " gave an object that is no collection";
  const std::string ids = Ids(nodes.get());
  EXPECT_EQ(ids.substr(0, ids.find(',')), "ConnectionNode") << p.Name() << ": " << ids;
}

void GetPropertyProbe(Probe& p) {
  const InText id(kChanged), otherCase("haltafterreset");
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({id.word(), W(&out)}), NS_OK) << p.Name();
  if (!id.Intact(p) || !GaveObject(p, out, blocks)) return;
  Ref<nsISupports> given = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  EXPECT_EQ(IdOf(given.get()), kChanged) << p.Name();
  out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({otherCase.word(), W(&out)}), NS_OK) << p.Name();
  EXPECT_EQ(out, nullptr) << p.Name() << " with an id in another letter case";
}

void SaveValuesProbe(Probe& p) {
  p.objects.Get<hyIBooleanProperty>(kChanged)->SetValue(0);
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (auto text = FreshString(p, out, blocks)) {
    EXPECT_NE(text->find("PropertyValues"), std::string::npos) << p.Name() << ": " << *text;
    EXPECT_NE(text->find(kChanged), std::string::npos) << p.Name() << ": " << *text;
  }
}

void SavePropertyValuesProbe(Probe& p) {
  // The subtree of ResetStartupNode holds HaltAfterReset; InterfaceClockKHz lies under
  // ConnectionNode.
  p.objects.Get<hyIBooleanProperty>(kChanged)->SetValue(0);
  p.objects.Get<hyINumericProperty>("InterfaceClockKHz")->SetValue(1234);
  const InText id("ResetStartupNode");
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  EXPECT_EQ(p.Call({id.word(), W(&out)}), NS_OK) << p.Name();
  if (!id.Intact(p)) return;
  if (auto text = FreshString(p, out, blocks)) {
    EXPECT_NE(text->find(kChanged), std::string::npos) << p.Name() << ": " << *text;
    EXPECT_EQ(text->find("InterfaceClockKHz"), std::string::npos) << p.Name() << ": " << *text;
  }
}

// A saved-values text holding HaltAfterReset = 0.
std::string SavedHaltOff(const Objects& o) {
  o.Get<hyIBooleanProperty>(kChanged)->SetValue(0);
  return Text([&](char** out) { return o.set->SavePropertyValues(kChanged, out); });
}
PRBool ExplicitlySet(const Objects& o, const char* id) {
  return FLAG(o.Property(id), GetExplicitlySet);
}

void LoadValuesProbe(Probe& p) {
  // Applies to a value the host set, and marks it.
  const InText text(SavedHaltOff(p.objects));
  p.objects.Get<hyIBooleanProperty>(kChanged)->SetValue(1);
  EXPECT_EQ(p.Call({text.word()}), NS_OK) << p.Name();
  if (!text.Intact(p)) return;
  EXPECT_EQ(Number(p.objects, kChanged), 0) << p.Name();
  EXPECT_EQ(ExplicitlySet(p.objects, kChanged), 1) << p.Name();
}

void LoadDefaultValuesProbe(Probe& p) {
  // Applies only to values not set, and does not mark them.
  const InText text(SavedHaltOff(p.objects));
  p.objects.set->RestoreDefaults();
  EXPECT_EQ(p.Call({text.word()}), NS_OK) << p.Name();
  if (!text.Intact(p)) return;
  EXPECT_EQ(Number(p.objects, kChanged), 0) << p.Name();
  EXPECT_EQ(ExplicitlySet(p.objects, kChanged), 0) << p.Name() << " marked the value";
  p.objects.Get<hyIBooleanProperty>(kChanged)->SetValue(1);
  EXPECT_EQ(p.Call({text.word()}), NS_OK) << p.Name();
  EXPECT_EQ(Number(p.objects, kChanged), 1) << p.Name() << " overwrote a value the host set";
}

void RestoreDefaultsProbe(Probe& p) {
  p.objects.Get<hyIBooleanProperty>(kChanged)->SetValue(0);
  EXPECT_EQ(p.Call({}), NS_OK) << p.Name();
  EXPECT_EQ(Number(p.objects, kChanged), 1) << p.Name();
  EXPECT_EQ(ExplicitlySet(p.objects, kChanged), 0) << p.Name();
}

void GetPropertyChangedEventProbe(Probe& p) {
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (!GaveObject(p, out, blocks)) return;
  Ref<nsISupports> given = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  Ref<hyIObjectEvent> event = QueryTo<hyIObjectEvent>(given);
  ASSERT_TRUE(event) << p.Name() << " gave an object that is no object event";
  std::vector<std::string> ids;
  auto listener = ObjectRecorder(ids);
  event->Subscribe(listener.get());
  ChangeValue(p.objects, kChanged);
  event->Unsubscribe(listener.get());
  EXPECT_EQ(Joined(ids), kChanged) << p.Name();
}

// One of the set's string events: RunToSymbol switched off raises its value change on one and
// the disabling of StartupSymbol (enableIf RunToSymbol = 1) on the other.
void SetStringEventProbe(Probe& p, const char* expected) {
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (!GaveObject(p, out, blocks)) return;
  Ref<nsISupports> given = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  Ref<hyIStringEvent> event = QueryTo<hyIStringEvent>(given);
  ASSERT_TRUE(event) << p.Name() << " gave an object that is no string event";
  std::vector<std::string> texts;
  auto listener = StringRecorder(texts);
  event->Subscribe(listener.get());
  p.objects.Get<hyIBooleanProperty>("RunToSymbol")->SetValue(0);
  event->Unsubscribe(listener.get());
  EXPECT_EQ(Joined(texts), expected) << p.Name();
}
void GetDisableStatusChangedEventProbe(Probe& p) { SetStringEventProbe(p, "StartupSymbol"); }
void GetPropertyValueChangedEventProbe(Probe& p) { SetStringEventProbe(p, "RunToSymbol"); }

// ------------------------------------------------------------------------------------------
// hyIProperties: the set's top-level nodes.

Ref<hyIProperties> Nodes(const Probe& p) {
  return Ref<hyIProperties>(static_cast<hyIProperties*>(p.self));
}

void GetCountProbe(Probe& p) {
  PRInt32 count = kUnwritten;
  EXPECT_EQ(p.Call({W(&count)}), NS_OK) << p.Name();
  ASSERT_GT(count, 0) << p.Name();
  ASSERT_LT(count, 1000) << p.Name();
  Ref<hyIProperty> item;
  EXPECT_EQ(Nodes(p)->GetItem(count - 1, item.Receive()), NS_OK) << p.Name() << ": count too high";
  EXPECT_EQ(Nodes(p)->GetItem(count, item.Receive()), NS_ERROR_FAILURE) << p.Name() << ": too low";
}

// An index slot is called first with the scratch word's address as the index: far outside any
// list, so the method refuses it and leaves its result alone, while a getter of an integer
// sitting in the slot writes there instead of through a small number taken as a pointer.
bool IndexGuard(Probe& p) {
  const Scratch scratch;
  void* out = kUnwrittenPointer;
  const std::uint32_t result = p.Call({scratch.word(), W(&out)});
  if (!scratch.Intact(p)) return false;
  if (scratch.AsInteger() < 0 || scratch.AsInteger() >= 1000) {
    EXPECT_EQ(result, NS_ERROR_FAILURE) << p.Name() << " with an index far outside";
    EXPECT_EQ(out, kUnwrittenPointer) << p.Name() << " with an index far outside wrote its result";
  }
  return true;
}

void GetItemProbe(Probe& p) {
  if (!IndexGuard(p)) return;
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({Int(0), W(&out)}), NS_OK) << p.Name();
  if (!GaveObject(p, out, blocks)) return;
  Ref<nsISupports> first = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  EXPECT_EQ(IdOf(first.get()), "ConnectionNode") << p.Name();
  for (PRInt32 outside : {-1, 1000}) {
    out = kUnwrittenPointer;
    EXPECT_EQ(p.Call({Int(outside), W(&out)}), NS_ERROR_FAILURE) << p.Name() << "(" << outside << ")";
    EXPECT_EQ(out, kUnwrittenPointer) << p.Name() << "(" << outside << ") wrote its result";
  }
}

// ------------------------------------------------------------------------------------------
// The value interfaces.

PRInt32 ReadInteger(Probe& p, const void* object) {
  PRInt32 value = kUnwritten;
  EXPECT_EQ(p.CallOn(object, {W(&value)}), NS_OK) << p.Name();
  return value;
}

void IntegerGetValueProbe(Probe& p) {
  EXPECT_EQ(ReadInteger(p, p.self), p.facts().number) << p.Name() << ": the default";
  ChangeValue(p.objects, p.facts().id);
  EXPECT_EQ(ReadInteger(p, p.self), Number(p.objects, p.facts().id)) << p.Name() << " after a change";
  EXPECT_NE(Number(p.objects, p.facts().id), p.facts().number);
}

void BooleanSetValueProbe(Probe& p) {
  // Any integer is stored as it is.
  const Scratch scratch;
  EXPECT_EQ(p.Call({scratch.word()}), NS_OK) << p.Name();
  if (!scratch.Intact(p)) return;
  EXPECT_EQ(Number(p.objects, p.facts().id), scratch.AsInteger()) << p.Name();
  EXPECT_EQ(p.Call({Int(0)}), NS_OK) << p.Name();
  EXPECT_EQ(Number(p.objects, p.facts().id), 0) << p.Name();
  EXPECT_EQ(ExplicitlySet(p.objects, p.facts().id), 1) << p.Name();
}

void NumericSetValueProbe(Probe& p) {
  // Inside the bounds a value is taken and marked; outside it fails and changes nothing.
  const Facts& f = p.facts();
  const Scratch scratch;
  const bool inside = scratch.AsInteger() >= f.lower && scratch.AsInteger() <= f.upper;
  EXPECT_EQ(p.Call({scratch.word()}), inside ? NS_OK : NS_ERROR_FAILURE) << p.Name();
  if (!scratch.Intact(p)) return;
  EXPECT_EQ(Number(p.objects, f.id), inside ? scratch.AsInteger() : f.number) << p.Name();
  const PRInt32 within = f.lower + 1;
  EXPECT_EQ(p.Call({Int(within)}), NS_OK) << p.Name();
  EXPECT_EQ(Number(p.objects, f.id), within) << p.Name();
  EXPECT_EQ(ExplicitlySet(p.objects, f.id), 1) << p.Name();
  EXPECT_EQ(p.Call({Int(f.upper + 1)}), NS_ERROR_FAILURE) << p.Name() << " above the bounds";
  EXPECT_EQ(Number(p.objects, f.id), within) << p.Name() << " took a value above the bounds";
}

// The same slot through the numeric view of a property without bounds.
Ref<hyINumericProperty> Unbounded(const Probe& p) {
  return p.objects.Get<hyINumericProperty>("HardwareBreakpointUnits");
}

void GetHasBoundsProbe(Probe& p) {
  EXPECT_EQ(ReadInteger(p, p.self), 1) << p.Name();
  Ref<hyINumericProperty> unbounded = Unbounded(p);
  ASSERT_TRUE(unbounded);
  EXPECT_EQ(ReadInteger(p, unbounded.get()), 0) << p.Name() << " without bounds";
}

void BoundProbe(Probe& p, PRInt32 expected) {
  EXPECT_EQ(ReadInteger(p, p.self), expected) << p.Name();
  Ref<hyINumericProperty> unbounded = Unbounded(p);
  ASSERT_TRUE(unbounded);
  PRInt32 value = kUnwritten;
  EXPECT_EQ(p.CallOn(unbounded.get(), {W(&value)}), NS_ERROR_FAILURE) << p.Name() << " without bounds";
  EXPECT_EQ(value, kUnwritten) << p.Name() << " without bounds wrote its result";
}
void GetLowerProbe(Probe& p) { BoundProbe(p, p.facts().lower); }
void GetUpperProbe(Probe& p) { BoundProbe(p, p.facts().upper); }

std::optional<std::string> ReadString(Probe& p, std::initializer_list<Word> before = {}) {
  const long blocks = Blocks();
  char* out = static_cast<char*>(kUnwrittenPointer);
  std::vector<Word> args(before);
  args.push_back(W(&out));
  const std::uint32_t result =
      args.size() == 1 ? p.Call({args[0]}) : p.Call({args[0], args[1]});
  EXPECT_EQ(result, NS_OK) << p.Name();
  return FreshString(p, out, blocks);
}

void StringGetValueProbe(Probe& p) {
  if (auto text = ReadString(p)) {
    EXPECT_EQ(*text, p.facts().text) << p.Name() << ": the default";
  }
  p.objects.Get<hyIStringProperty>(p.facts().id)->SetValue("set by name");
  if (auto text = ReadString(p)) {
    EXPECT_EQ(*text, "set by name") << p.Name() << " after a change";
  }
}

void StringSetValueProbe(Probe& p) {
  const InText text("set through the slot");
  EXPECT_EQ(p.Call({text.word()}), NS_OK) << p.Name();
  if (!text.Intact(p)) return;
  EXPECT_EQ(StringValue(p.objects, p.facts().id), "set through the slot") << p.Name();
  EXPECT_EQ(ExplicitlySet(p.objects, p.facts().id), 1) << p.Name();
}

void GetValueCountProbe(Probe& p) {
  EXPECT_EQ(ReadInteger(p, p.self), p.facts().valueCount) << p.Name();
}

void GetValueAtProbe(Probe& p) {
  if (!IndexGuard(p)) return;
  if (auto value = ReadString(p, {Int(p.facts().sampleIndex)})) {
    EXPECT_EQ(*value, p.facts().sampleValue) << p.Name();
  }
  for (PRInt32 outside : {-1, p.facts().valueCount}) {
    char* out = static_cast<char*>(kUnwrittenPointer);
    EXPECT_EQ(p.Call({Int(outside), W(&out)}), NS_ERROR_FAILURE) << p.Name() << "(" << outside << ")";
    EXPECT_EQ(out, kUnwrittenPointer) << p.Name() << "(" << outside << ") wrote its result";
  }
}

void GetActionProbe(Probe& p) {
  if (auto action = ReadString(p)) {
    EXPECT_EQ(*action, p.facts().text) << p.Name();
  }
}

// ------------------------------------------------------------------------------------------
// hyINode and hyIGroup.

void ListingProbe(Probe& p, const char* expected) {
  const Facts& f = p.facts();
  if (f.hiddenChild != nullptr) p.objects.Property(f.hiddenChild)->SetVisible(0);
  const long blocks = Blocks();
  void* out = kUnwrittenPointer;
  EXPECT_EQ(p.Call({W(&out)}), NS_OK) << p.Name();
  if (!GaveObject(p, out, blocks)) return;
  Ref<nsISupports> given = Ref<nsISupports>::Adopt(static_cast<nsISupports*>(out));
  Ref<hyIProperties> children = QueryTo<hyIProperties>(given);
  ASSERT_TRUE(children) << p.Name() << " gave an object that is no collection";
  EXPECT_EQ(Ids(children.get()), expected) << p.Name();
}
void GetVisibleChildrenProbe(Probe& p) { ListingProbe(p, p.facts().visibleChildren); }
void GetChildrenProbe(Probe& p) { ListingProbe(p, p.facts().allChildren); }

// ------------------------------------------------------------------------------------------
// The events: the set's property-changed event and its value-changed event.

template <class Event>
Event* EventOf(const Probe& p) {
  return static_cast<Event*>(p.self);
}

// What a raise is given, harmless also to a Subscribe or Unsubscribe sitting in its slot: its
// first word points to a vtable whose functions only count their calls, so such a method,
// which takes or drops a reference, is seen in the count; a raise hands it on untouched. For
// the string event the block itself is the trap: that word, then the text.
int trapCalls = 0;
nsresult NS_STDCALL TrapQueryInterface(void*, const nsID*, void** result) {
  ++trapCalls;
  *result = nullptr;
  return NS_ERROR_NO_INTERFACE;
}
nsrefcnt NS_STDCALL TrapCount(void*) {
  ++trapCalls;
  return 1;
}
nsresult NS_STDCALL TrapOnEvent(void*, const void*) {
  ++trapCalls;
  return NS_OK;
}
template <class Listener>
void* const* TrapVtable() {
  static void* const table[] = {nullptr, const_cast<std::type_info*>(&typeid(Listener)),
                                reinterpret_cast<void*>(&TrapQueryInterface),
                                reinterpret_cast<void*>(&TrapCount),
                                reinterpret_cast<void*>(&TrapCount),
                                reinterpret_cast<void*>(&TrapOnEvent)};
  return table + 2;
}
void ExpectNoTrapCall(const Probe& p) {
  EXPECT_EQ(trapCalls, 0) << p.Name() << " took its argument for a listener: Subscribe or "
                          << "Unsubscribe sits in this slot";
}

void ObjectRaiseProbe(Probe& p) {
  std::vector<nsISupports*> got;
  auto listener = VarelleClient::ObjectListener::Make([&got](nsISupports* s) { got.push_back(s); });
  EventOf<hyIObjectEvent>(p)->Subscribe(listener.get());
  // Static: an event that took it for a listener keeps it until the set goes.
  static void* const* const trap = TrapVtable<hyIObjectEventListener>();
  trapCalls = 0;
  EXPECT_EQ(p.Call({W(&trap)}), NS_OK) << p.Name();
  EventOf<hyIObjectEvent>(p)->Unsubscribe(listener.get());
  ExpectNoTrapCall(p);
  ASSERT_EQ(got.size(), 1u) << p.Name() << " did not reach the listener once";
  EXPECT_EQ(got[0], static_cast<const void*>(&trap)) << p.Name() << " handed on another subject";
}

void StringRaiseProbe(Probe& p) {
  std::vector<std::string> texts;
  auto listener = StringRecorder(texts);
  EventOf<hyIStringEvent>(p)->Subscribe(listener.get());
  void* const* const trap = TrapVtable<hyIStringEventListener>();
  const char raised[] = "raised through the slot";
  char* block = static_cast<char*>(QM_HY_NS_Alloc(sizeof trap + sizeof raised));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, &trap, sizeof trap);
  std::memcpy(block + sizeof trap, raised, sizeof raised);
  const std::string text = block;  // the vtable word's bytes up to the first NUL
  const long blocks = Blocks();
  trapCalls = 0;
  EXPECT_EQ(p.Call({W(block)}), NS_OK) << p.Name();
  EventOf<hyIStringEvent>(p)->Unsubscribe(listener.get());
  ExpectNoTrapCall(p);
  EXPECT_EQ(texts, std::vector<std::string>{text}) << p.Name();
  EXPECT_EQ(Blocks(), blocks - 1) << p.Name() << " did not take the block over";
}

// Subscribe, Teardown and Unsubscribe of either event, with a host listener of its kind.
template <class Event, class Listener>
struct EventProbes {
  static Ref<Listener> Recorder(std::vector<std::string>& got);

  static void Teardown(Probe& p) {
    std::vector<std::string> got;
    auto listener = Recorder(got);
    EventOf<Event>(p)->Subscribe(listener.get());
    EXPECT_EQ(p.Call({}), NS_OK) << p.Name();
    EXPECT_EQ(Count(listener.get()), 1u) << p.Name() << " kept the listener";
    ChangeValue(p.objects, kChanged);
    EXPECT_EQ(Joined(got), "") << p.Name() << " left the listener subscribed";
    EventOf<Event>(p)->Unsubscribe(listener.get());
  }

  static void Subscribe(Probe& p) {
    std::vector<std::string> got;
    auto listener = Recorder(got);
    EXPECT_EQ(p.Call({W(listener.get())}), NS_OK) << p.Name();
    EXPECT_EQ(Count(listener.get()), 2u) << p.Name() << " holds no reference to the listener";
    ChangeValue(p.objects, kChanged);
    EXPECT_EQ(Joined(got), kChanged) << p.Name();
    EventOf<Event>(p)->Unsubscribe(listener.get());
    EXPECT_EQ(p.Call({0}), NS_ERROR_NULL_POINTER) << p.Name() << "(null)";
  }

  static void Unsubscribe(Probe& p) {
    std::vector<std::string> got;
    auto listener = Recorder(got);
    EventOf<Event>(p)->Subscribe(listener.get());
    EXPECT_EQ(p.Call({W(listener.get())}), NS_OK) << p.Name();
    EXPECT_EQ(Count(listener.get()), 1u) << p.Name() << " kept the listener";
    ChangeValue(p.objects, kChanged);
    EXPECT_EQ(Joined(got), "") << p.Name() << " left the listener subscribed";
    EXPECT_EQ(p.Call({W(listener.get())}), NS_ERROR_FAILURE) << p.Name() << " of one not subscribed";
  }
};
template <>
Ref<VarelleClient::ObjectListener> EventProbes<hyIObjectEvent, VarelleClient::ObjectListener>::Recorder(
    std::vector<std::string>& got) {
  return ObjectRecorder(got);
}
template <>
Ref<VarelleClient::StringListener> EventProbes<hyIStringEvent, VarelleClient::StringListener>::Recorder(
    std::vector<std::string>& got) {
  return StringRecorder(got);
}
using ObjectEventProbes = EventProbes<hyIObjectEvent, VarelleClient::ObjectListener>;
using StringEventProbes = EventProbes<hyIStringEvent, VarelleClient::StringListener>;

// ------------------------------------------------------------------------------------------
// The host's listeners, made from the table (RawListener). Each host function records its call.

RawListener* Self(void* self) { return static_cast<RawListener*>(self); }

nsresult NS_STDCALL HostQueryInterface(void* self, const nsID* /*iid*/, void** result) {
  ++Self(self)->calls[0];
  *result = nullptr;
  return NS_ERROR_NO_INTERFACE;
}
nsrefcnt NS_STDCALL HostAddRef(void* self) {
  ++Self(self)->calls[1];
  return ++Self(self)->refs;
}
nsrefcnt NS_STDCALL HostRelease(void* self) {
  ++Self(self)->calls[2];
  return --Self(self)->refs;
}
nsresult NS_STDCALL HostObjectOnEvent(void* self, nsISupports* subject) {
  ++Self(self)->calls[3];
  Self(self)->ids.push_back(IdOf(subject));
  return NS_OK;
}
nsresult NS_STDCALL HostStringOnEvent(void* self, const char* text) {
  ++Self(self)->calls[3];
  Self(self)->ids.push_back(text != nullptr ? text : "(null)");
  return NS_OK;
}

// The set's event of the host listener's kind, to which the probes subscribe it.
class HostEvent {
public:
  explicit HostEvent(Probe& p)
      : listener_(&p.objects.listener),
        object_(p.view.iid().Equals(hyIObjectEventListener::GetIID())) {
    if (object_) {
      objectEvent_ = PropertyChangedEvent(p.objects);
    } else {
      stringEvent_ = ValueChangedEvent(p.objects);
    }
  }
  nsresult Subscribe() {
    return object_ ? objectEvent_->Subscribe(reinterpret_cast<hyIObjectEventListener*>(listener_))
                   : stringEvent_->Subscribe(reinterpret_cast<hyIStringEventListener*>(listener_));
  }
  nsresult Unsubscribe() {
    return object_
               ? objectEvent_->Unsubscribe(reinterpret_cast<hyIObjectEventListener*>(listener_))
               : stringEvent_->Unsubscribe(reinterpret_cast<hyIStringEventListener*>(listener_));
  }

private:
  RawListener* listener_;
  bool object_;
  Ref<hyIObjectEvent> objectEvent_;
  Ref<hyIStringEvent> stringEvent_;
};

// Subscribe, one value change, unsubscribe.
void HostRoundTrip(Probe& p) {
  HostEvent event(p);
  ASSERT_EQ(event.Subscribe(), NS_OK);
  ChangeValue(p.objects, kChanged);
  EXPECT_EQ(event.Unsubscribe(), NS_OK);
}

void HostQueryInterfaceProbe(Probe& p) {
  // The library has no reason to ask a listener for an interface: a call here means it reached
  // slot 0 for another method.
  HostRoundTrip(p);
  EXPECT_EQ(p.objects.listener.calls[0], 0) << p.Name() << " was called by the library";
}

void HostAddRefProbe(Probe& p) {
  HostEvent event(p);
  ASSERT_EQ(event.Subscribe(), NS_OK);
  EXPECT_EQ(p.objects.listener.calls[1], 1) << p.Name() << " not reached by Subscribe";
  EXPECT_EQ(p.objects.listener.refs, 2u) << p.Name();
  EXPECT_EQ(event.Unsubscribe(), NS_OK);
}

void HostReleaseProbe(Probe& p) {
  HostRoundTrip(p);
  EXPECT_GE(p.objects.listener.calls[2], 1) << p.Name() << " not reached by Unsubscribe";
  EXPECT_EQ(p.objects.listener.calls[2], p.objects.listener.calls[1]) << p.Name();
  EXPECT_EQ(p.objects.listener.refs, 1u) << p.Name() << ": the library kept a reference";
}

void HostOnEventProbe(Probe& p) {
  HostRoundTrip(p);
  EXPECT_EQ(p.objects.listener.calls[3], 1) << p.Name() << " not reached by the raise";
  EXPECT_EQ(Joined(p.objects.listener.ids), kChanged) << p.Name();
}

void* Fn(nsresult(NS_STDCALL* f)(void*, const nsID*, void**)) { return reinterpret_cast<void*>(f); }
void* Fn(nsrefcnt(NS_STDCALL* f)(void*)) { return reinterpret_cast<void*>(f); }
void* Fn(nsresult(NS_STDCALL* f)(void*, nsISupports*)) { return reinterpret_cast<void*>(f); }
void* Fn(nsresult(NS_STDCALL* f)(void*, const char*)) { return reinterpret_cast<void*>(f); }

// ------------------------------------------------------------------------------------------
// Subjects: a live object for each layout.

void* Hold(Objects& o, Ref<nsISupports> view) {
  o.hold = std::move(view);
  return o.hold.get();
}
void* TheManager(Objects& o, const Layout&) { return Hold(o, Ref<nsISupports>(o.manager.get())); }
void* TheSecondManager(Objects& o, const Layout&) {
  return Hold(o, Ref<nsISupports>(QueryTo<hyIVarelleManager2>(o.manager).get()));
}
void* TheSet(Objects& o, const Layout&) { return Hold(o, Ref<nsISupports>(o.set.get())); }
void* TheSetEvents(Objects& o, const Layout&) {
  return Hold(o, Ref<nsISupports>(QueryTo<hyIVarelleEvents>(o.set).get()));
}
void* TheNodes(Objects& o, const Layout&) {
  Ref<hyIProperties> nodes;
  o.set->GetNodes(nodes.Receive());
  return Hold(o, Ref<nsISupports>(nodes.get()));
}
void* TheProperty(Objects& o, const Layout& layout) {
  Ref<hyIProperty> property = o.Property(layout.facts->id);
  if (!property) return nullptr;
  void* view = nullptr;
  if (NS_FAILED(property->QueryInterface(layout.iid(), &view))) return nullptr;
  return Hold(o, Ref<nsISupports>::Adopt(static_cast<nsISupports*>(view)));
}
void* ThePropertyChangedEvent(Objects& o, const Layout&) {
  return Hold(o, Ref<nsISupports>(PropertyChangedEvent(o).get()));
}
void* TheValueChangedEvent(Objects& o, const Layout&) {
  return Hold(o, Ref<nsISupports>(ValueChangedEvent(o).get()));
}
void* TheHostListener(Objects& o, const Layout& layout);

// ------------------------------------------------------------------------------------------
// The sample database's properties the layouts are probed on (all in the ARVENQ set).

const Facts kAnyProperty{"HardwareBreakpointUnits", "Hardware Breakpoint Units", "BreakpointGroup",
                         1, /*readOnly*/ true};
const Facts kBoolean{"HaltAfterReset", "Halt the Core After Reset", "ResetGroup", 0, false, false,
                     /*number*/ 1};
const Facts kNumeric{"ResetDelayMs", "Delay After Reset (ms)", "ResetGroup", 1, false, false,
                     /*number*/ 50, /*lower*/ 0, /*upper*/ 10000};
const Facts kString{"InitScriptPath", "Target Initialization Script", "StartupGroup", 4, false,
                    /*noDefault*/ true, 0, 0, 0, /*text*/ ""};
const Facts kStringList{"StartupSymbol", "Stop at Symbol", "StartupGroup", 2, false, false, 0, 0, 0,
                        "main", /*values*/ 3, 1, "_start"};
const Facts kChoiceList{"MemoryAccessWidth", "Default Access Width", "MemoryAccessGroup", 3, false,
                        false, 0, 0, 0, "Automatic", /*values*/ 4, 2, "16-bit"};
const Facts kText{"StartupNote", "The initialization script runs after reset and before the download.",
                  "StartupGroup", 7};
const Facts kButton{"ProbeSelfTest", "Run Probe Self-Test", "DebugInterfaceGroup", 8, false, false, 0,
                    0, 0, /*action*/ "probe.selfTest"};
const Facts kNode{"ResetStartupNode", "Reset and Startup", "", 5, false, false, 0, 0, 0, "", 0, 0, "",
                  /*hidden*/ "StartupGroup", "ResetGroup", "ResetGroup,StartupGroup"};
const Facts kGroup{"DebugInterfaceGroup", "Debug Interface", "ConnectionNode", 6, false, false, 0, 0,
                   0, "", 0, 0, "", nullptr, "DebugInterface,ProbeSelfTest",
                   "DebugInterface,ProbeFirmwareCheck,ProbeSelfTest"};

#define IID_OF(I) &I::GetIID

// The layouts, from the interface tables. Slot numbers count from the start of the vtable; a
// derived interface's own slots follow its base's, and nsISupports's three come first in all.
const std::vector<Layout> kLayouts = {
    {"nsISupports", nullptr, IID_OF(nsISupports), nullptr, false, nullptr,
     {{0, "QueryInterface", kQuery, QueryInterfaceProbe, Fn(HostQueryInterface),
       HostQueryInterfaceProbe},
      {1, "AddRef", kNoArguments, AddRefProbe, Fn(HostAddRef), HostAddRefProbe},
      {2, "Release", kNoArguments, ReleaseProbe, Fn(HostRelease), HostReleaseProbe}}},

    {"hyIVarelleManager", "nsISupports", IID_OF(hyIVarelleManager), TheManager, false, nullptr,
     {{3, "CreateGenericPropertySet", kOutObject, CreateGenericPropertySetProbe},
      {4, "CreatePropertySet", kInStringOutObject, CreatePropertySetProbe},
      {5, "GetPropertySet", kNameIsaOut, GetPropertySetProbe},
      {6, "GetPropertySetWithOptions", kNameIsaOptionArraysOut, GetPropertySetWithOptionsProbe},
      {7, "GetPropertySetFromDatabase", kNameIsaDatabaseMapOut, GetPropertySetFromDatabaseProbe},
      {8, "RemovePropertySet", kInString, RemovePropertySetProbe},
      {9, "GetDatabaseFileName", kOutString, GetDatabaseFileNameProbe},
      {10, "SetDatabaseFileName", kInString, SetDatabaseFileNameProbe}}},

    {"hyIVarelleManager2", "nsISupports", IID_OF(hyIVarelleManager2), TheSecondManager, false,
     nullptr, {{3, "GetPropertySetFromPath", kNameIsaPathMapOut, GetPropertySetFromPathProbe}}},

    {"hyIVarelle", "nsISupports", IID_OF(hyIVarelle), TheSet, false, nullptr,
     {{3, "GetName", kOutString, SetGetNameProbe},
      {4, "GetTarget", kOutString, SetGetTargetProbe},
      {5, "GetNodes", kOutObject, GetNodesProbe},
      {6, "GetProperty", kInStringOutObject, GetPropertyProbe},
      {7, "SaveValues", kOutString, SaveValuesProbe},
      {8, "SavePropertyValues", kInStringOutString, SavePropertyValuesProbe},
      {9, "LoadValues", kInString, LoadValuesProbe},
      {10, "LoadDefaultValues", kInString, LoadDefaultValuesProbe},
      {11, "RestoreDefaults", kNoArguments, RestoreDefaultsProbe},
      {12, "GetPropertyChangedEvent", kOutObject, GetPropertyChangedEventProbe}}},

    {"hyIVarelleEvents", "nsISupports", IID_OF(hyIVarelleEvents), TheSetEvents, false, nullptr,
     {{3, "GetDisableStatusChangedEvent", kOutObject, GetDisableStatusChangedEventProbe},
      {4, "GetPropertyValueChangedEvent", kOutObject, GetPropertyValueChangedEventProbe}}},

    {"hyIProperty", "nsISupports", IID_OF(hyIProperty), TheProperty, false, &kAnyProperty,
     {{3, "GetId", kOutString, GetIdProbe},
      {4, "GetName", kOutString, GetNameProbe},
      {5, "SetName", kInString, SetNameProbe},
      {6, "GetDisabled", kOutBoolean, GetDisabledProbe},
      {7, "SetDisabled", kInBoolean, SetDisabledProbe},
      {8, "GetReadOnly", kOutBoolean, GetReadOnlyProbe},
      {9, "GetVisible", kOutBoolean, GetVisibleProbe},
      {10, "SetVisible", kInBoolean, SetVisibleProbe},
      {11, "GetNoDefault", kOutBoolean, GetNoDefaultProbe},
      {12, "GetExplicitlySet", kOutBoolean, GetExplicitlySetProbe},
      {13, "GetParent", kOutObject, GetParentProbe},
      {14, "GetType", kOutInteger, GetTypeProbe}}},

    {"hyIBooleanProperty", "hyIProperty", IID_OF(hyIBooleanProperty), TheProperty, false, &kBoolean,
     {{15, "GetValue", kOutInteger, IntegerGetValueProbe},
      {16, "SetValue", kInInteger, BooleanSetValueProbe}}},

    {"hyINumericProperty", "hyIProperty", IID_OF(hyINumericProperty), TheProperty, false, &kNumeric,
     {{15, "GetValue", kOutInteger, IntegerGetValueProbe},
      {16, "SetValue", kInInteger, NumericSetValueProbe},
      {17, "GetHasBounds", kOutBoolean, GetHasBoundsProbe},
      {18, "GetLower", kOutInteger, GetLowerProbe},
      {19, "GetUpper", kOutInteger, GetUpperProbe}}},

    {"hyIStringProperty", "hyIProperty", IID_OF(hyIStringProperty), TheProperty, false, &kString,
     {{15, "GetValue", kOutString, StringGetValueProbe},
      {16, "SetValue", kInString, StringSetValueProbe}}},

    {"hyIStringListProperty", "hyIStringProperty", IID_OF(hyIStringListProperty), TheProperty, false,
     &kStringList,
     {{17, "GetValueCount", kOutInteger, GetValueCountProbe},
      {18, "GetValueAt", kInIntegerOutString, GetValueAtProbe}}},

    {"hyIChoiceListProperty", "hyIStringProperty", IID_OF(hyIChoiceListProperty), TheProperty, false,
     &kChoiceList,
     {{17, "GetValueCount", kOutInteger, GetValueCountProbe},
      {18, "GetValueAt", kInIntegerOutString, GetValueAtProbe}}},

    {"hyITextProperty", "hyIProperty", IID_OF(hyITextProperty), TheProperty, false, &kText, {}},

    {"hyIButton", "hyIProperty", IID_OF(hyIButton), TheProperty, false, &kButton,
     {{15, "GetAction", kOutString, GetActionProbe}}},

    {"hyINode", "hyIProperty", IID_OF(hyINode), TheProperty, false, &kNode,
     {{15, "GetVisibleChildren", kOutObject, GetVisibleChildrenProbe},
      {16, "GetChildren", kOutObject, GetChildrenProbe}}},

    {"hyIGroup", "hyIProperty", IID_OF(hyIGroup), TheProperty, false, &kGroup,
     {{15, "GetVisibleChildren", kOutObject, GetVisibleChildrenProbe},
      {16, "GetChildren", kOutObject, GetChildrenProbe}}},

    {"hyIProperties", "nsISupports", IID_OF(hyIProperties), TheNodes, false, nullptr,
     {{3, "GetCount", kOutInteger, GetCountProbe},
      {4, "GetItem", kInIntegerOutObject, GetItemProbe}}},

    {"hyIObjectEvent", "nsISupports", IID_OF(hyIObjectEvent), ThePropertyChangedEvent, false, nullptr,
     {{3, "Raise", kInObject, ObjectRaiseProbe},
      {4, "Teardown", kNoArguments, ObjectEventProbes::Teardown},
      {5, "Subscribe", kInObject, ObjectEventProbes::Subscribe},
      {6, "Unsubscribe", kInObject, ObjectEventProbes::Unsubscribe}}},

    {"hyIStringEvent", "nsISupports", IID_OF(hyIStringEvent), TheValueChangedEvent, false, nullptr,
     {{3, "Raise", kInBlock, StringRaiseProbe},
      {4, "Teardown", kNoArguments, StringEventProbes::Teardown},
      {5, "Subscribe", kInObject, StringEventProbes::Subscribe},
      {6, "Unsubscribe", kInObject, StringEventProbes::Unsubscribe}}},

    {"hyIObjectEventListener", "nsISupports", IID_OF(hyIObjectEventListener), TheHostListener, true,
     nullptr, {{3, "OnEvent", kInObject, nullptr, Fn(HostObjectOnEvent), HostOnEventProbe}}},

    {"hyIStringEventListener", "nsISupports", IID_OF(hyIStringEventListener), TheHostListener, true,
     nullptr, {{3, "OnEvent", kInString, nullptr, Fn(HostStringOnEvent), HostOnEventProbe}}},
};

const Layout* Find(const char* name) {
  for (const Layout& layout : kLayouts)
    if (std::strcmp(layout.name, name) == 0) return &layout;
  return nullptr;
}

// Every slot of a layout, its bases' first: (the layout that declares it, the method).
std::vector<std::pair<const Layout*, const Method*>> SlotsOf(const Layout& layout) {
  std::vector<const Layout*> chain;
  for (const Layout* l = &layout; l != nullptr; l = l->base != nullptr ? Find(l->base) : nullptr)
    chain.insert(chain.begin(), l);
  std::vector<std::pair<const Layout*, const Method*>> slots;
  for (const Layout* l : chain)
    for (const Method& m : l->own) slots.emplace_back(l, &m);
  return slots;
}

void* TheHostListener(Objects& o, const Layout& layout) {
  // The Itanium C++ ABI's two words before the slots: the offset to the top and the type.
  const std::type_info& type = layout.iid().Equals(hyIObjectEventListener::GetIID())
                                   ? typeid(hyIObjectEventListener)
                                   : typeid(hyIStringEventListener);
  o.vtable = {nullptr, const_cast<std::type_info*>(&type)};
  for (const auto& [owner, method] : SlotsOf(layout)) o.vtable.push_back(method->hostFunction);
  o.listener.vtable = o.vtable.data() + 2;
  return &o.listener;
}

// ------------------------------------------------------------------------------------------
// The walker.

class SlotTable : public ::testing::TestWithParam<const Layout*> {
protected:
  void SetUp() override {
    ASSERT_NE(library.Export(), nullptr) << library.Error();
    for (int signal : kFatalSignals) std::signal(signal, ReportFatalSignal);
  }
  void TearDown() override {
    for (int signal : kFatalSignals) std::signal(signal, SIG_DFL);
  }

  Library library;
};

TEST_P(SlotTable, EverySlotDoesWhatTheTableSays) {
  const Layout& layout = *GetParam();
  const auto slots = SlotsOf(layout);
  for (std::size_t index = 0; index < slots.size(); ++index) {
    const Layout& owner = *slots[index].first;
    const Method& method = *slots[index].second;
    ASSERT_EQ(method.slot, static_cast<int>(index))
        << "the table lists " << owner.name << "::" << method.name << " out of order";
    const ProbeFn probe = layout.byHost ? method.hostProbe : method.probe;
    ASSERT_NE(probe, nullptr) << owner.name << "::" << method.name << " has no probe";

    // Fresh objects for every slot: what one probe changes, or a probe that stopped half-way,
    // cannot hide or cause another's failure, so the walk goes on to the last slot.
    Objects objects(library.Export());
    ASSERT_TRUE(objects.set);
    void* self = layout.subject(objects, layout);
    ASSERT_NE(self, nullptr) << "no live object answers " << layout.name;
    Probe p(objects, self, layout, owner, method);
    SCOPED_TRACE(p.Name() + " " + method.shape.text);
    probe(p);
  }
}

std::vector<const Layout*> Walked() {
  std::vector<const Layout*> walked;
  for (const Layout& layout : kLayouts)
    if (layout.subject != nullptr) walked.push_back(&layout);
  return walked;
}

INSTANTIATE_TEST_SUITE_P(Interfaces, SlotTable, ::testing::ValuesIn(Walked()),
                         [](const ::testing::TestParamInfo<const Layout*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
