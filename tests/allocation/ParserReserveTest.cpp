// The parser's memory reserve tells a parse whether memory ran out during it: a request the
// heap refused and the reserve served fails the parse on whose thread it was made, with
// std::bad_alloc, and no parse that runs at the same time on another thread.
#include "CountingNew.h"
#include "SampleSet.h"
#include "support/IgnoringStreamHandler.h"
#include "support/TestSupport.h"
#include "xml/ReserveMemoryManager.h"
#include "xml/XMLLoader.h"

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>

namespace AllocationTests {
namespace {

using Orvane::ReserveMemoryManager;

// A request that the heap refuses and the reserve serves, made on the calling thread.
void UseTheReserve() {
  ReserveMemoryManager& manager = ReserveMemoryManager::Instance();
  const std::uint64_t before = ReserveMemoryManager::ReserveUses();
  FailNextAllocationOfThisThread();
  void* block = manager.allocate(64);
  manager.deallocate(block);
  EXPECT_EQ(ReserveMemoryManager::ReserveUses(), before + 1);
}

// Runs an action at the first element of the document, in the middle of the parse.
class AtFirstElement final : public TestSupport::IgnoringStreamHandler {
public:
  explicit AtFirstElement(std::function<void()> action) : action_(std::move(action)) {}
  void StartElement(const XMLCh*, const Orvane::XMLStreamAttributes&) override {
    if (action_) std::exchange(action_, nullptr)();
  }

private:
  std::function<void()> action_;
};

TEST(ParserReserve, OnlyAUseOnTheParsesOwnThreadFailsIt) {
  Manager();  // the module initialises the parser with its reserve
  ASSERT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, &ReserveMemoryManager::Instance());
  const std::string path =
      TestSupport::WriteFile(TestSupport::ScratchDir() + "doc.xml", "<root><a/><b/></root>");
  const struct {
    const char* name;
    std::function<void()> during;
    bool refused;
  } cases[] = {
      {"no use", [] {}, false},
      {"a use on another thread", [] { std::thread(UseTheReserve).join(); }, false},
      {"a use on the parse's thread", UseTheReserve, true},
  };
  for (const auto& c : cases) {
    Orvane::XMLLoader loader(TestSupport::StageSchemasDir());
    AtFirstElement handler(c.during);
    std::string errorText;
    if (c.refused) {
      EXPECT_THROW(loader.ParseStream(path, nullptr, handler, errorText), std::bad_alloc) << c.name;
    } else {
      EXPECT_TRUE(loader.ParseStream(path, nullptr, handler, errorText)) << c.name << ": " << errorText;
    }
    EXPECT_EQ(ReserveMemoryManager::ReserveBlocksLive(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace AllocationTests
