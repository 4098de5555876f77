#include "qm_logger/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Logging {
namespace {

class TraceLogger final : public ILogger {
public:
  TraceLogger() {
    const char* target = std::getenv("QM_LOGGER_TRACE");
    if (target != nullptr && *target != '\0') {
      if (std::strcmp(target, "-") == 0) {
        file_ = stderr;
      } else {
        file_ = std::fopen(target, "a");
        ownsFile_ = file_ != nullptr;
      }
    }
    enabled_.store(file_ != nullptr);
  }
  ~TraceLogger() override {
    if (ownsFile_) std::fclose(file_);
  }

  // Asked before every trace line, so it takes no lock: the flag follows the file and the
  // sink.
  bool Enabled() const { return enabled_.load(std::memory_order_acquire); }

  void SetSink(std::function<void(const TraceLine&)> sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
    enabled_.store(file_ != nullptr || static_cast<bool>(sink_), std::memory_order_release);
  }

  void Write(int zero, int channel, int level, int phase, const char* format, ...) override {
    (void)zero;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut here, for the file and the sink alike.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::function<void(const TraceLine&)> sink;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (file_ != nullptr) {
        std::fprintf(file_, "[trace channel=%d level=%d phase=%d] %s\n", channel, level, phase,
                     buffer);
        std::fflush(file_);
      }
      // The copy keeps the function callable even if another thread replaces sink_ before the call
      // below.
      sink = sink_;
    }
    // The sink runs outside the lock so it may trace or log itself.
    if (sink) sink(TraceLine{channel, level, phase, buffer});
  }

private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  std::function<void(const TraceLine&)> sink_;
  std::atomic<bool> enabled_{false};
};

TraceLogger& TheLogger() {
  static TraceLogger* logger = new TraceLogger();  // lives to process exit: traced at unload too
  return *logger;
}

}  // namespace

bool LoggerFactory::IsCurrentInstanceEnabled() { return TheLogger().Enabled(); }

ILogger* LoggerFactory::Instance() { return &TheLogger(); }

void LoggerFactory::SetCaptureSink(std::function<void(const TraceLine&)> sink) {
  TheLogger().SetSink(std::move(sink));
}

}  // namespace Logging
