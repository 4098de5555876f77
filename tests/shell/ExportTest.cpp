// The export and the manager singleton, through the library's objects linked in and through
// the staged shared library: argument checks, the contract identifier, the views handed out,
// the singleton's lifetime across threads, and the manager's simple operations.
#include "support/TestSupport.h"

#include "ExportSources.h"
#include "Kernova/Component.h"
#include "hyIVarelleManager.h"
#include "base/Frames.h"
#include "base/RefPtr.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Orvane::RefPtr;
using ShellTest::ExportSource;

// Runs each test once per export source. The leak-checking base means that a test which keeps a
// reference too many fails, even if its own expectations hold.
class ExportTest : public TestSupport::LeakCheckedTest,
                   public ::testing::WithParamInterface<ExportSource> {
protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    create_ = GetParam().get();
    // A fatal failure in SetUp makes the framework skip the test body, so no test calls through a
    // null export.
    ASSERT_NE(create_, nullptr);
  }

  nsresult Create(const char* contractId, const nsID& iid, void** result) {
    return create_(contractId, nullptr, iid, result);
  }

  RefPtr<hyIVarelleManager> Manager() {
    void* raw = nullptr;
    // The call returns an owned reference, which Adopt takes over without adding another. These
    // are EXPECTs because an ASSERT needs a function returning void; callers that depend on the
    // manager test the pointer themselves.
    EXPECT_EQ(Create(VARELLE_CONTRACTID, hyIVarelleManager::GetIID(), &raw), NS_OK);
    EXPECT_NE(raw, nullptr);
    return RefPtr<hyIVarelleManager>::Adopt(static_cast<hyIVarelleManager*>(raw));
  }

  static std::string FileName(hyIVarelleManager* manager) {
    TestSupport::HostString name;
    EXPECT_EQ(manager->GetDatabaseFileName(name.Out()), NS_OK);
    // Keeps a null name apart from an empty one, and avoids building a std::string from null.
    return name.IsNull() ? "(null)" : name.str();
  }

  // The manager's component base, reached through its nsISupportsWeakReference view.
  static Kernfold::Component* ComponentOf(hyIVarelleManager* manager) {
    void* raw = nullptr;
    EXPECT_EQ(manager->QueryInterface(nsISupportsWeakReference::GetIID(), &raw), NS_OK);
    // A void pointer carries no type, so it must be cast to exactly the interface that was asked
    // for before any other cast.
    auto* view = static_cast<nsISupportsWeakReference*>(raw);
    view->Release();  // the caller still holds the manager
    // An unchecked downcast: it holds only while the view handed out is the component's own base.
    // The result carries no reference, so it is good only as long as the manager is held.
    return static_cast<Kernfold::Component*>(view);
  }

  VarelleCreateInstanceFn create_ = nullptr;
};

TEST_P(ExportTest, NullArgumentsAreRefusedAndNothingIsWritten) {
  // Its own address serves as a value that is neither null nor an object, so a write of either
  // kind shows.
  void* sentinel = &sentinel;
  void* result = sentinel;
  EXPECT_EQ(Create(nullptr, hyIVarelleManager::GetIID(), &result), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(result, sentinel);
  EXPECT_EQ(Create(VARELLE_CONTRACTID, hyIVarelleManager::GetIID(), nullptr),
            NS_ERROR_NULL_POINTER);
  EXPECT_EQ(Create(nullptr, hyIVarelleManager::GetIID(), nullptr), NS_ERROR_NULL_POINTER);
}

TEST_P(ExportTest, OnlyTheExactContractIdentifierIsAnswered) {
  const std::string exact = VARELLE_CONTRACTID;
  std::string upper = exact;
  // The inner cast is needed because toupper is undefined for a negative char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string lower = exact;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Without a letter to change, a variant would equal the real identifier and the loop would
  // wrongly expect a refusal.
  ASSERT_NE(upper, exact);
  ASSERT_NE(lower, exact);
  const long live = LeakDetection::LiveObjectCount();
  // Covers changed case, an added or missing character at either end, and the empty text. The
  // variant ending in an extra "1" starts with the whole identifier, so a comparison by prefix
  // would be caught.
  for (const std::string& wrong :
       {upper, lower, exact + " ", exact + "1", exact.substr(0, exact.size() - 1),
        exact.substr(1), " " + exact, std::string(), std::string("@/Varelle;1")}) {
    void* sentinel = &sentinel;
    void* result = sentinel;
    EXPECT_EQ(Create(wrong.c_str(), hyIVarelleManager::GetIID(), &result), NS_ERROR_NO_INTERFACE)
        << '"' << wrong << '"';
    EXPECT_EQ(result, sentinel);
    EXPECT_EQ(LeakDetection::LiveObjectCount(), live) << "no manager for a wrong identifier";
  }
}

TEST_P(ExportTest, HandsOutEachViewOfTheOneManager) {
  RefPtr<hyIVarelleManager> primary = Manager();
  ASSERT_TRUE(primary);
  void* supports = nullptr;
  void* weakSource = nullptr;
  // The first manager is still held here, so both calls have to answer with a view of that same
  // object.
  ASSERT_EQ(Create(VARELLE_CONTRACTID, nsISupports::GetIID(), &supports), NS_OK);
  ASSERT_EQ(Create(VARELLE_CONTRACTID, nsISupportsWeakReference::GetIID(), &weakSource), NS_OK);
  auto supportsView = RefPtr<nsISupports>::Adopt(static_cast<nsISupports*>(supports));
  auto weakView =
      RefPtr<nsISupportsWeakReference>::Adopt(static_cast<nsISupportsWeakReference*>(weakSource));

  // Every view leads back to the same primary view.
  for (nsISupports* view : {supportsView.get(), static_cast<nsISupports*>(weakView.get())}) {
    // Views of one object may lie at different addresses, so they are compared only after both are
    // turned into the same interface.
    RefPtr<hyIVarelleManager> back = Orvane::QueryTo<hyIVarelleManager>(view);
    EXPECT_EQ(back.get(), primary.get());
  }

  // The weak reference of the manager yields the manager.
  RefPtr<nsIWeakReference> weak;
  ASSERT_EQ(weakView->GetWeakReference(weak.Receive()), NS_OK);
  void* raw = nullptr;
  ASSERT_EQ(weak->QueryReferent(hyIVarelleManager::GetIID(), &raw), NS_OK);
  EXPECT_EQ(raw, static_cast<void*>(primary.get()));
  // QueryReferent added a reference of its own, which no smart pointer holds here.
  static_cast<hyIVarelleManager*>(raw)->Release();
}

TEST_P(ExportTest, AnInterfaceTheManagerLacksFailsAndLeavesNoManagerBehind) {
  const long live = LeakDetection::LiveObjectCount();
  void* result = &result;
  EXPECT_EQ(Create(VARELLE_CONTRACTID, hyIVarelle::GetIID(), &result), NS_ERROR_NO_INTERFACE);
  // A refused argument or identifier leaves the result untouched; an interface that is not there
  // sets it to null.
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(LeakDetection::LiveObjectCount(), live);
}

TEST_P(ExportTest, SameManagerWhileHeldAndANewOneAfterRelease) {
  RefPtr<hyIVarelleManager> first = Manager();
  RefPtr<hyIVarelleManager> second = Manager();
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  // A name set through one pointer and read through the other shows shared state as well as equal
  // addresses.
  ASSERT_EQ(first->SetDatabaseFileName("Other.xml"), NS_OK);
  EXPECT_EQ(FileName(second.get()), "Other.xml");
  // Counted with both references held: dropping the first changes nothing, dropping the second
  // takes away exactly one object.
  const long live = LeakDetection::LiveObjectCount();
  first.Reset();
  EXPECT_EQ(LeakDetection::LiveObjectCount(), live) << "still held through the second reference";
  second.Reset();
  EXPECT_EQ(LeakDetection::LiveObjectCount(), live - 1) << "the module must not keep the manager";

  // A new manager with the default database file name.
  RefPtr<hyIVarelleManager> fresh = Manager();
  ASSERT_TRUE(fresh);
  // The address cannot prove that the manager is new, since freed memory may be reused. The loss
  // of "Other.xml" can.
  EXPECT_EQ(FileName(fresh.get()), "PropertiesDB.xml");
}

TEST_P(ExportTest, DatabaseFileNameIsAFreshBlockOfLengthPlusOne) {
  RefPtr<hyIVarelleManager> manager = Manager();
  TestSupport::HostString name;
  ASSERT_EQ(manager->GetDatabaseFileName(name.Out()), NS_OK);
  ASSERT_FALSE(name.IsNull());
  EXPECT_STREQ(name.get(), "PropertiesDB.xml");
  // "PropertiesDB.xml" has 16 characters, and the terminator makes 17.
  EXPECT_EQ(QM_HY_NS_BlockSize(name.get()), 17u);

  TestSupport::HostString again;
  ASSERT_EQ(manager->GetDatabaseFileName(again.Out()), NS_OK);
  // The first block is still allocated, so equal addresses could only mean a shared block.
  EXPECT_NE(again.get(), name.get()) << "each call hands out its own block";
}

TEST_P(ExportTest, EmptyDatabaseFileNameGivesAOneByteBlock) {
  RefPtr<hyIVarelleManager> manager = Manager();
  ASSERT_EQ(manager->SetDatabaseFileName(""), NS_OK);
  TestSupport::HostString name;
  ASSERT_EQ(manager->GetDatabaseFileName(name.Out()), NS_OK);
  ASSERT_FALSE(name.IsNull());
  EXPECT_EQ(name.get()[0], '\0');
  // No characters plus the terminator: an empty name is still a block, unlike the null that a
  // failed allocation gives.
  EXPECT_EQ(QM_HY_NS_BlockSize(name.get()), 1u);
}

TEST_P(ExportTest, FailedAllocationGivesNullAndStillSucceeds) {
  RefPtr<hyIVarelleManager> manager = Manager();
  // Starts out non-null, so the null expected below must have been written by the call.
  char* name = reinterpret_cast<char*>(&name);
  {
    // Confined to this block so that the later FileName call can allocate again.
    TestSupport::FailAllocations fail(1);
    EXPECT_EQ(manager->GetDatabaseFileName(&name), NS_OK);
  }
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(FileName(manager.get()), "PropertiesDB.xml") << "the next call works again";
}

TEST_P(ExportTest, RemovingAnUnknownSetSucceedsAndChangesNothing) {
  RefPtr<hyIVarelleManager> manager = Manager();
  EXPECT_EQ(manager->RemovePropertySet("never cached"), NS_OK);
  EXPECT_EQ(manager->RemovePropertySet(""), NS_OK);
  EXPECT_EQ(FileName(manager.get()), "PropertiesDB.xml");
}

// Writers, each called with a sentinel in its out-parameter, if it has one.
struct WriterCall {
  const char* name;
  // Writers without an out-parameter ignore the second argument, so for them the sentinel check
  // passes trivially.
  std::function<nsresult(hyIVarelleManager*, hyIVarelle**)> call;
};

TEST_P(ExportTest, WritersRefuseAfterAboutToDestructWhileReadersAnswer) {
  RefPtr<hyIVarelleManager> manager = Manager();
  ASSERT_EQ(manager->SetDatabaseFileName("Before.xml"), NS_OK);
  Kernfold::Component* component = ComponentOf(manager.get());
  // Called by hand while a reference is held, so the object stays in memory and its answers as an
  // invalid component can be observed.
  component->AboutToDestruct();
  ASSERT_FALSE(component->IsImplementationValid());

  // Static, so that the lambdas below can use the arrays without capturing them.
  static const char* names[] = {"a"};
  static const char* values[] = {"b"};
  const std::vector<WriterCall> writers = {
      {"SetDatabaseFileName", [](hyIVarelleManager* m, hyIVarelle**) {
         return m->SetDatabaseFileName("After.xml");
       }},
      {"RemovePropertySet", [](hyIVarelleManager* m, hyIVarelle**) {
         return m->RemovePropertySet("x");
       }},
      {"GetPropertySet", [](hyIVarelleManager* m, hyIVarelle** r) {
         return m->GetPropertySet("x", "ARM", r);
       }},
      {"GetPropertySetWithOptions", [](hyIVarelleManager* m, hyIVarelle** r) {
         return m->GetPropertySetWithOptions("x", "ARM", 0, 1, names, values, r);
       }},
      {"GetPropertySetFromDatabase", [](hyIVarelleManager* m, hyIVarelle** r) {
         return m->GetPropertySetFromDatabase("x", "ARM", "Other.xml", hyOptionsMap(), r);
       }},
  };
  for (const WriterCall& writer : writers) {
    hyIVarelle* sentinel = reinterpret_cast<hyIVarelle*>(&sentinel);
    hyIVarelle* result = sentinel;
    EXPECT_EQ(writer.call(manager.get(), &result), HY_ERROR_COMPONENT_INVALID) << writer.name;
    EXPECT_EQ(result, sentinel) << writer.name << " wrote its out-parameter";
  }
  // Pins the number itself; the comparisons with the named constant would still pass if its value
  // changed.
  EXPECT_EQ(HY_ERROR_COMPONENT_INVALID, 0x80780001u);
  // The reader still answers, and nothing was changed.
  EXPECT_EQ(FileName(manager.get()), "Before.xml");

  // Once released, the next export call makes a new, valid manager.
  manager.Reset();
  // The old manager has to be released first: while it was held, the export would have answered
  // with that invalid object.
  RefPtr<hyIVarelleManager> fresh = Manager();
  EXPECT_TRUE(ComponentOf(fresh.get())->IsImplementationValid());
  EXPECT_EQ(fresh->SetDatabaseFileName("After.xml"), NS_OK);
}

// Eight threads at once, each obtaining and releasing the manager again and again. Every
// thread gets a live manager; all managers held at the same moment are one object.
TEST_P(ExportTest, EightThreadsObtainingAndReleasingAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::mutex heldMutex;
  // A multiset, because several threads hold the same pointer at once. A plain set would keep one
  // entry, and the first thread to finish would remove it for all.
  std::multiset<hyIVarelleManager*> held;
  std::atomic<int> failures{0};
  std::atomic<int> mixed{0};

  std::mutex startMutex;
  std::condition_variable startSignal;
  // Both this count and the go flag are guarded by startMutex.
  int waiting = 0;
  bool go = false;

  auto work = [&] {
    {
      std::unique_lock<std::mutex> lock(startMutex);
      ++waiting;
      // The main thread and the workers wait on the same condition, so all are woken; workers
      // woken too early find go still false and wait again.
      startSignal.notify_all();
      startSignal.wait(lock, [&] { return go; });
    }
    for (int round = 0; round < kRounds; ++round) {
      void* raw = nullptr;
      if (create_(VARELLE_CONTRACTID, nullptr, hyIVarelleManager::GetIID(), &raw) != NS_OK ||
          raw == nullptr) {
        ++failures;
        // No reference was obtained, so there is nothing to record or release.
        continue;
      }
      auto* manager = static_cast<hyIVarelleManager*>(raw);
      {
        std::lock_guard<std::mutex> lock(heldMutex);
        // The set is ordered by address, so if its first and last entries both equal this manager,
        // all do. With A below B, a set holding A and B and a new A pass this check but fail the
        // next.
        if (!held.empty() && *held.begin() != manager) ++mixed;
        if (!held.empty() && *held.rbegin() != manager) ++mixed;
        held.insert(manager);
      }
      char* name = nullptr;
      if (manager->GetDatabaseFileName(&name) != NS_OK || name == nullptr ||
          std::string(name) != "PropertiesDB.xml") {
        ++failures;
      }
      QM_HY_NS_Free(name);
      {
        std::lock_guard<std::mutex> lock(heldMutex);
        // Erased before the release: otherwise the manager could die with its entry still listed,
        // and another thread's new manager would be counted as mixed. Erasing by iterator removes
        // one entry; erasing by value would remove those of the other threads too.
        held.erase(held.find(manager));
      }
      manager->Release();
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(startMutex);
    // A worker counts itself under the mutex and gives it up only by waiting. When eight are seen
    // here, all are inside the wait and none can miss the signal.
    startSignal.wait(lock, [&] { return waiting == kThreads; });
    go = true;
  }
  startSignal.notify_all();
  // The workers use this function's locals by reference, so it must not return or read the results
  // before they end.
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0) << "a thread got no live manager";
  EXPECT_EQ(mixed.load(), 0) << "two managers were alive at once";
  // After 8 times 400, or 3200, rounds not one object may remain, so this is an absolute count and
  // not a difference.
  EXPECT_EQ(LeakDetection::LiveObjectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Export, ExportTest,
                         ::testing::Values(ExportSource{"InProcess", &ShellTest::InProcessExport},
                                           ExportSource{"Staged", &ShellTest::StagedExport}),
                         [](const ::testing::TestParamInfo<ExportSource>& info) {
                           // The framework appends this to the test name and accepts only letters,
                           // digits and underscores there.
                           return std::string(info.param.name);
                         });

}  // namespace
