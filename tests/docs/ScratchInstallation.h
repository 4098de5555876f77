// A database directory of the running test's own, with the shipped schemas, for tests whose
// files must lie in the installation (flash files, a DTD, the example database).
#pragma once

#include "base/Installation.h"
#include "propertyset/SetFixture.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <string>

namespace SetTests {

class ScratchInstallation : public ::testing::Test {
protected:
  void SetUp() override {
    root = TestSupport::ScratchDir() + UniqueStem("install") + "/";
    installation = {root + "propertyDB/", TestSupport::StageSchemasDir()};
    std::filesystem::create_directories(installation.databaseDirectory);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // Writes a file into the database directory; returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    return TestSupport::WriteFile(installation.databaseDirectory + name, text);
  }

  std::string root;
  Orvane::Installation installation;
};

}  // namespace SetTests
