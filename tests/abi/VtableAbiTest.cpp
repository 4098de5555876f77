// Calls the library as a host does: it loads the library, binds the export by name and calls
// interface methods through the raw vtables, by the slot numbers of the interface tables,
// pushing the arguments itself (HostCalls.h). On 32-bit Windows every call checks the stack
// pointer: a __stdcall method pops its arguments and `this`, the __cdecl export leaves them for
// the caller. A method built with the other convention, or a slot that moved, shows here as a
// stack imbalance or a wrong answer, not as a crash somewhere later. Written against the
// interface headers and the OS layer only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "HostCalls.h"
#include "VarelleContract.h"
#include "hyINumericProperty.h"
#include "hyIObjectEvent.h"
#include "hyIObjectEventListener.h"
#include "hyIProperties.h"
#include "hyIProperty.h"
#include "hyIVarelle.h"
#include "hyIVarelleManager.h"
#include "xpcom/Memory.h"

namespace {

using namespace AbiHost;

// A method call through slot `slot` of the interface pointer `self`: `this` first, then the
// arguments. A __stdcall method leaves the stack as it found it.
Word CallSlot(const void* self, int slot, std::initializer_list<Word> args) {
  Word all[kMaxWords] = {W(self)};
  int count = 1;
  for (Word w : args) all[count++] = w;
  const Call call = CallRaw(SlotOf(self, slot), all, count);
  EXPECT_EQ(call.stackDelta, 0) << "slot " << slot << " with " << count
                                << " words left the stack unbalanced";
  return call.result;
}

// The slots of the interface tables.
namespace Slot {
constexpr int kQueryInterface = 0, kAddRef = 1, kRelease = 2;
// hyIVarelleManager
constexpr int kGetPropertySet = 5, kGetDatabaseFileName = 9;
// hyIVarelle
constexpr int kSetGetName = 3, kSetGetTarget = 4, kGetNodes = 5, kGetProperty = 6,
              kSaveValues = 7, kGetPropertyChangedEvent = 12;
// hyIProperties
constexpr int kGetCount = 3, kGetItem = 4;
// hyIProperty
constexpr int kGetId = 3, kGetType = 14;
// hyINumericProperty, after the twelve hyIProperty methods
constexpr int kNumericGetValue = 15, kNumericSetValue = 16;
// hyIObjectEvent
constexpr int kSubscribe = 5, kUnsubscribe = 6;
}  // namespace Slot

std::string TakeString(char* text) {
  std::string copy = text != nullptr ? text : "";
  QM_HY_NS_Free(text);
  return copy;
}

// A host's listener, implemented with the interface macros; the library calls it back.
class Listener final : public hyIObjectEventListener {
public:
  NS_IMETHOD QueryInterface(const nsID& iid, void** result) override {
    if (iid.Equals(hyIObjectEventListener::GetIID()) || iid.Equals(nsISupports::GetIID())) {
      *result = static_cast<hyIObjectEventListener*>(this);
      AddRef();
      return NS_OK;
    }
    *result = nullptr;
    return NS_ERROR_NO_INTERFACE;
  }
  NS_IMETHOD_(nsrefcnt) AddRef() override { return ++count; }
  NS_IMETHOD_(nsrefcnt) Release() override { return --count; }
  NS_IMETHOD OnEvent(nsISupports* subject) override {
    ++events;
    hyIProperty* property = nullptr;
    if (subject != nullptr &&
        NS_SUCCEEDED(subject->QueryInterface(hyIProperty::GetIID(),
                                             reinterpret_cast<void**>(&property)))) {
      char* id = nullptr;
      property->GetId(&id);
      lastId = TakeString(id);
      property->Release();
    }
    return NS_OK;
  }
  nsrefcnt count = 0;
  int events = 0;
  std::string lastId;
};

class VtableAbi : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(library.Export(), nullptr) << library.Error();
    create = library.Export();
  }

  // The export, called as the host's function-pointer type declares it: __cdecl, so the
  // caller pops its four arguments.
  nsresult CreateManager(const char* contract, void** result) {
    const Call call = CallExport(create, contract, hyIVarelleManager::GetIID(), result);
    EXPECT_EQ(call.stackDelta, CallerPops(4))
        << "the export does not leave its arguments to the caller";
    return call.result;
  }

  Library library;
  void* create = nullptr;
};

#if defined(__i386__)
TEST(VtableAbiChecker, SeesAConventionMismatch) {
  // A __cdecl function called as if it were a method: the checker must see the words left.
  struct Cdecl {
    static Word __cdecl Sum(Word a, Word b) { return a + b; }
    static Word __stdcall StdSum(Word a, Word b) { return a + b; }
    // A member function's convention: the first word in ECX, the callee pops the rest.
    static Word __attribute__((thiscall)) ThisSum(Word self, Word b) { return self + b; }
  };
  const Call callerPops = CallRaw(reinterpret_cast<void*>(&Cdecl::Sum), {2, 3});
  EXPECT_EQ(callerPops.result, 5u);
  EXPECT_EQ(callerPops.stackDelta, -8);
  const Call calleePops = CallRaw(reinterpret_cast<void*>(&Cdecl::StdSum), {2, 3});
  EXPECT_EQ(calleePops.result, 5u);
  EXPECT_EQ(calleePops.stackDelta, 0);
  // Called as a method, with `this` pushed as well: it sees `this` in ECX and takes the pushed
  // one for its argument, and pops one word less.
  const Call memberPops = CallRaw(reinterpret_cast<void*>(&Cdecl::ThisSum), {2, 3});
  EXPECT_EQ(memberPops.result, 4u);
  EXPECT_EQ(memberPops.stackDelta, -4);
}
#endif

TEST_F(VtableAbi, TheExportIsCdeclAndRefusesAStrangeContract) {
  void* manager = nullptr;
  EXPECT_EQ(CreateManager("@nobody/none;1", &manager), NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(CreateManager(nullptr, &manager), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(manager, nullptr);
}

TEST_F(VtableAbi, AHostWalksTheLibraryThroughRawVtables) {
  void* manager = nullptr;
  ASSERT_EQ(CreateManager(VARELLE_CONTRACTID, &manager), NS_OK);
  ASSERT_NE(manager, nullptr);

  // nsISupports: AddRef and Release answer counts; QueryInterface gives the same view.
  const Word added = CallSlot(manager, Slot::kAddRef, {});
  EXPECT_EQ(CallSlot(manager, Slot::kRelease, {}), added - 1);
  void* again = nullptr;
  EXPECT_EQ(CallSlot(manager, Slot::kQueryInterface, {W(&hyIVarelleManager::GetIID()), W(&again)}),
            NS_OK);
  EXPECT_EQ(again, manager);
  CallSlot(again, Slot::kRelease, {});

  char* file = nullptr;
  EXPECT_EQ(CallSlot(manager, Slot::kGetDatabaseFileName, {W(&file)}), NS_OK);
  EXPECT_EQ(TakeString(file), "PropertiesDB.xml");

  void* set = nullptr;
  ASSERT_EQ(CallSlot(manager, Slot::kGetPropertySet, {W("abi"), W("Cortex_M4"), W(&set)}), NS_OK);
  ASSERT_NE(set, nullptr);
  char* text = nullptr;
  EXPECT_EQ(CallSlot(set, Slot::kSetGetName, {W(&text)}), NS_OK);
  EXPECT_EQ(TakeString(text), "abi");
  EXPECT_EQ(CallSlot(set, Slot::kSetGetTarget, {W(&text)}), NS_OK);
  EXPECT_FALSE(TakeString(text).empty());

  // The top-level nodes, and the first one's identity through the hyIProperty slots.
  void* nodes = nullptr;
  ASSERT_EQ(CallSlot(set, Slot::kGetNodes, {W(&nodes)}), NS_OK);
  ASSERT_NE(nodes, nullptr);
  PRInt32 count = 0;
  EXPECT_EQ(CallSlot(nodes, Slot::kGetCount, {W(&count)}), NS_OK);
  EXPECT_GT(count, 0);
  void* first = nullptr;
  ASSERT_EQ(CallSlot(nodes, Slot::kGetItem, {0, W(&first)}), NS_OK);
  ASSERT_NE(first, nullptr);
  PRInt32 type = -1;
  EXPECT_EQ(CallSlot(first, Slot::kGetType, {W(&type)}), NS_OK);
  char* id = nullptr;
  EXPECT_EQ(CallSlot(first, Slot::kGetId, {W(&id)}), NS_OK);
  EXPECT_EQ(TakeString(id), "ConnectionNode");
  CallSlot(first, Slot::kRelease, {});
  CallSlot(nodes, Slot::kRelease, {});

  // A numeric value set through its own view raises the host's listener, called back by the
  // library through the listener's vtable.
  Listener listener;
  void* event = nullptr;
  ASSERT_EQ(CallSlot(set, Slot::kGetPropertyChangedEvent, {W(&event)}), NS_OK);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(CallSlot(event, Slot::kSubscribe, {W(static_cast<hyIObjectEventListener*>(&listener))}),
            NS_OK);

  void* property = nullptr;
  ASSERT_EQ(CallSlot(set, Slot::kGetProperty, {W("InterfaceClockKHz"), W(&property)}), NS_OK);
  ASSERT_NE(property, nullptr);
  void* numeric = nullptr;
  ASSERT_EQ(CallSlot(property, Slot::kQueryInterface,
                     {W(&hyINumericProperty::GetIID()), W(&numeric)}),
            NS_OK);
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(CallSlot(numeric, Slot::kNumericSetValue, {static_cast<Word>(1234)}), NS_OK);
  PRInt32 value = 0;
  EXPECT_EQ(CallSlot(numeric, Slot::kNumericGetValue, {W(&value)}), NS_OK);
  EXPECT_EQ(value, 1234);
  EXPECT_GE(listener.events, 1);
  EXPECT_EQ(listener.lastId, "InterfaceClockKHz");

  char* saved = nullptr;
  EXPECT_EQ(CallSlot(set, Slot::kSaveValues, {W(&saved)}), NS_OK);
  EXPECT_NE(TakeString(saved).find("InterfaceClockKHz"), std::string::npos);

  EXPECT_EQ(CallSlot(event, Slot::kUnsubscribe, {W(static_cast<hyIObjectEventListener*>(&listener))}),
            NS_OK);
  CallSlot(numeric, Slot::kRelease, {});
  CallSlot(property, Slot::kRelease, {});
  CallSlot(event, Slot::kRelease, {});
  CallSlot(set, Slot::kRelease, {});
  CallSlot(manager, Slot::kRelease, {});
  EXPECT_EQ(listener.count, 0u) << "the library kept a reference to the listener";
}

}  // namespace
