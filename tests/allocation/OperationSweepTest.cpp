// The set's saving and restoring operations on the sample set, each with each of its operator-new
// allocations made to fail in turn (the XML parser's as well: its memory manager asks operator
// new first). At every point the operation either fails with NS_ERROR_OUT_OF_MEMORY, handing
// out no text, or succeeds with exactly what an unfailed run gives: the same text for a save,
// the same state of the set (values, explicitly-set flags, disabled states) and the same
// value-changed events for a restore.
// Nothing may be left alive, and a failure must not spoil the next run: run again, the
// operation gives the complete result. The points run in
// this process: the parser never sees a failure (its reserve serves it), so none crashes.
#include "CountingNew.h"
#include "SampleSet.h"

#include "hyINumericProperty.h"
#include "hyIStringProperty.h"
#include "hyIVarelleEvents.h"
#include "VarelleClient.h"
#include "base/RefPtr.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace AllocationTests {
namespace {

using Orvane::QueryTo;
using Orvane::RefPtr;
using Orvane::Varelle;

// A bound on one sweep, far above any count seen, so a miscounting run cannot go on forever.
const long kMaxPoints = 100000;

// The first line where a state differs from the reference, with the reference's line.
std::string FirstDifference(const Strings& state, const Strings& reference) {
  std::size_t i = 0;
  while (i < state.size() && i < reference.size() && state[i] == reference[i]) ++i;
  return "\"" + (i < state.size() ? state[i] : "<end>") + "\" where a complete run gives \"" +
         (i < reference.size() ? reference[i] : "<end>") + "\"";
}

// The faults ("N=<point>: <text>") grouped by kind (the text with its numbers left out), each
// kind with how many points show it and its first fault.
std::string ByKind(const std::vector<std::string>& faults) {
  std::map<std::string, std::pair<std::size_t, std::string>> kinds;
  for (const std::string& fault : faults) {
    std::string kind;
    for (char c : fault.substr(fault.find(':'))) {
      if (!std::isdigit(static_cast<unsigned char>(c))) kind += c;
    }
    auto& entry = kinds[kind];
    if (entry.first++ == 0) entry.second = fault;
  }
  std::string text;
  for (const auto& [kind, entry] : kinds) {
    text += "  " + std::to_string(entry.first) + " points, first " + entry.second + "\n";
  }
  return text;
}

// What a restore applies: SWOEnable=1 enables SWOBaudRate, which comes after it; the clock the
// set was given explicitly is kept by LoadDefaultValues; a value with markup characters and an
// id the set does not have.
const char* const kSavedText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<PropertyValues>\n"
    "  <property id=\"SWOEnable\"><curValue>1</curValue></property>\n"
    "  <property id=\"SWOBaudRate\"><curValue>4000000</curValue></property>\n"
    "  <property id=\"CoreClockHz\"><curValue>48000000</curValue></property>\n"
    "  <property id=\"InterfaceClockKHz\"><curValue>12000</curValue></property>\n"
    "  <property id=\"ProbeFirmwareCheck\"><curValue>0</curValue></property>\n"
    "  <property id=\"StartupSymbol\"><curValue>reset_handler</curValue></property>\n"
    "  <property id=\"InitScriptPath\"><curValue>a&lt;b&amp;c.ini</curValue></property>\n"
    "  <property id=\"NoSuchProperty\"><curValue>7</curValue></property>\n"
    "</PropertyValues>\n";

// What one run of an operation gave: its result and the block of the text a save handed out.
// The run itself allocates nothing of the test's, so only the operation's allocations count.
struct Result {
  nsresult rv;
  char* text;
};

// A result as the checks read it, the block freed.
struct Outcome {
  explicit Outcome(Result result)
      : rv(result.rv), textHandedOut(result.text != nullptr),
        text(result.text != nullptr ? result.text : "") {
    QM_HY_NS_Free(result.text);
  }
  nsresult rv;
  bool textHandedOut;
  std::string text;
};

struct Operation {
  const char* name;
  // A save leaves the set as it is and runs on one set throughout; any other operation gets a
  // freshly built set at each point.
  bool save;
  // Done to a fresh set before the operation runs (not counted).
  std::function<void(hyIVarelle&)> prepare;
  std::function<Result(hyIVarelle&)> run;
};

void SetNumber(hyIVarelle& set, const char* id, PRInt32 value) {
  hyIProperty* found = nullptr;
  set.GetProperty(id, &found);
  RefPtr<hyIProperty> property = RefPtr<hyIProperty>::Adopt(found);
  auto numeric = QueryTo<hyINumericProperty>(property.get());
  ASSERT_TRUE(numeric) << id;
  ASSERT_EQ(numeric->SetValue(value), NS_OK) << id;
}

// The value-changed events the listeners have received.
long gValueChanges = 0;

// Every operation starts from a set with a listener on its value-changed event (so that each
// change allocates in the event too, and a change whose event is lost shows) whose interface
// clock the user has set.
void SetTheClock(hyIVarelle& set) {
  hyIStringEvent* raw = nullptr;
  ASSERT_EQ(QueryTo<hyIVarelleEvents>(&set)->GetPropertyValueChangedEvent(&raw), NS_OK);
  RefPtr<hyIStringEvent> event = RefPtr<hyIStringEvent>::Adopt(raw);
  // The event holds the listener until the set goes.
  ASSERT_EQ(event->Subscribe(VarelleClient::StringListener::Make([](const char*) { ++gValueChanges; }).get()), NS_OK);
  SetNumber(set, "InterfaceClockKHz", 8000);
}
// A save has the restored values to write as well.
void SetTheClockAndRestore(hyIVarelle& set) {
  SetTheClock(set);
  ASSERT_EQ(set.LoadValues(kSavedText), NS_OK);
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"SaveValues", true, SetTheClockAndRestore,
       [](hyIVarelle& set) {
         char* text = nullptr;
         const nsresult rv = set.SaveValues(&text);
         return Result{rv, text};
       }},
      {"SavePropertyValues", true, SetTheClockAndRestore,
       [](hyIVarelle& set) {
         char* text = nullptr;
         const nsresult rv = set.SavePropertyValues("TraceNode", &text);
         return Result{rv, text};
       }},
      {"LoadValues", false, SetTheClock,
       [](hyIVarelle& set) { return Result{set.LoadValues(kSavedText), nullptr}; }},
      {"LoadDefaultValues", false, SetTheClock,
       [](hyIVarelle& set) { return Result{set.LoadDefaultValues(kSavedText), nullptr}; }},
      {"RestoreDefaults", false, SetTheClockAndRestore,
       [](hyIVarelle& set) { return Result{set.RestoreDefaults(), nullptr}; }},
      // What the manager does with a cached set asked for with new options: the flash step,
      // the option rules and the property rules run again. A failure leaves it as
      // std::bad_alloc, which the manager reports.
      {"UpdateOptions", false, SetTheClockAndRestore,
       [](hyIVarelle& set) {
         static const hyOptionsMap serial = {{"ConnectionClass", "serial"}};
         try {
           Orvane::ComponentLockGuard lock;  // the manager's writer frame holds it
           static_cast<Varelle&>(set).UpdateOptions(serial);
           return Result{NS_OK, nullptr};
         } catch (const std::bad_alloc&) {
           return Result{NS_ERROR_OUT_OF_MEMORY, nullptr};
         }
       }},
  };
  return operations;
}

class OperationSweep : public TestSupport::LeakCheckedTest,
                       public testing::WithParamInterface<std::size_t> {
protected:
  const Operation& operation() const { return Operations()[GetParam()]; }

  RefPtr<Varelle> PreparedSet() {
    RefPtr<Varelle> set = BuildSampleDirectly(args);
    operation().prepare(*set);
    return set;
  }

  const SampleArguments args;
};

TEST_P(OperationSweep, EveryFailedAllocationFailsWithOutOfMemoryOrGivesTheCompleteResult) {
  const Operation& op = operation();
  // The reference: an unarmed run, after one that makes what the process makes once.
  RefPtr<Varelle> set = PreparedSet();
  ASSERT_FALSE(HasFatalFailure());
  Outcome(op.run(*set));
  if (!op.save) set = PreparedSet();
  long count = 0;
  Result result{};
  const long changesBefore = gValueChanges;
  {
    OperatorNewProbe probe;
    result = op.run(*set);
    count = probe.Count();
  }
  const long referenceChanges = gValueChanges - changesBefore;
  const Outcome reference(result);
  ASSERT_EQ(reference.rv, NS_OK);
  ASSERT_EQ(reference.textHandedOut, op.save);
  ASSERT_GT(count, 0) << "the replaced operator new does not count";
  const Strings referenceState = Listing(set.get());
  if (op.save) {
    ASSERT_NE(reference.text.find("SWOBaudRate"), std::string::npos) << reference.text;
  }
  if (!op.save) set.Reset();

  // Past the last allocation the run is an unfailed one, with the same checks: that it leaves
  // nothing alive is checked there.
  std::vector<std::string> faults;
  long outOfMemory = 0;
  long point = 1;
  for (; point <= kMaxPoints; ++point) {
    std::string fault;
    fault.reserve(512);  // filled without an allocation while the blocks alive are counted
    auto note = [&](const std::string& text) {
      if (fault.empty()) fault.assign(text, 0, std::min(text.size(), fault.capacity()));
    };
    bool reached = false;
    {
      const LiveCounts before;
      if (!op.save) set = PreparedSet();
      nsresult rv = NS_OK;
      {  // the outcome's text is gone before the blocks alive are counted
        Result result{};
        const long changesBefore = gValueChanges;
        {
          OperatorNewProbe probe(point);
          result = op.run(*set);
          reached = probe.Failed();
        }
        const long changes = gValueChanges - changesBefore;
        const Outcome outcome(result);
        rv = outcome.rv;
        if (outcome.rv == NS_ERROR_OUT_OF_MEMORY) {
          ++outOfMemory;
          if (outcome.textHandedOut) note("out of memory, but a text was handed out");
        } else if (outcome.rv != NS_OK) {
          note("gave " + ResultText(outcome.rv));
        } else if (outcome.textHandedOut != reference.textHandedOut ||
                   outcome.text != reference.text) {
          note("NS_OK with another text: \"" + outcome.text.substr(0, 200) + "\"");
        } else if (changes != referenceChanges) {
          note("NS_OK with " + std::to_string(changes) +
               " value-changed events where a complete run raises " +
               std::to_string(referenceChanges));
        } else if (Listing(set.get()) != referenceState) {
          note("NS_OK with another state: " + FirstDifference(Listing(set.get()), referenceState));
        }
      }
      if (rv != NS_OK && fault.empty()) {
        // The failure spoils nothing: the operation run again, unarmed, gives the whole text of
        // a save again, or brings the set to the state of a complete restore (a change cut
        // short has its rules evaluated then).
        const Outcome again(op.run(*set));
        if (again.rv != NS_OK) {
          note("run again after the failure, it gave " + ResultText(again.rv));
        } else if (again.text != reference.text) {
          note("run again after the failure, it gave another text");
        } else if (!op.save && Listing(set.get()) != referenceState) {
          note("run again after the failure, it left another state: " +
               FirstDifference(Listing(set.get()), referenceState));
        }
      }
      if (!op.save) set.Reset();
      const std::string left = LeftAlive(before);
      if (!left.empty()) note("left alive: " + left);
    }
    if (!fault.empty()) faults.push_back("N=" + std::to_string(point) + ": " + fault);
    if (!reached) break;
  }
  std::cout << op.name << ": " << count << " allocations, " << point - 1 << " points run, "
            << outOfMemory << " out of memory, " << faults.size() << " with faults\n";
  EXPECT_EQ(point - 1, count) << "the armed runs counted otherwise than the unarmed one";
  EXPECT_TRUE(faults.empty()) << faults.size() << " failing allocations N with faults:\n"
                              << ByKind(faults);
}

INSTANTIATE_TEST_SUITE_P(, OperationSweep, testing::Range<std::size_t>(0, 6),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(Operations()[info.param].name);
                         });

}  // namespace
}  // namespace AllocationTests
