// The XML parser runs with the tests' memory manager. The parser takes its memory manager only
// from its first initialisation, and the library's module may have initialised it already at
// load (when the executable links the module's load-time object), so an initialisation made
// there is undone before the tests and made again after them for the module's own termination.
#include "XmlAllocations.h"

#include <gtest/gtest.h>

#include <xercesc/internal/MemoryManagerImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace PersistTests {
namespace {

class ControlledMemoryManager final : public xercesc::MemoryManagerImpl {
public:
  void* allocate(XMLSize_t size) override {
    ++count;
    if (failAt > 0 && count == failAt) {
      failed = true;
      throw xercesc::OutOfMemoryException();
    }
    return MemoryManagerImpl::allocate(size);
  }
  // Exceptions are built with a manager that never fails.
  xercesc::MemoryManager* getExceptionMemoryManager() override { return &plain; }

  long count = 0;
  long failAt = 0;
  bool failed = false;

private:
  xercesc::MemoryManagerImpl plain;
};

ControlledMemoryManager gManager;

class XmlParserEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    initialisedAtLoad = xercesc::XMLPlatformUtils::fgMemoryManager != nullptr;
    if (initialisedAtLoad) xercesc::XMLPlatformUtils::Terminate();
    xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale, nullptr,
                                          nullptr, &gManager);
  }
  void TearDown() override {
    xercesc::XMLPlatformUtils::Terminate();
    if (initialisedAtLoad) xercesc::XMLPlatformUtils::Initialize();
  }

private:
  bool initialisedAtLoad = false;
};

const ::testing::Environment* const gXmlParser =
    ::testing::AddGlobalTestEnvironment(new XmlParserEnvironment);

}  // namespace

bool XmlAllocationsControlled() { return xercesc::XMLPlatformUtils::fgMemoryManager == &gManager; }

XmlAllocationProbe::XmlAllocationProbe(long failAt) {
  gManager.count = 0;
  gManager.failAt = failAt;
  gManager.failed = false;
}

XmlAllocationProbe::~XmlAllocationProbe() { gManager.failAt = 0; }

long XmlAllocationProbe::Count() const { return gManager.count; }

bool XmlAllocationProbe::Failed() const { return gManager.failed; }

}  // namespace PersistTests
