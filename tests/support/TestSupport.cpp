#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace TestSupport {

std::string StageHost() { return std::string(VARELLE_STAGE_HOST) + "/"; }
std::string StageBin() { return StageHost() + "bin/"; }
std::string StageDatabaseDir() { return StageHost() + "propertyDB/"; }
std::string StageSchemasDir() { return StageHost() + "schemas/"; }
std::string SourceDir() { return std::string(VARELLE_SOURCE_DIR) + "/"; }
std::string ScratchDir() {
  std::string dir = std::string(VARELLE_TEST_BINARY_DIR) + "/scratch/";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TraceCapture::State {
  mutable std::mutex mutex;
  std::vector<Logging::TraceLine> lines;
};

TraceCapture::TraceCapture() : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  Logging::LoggerFactory::SetCaptureSink([state](const Logging::TraceLine& line) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->lines.push_back(line);
  });
}

TraceCapture::~TraceCapture() { Logging::LoggerFactory::SetCaptureSink({}); }

std::vector<Logging::TraceLine> TraceCapture::Lines() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lines;
}

}  // namespace TestSupport
