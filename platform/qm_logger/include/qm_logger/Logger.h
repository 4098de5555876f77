// Trace logging. Tracing is on when the environment variable QM_LOGGER_TRACE names a file
// (or "-" for standard error) at first use, or when a test installs a capture sink.
#pragma once

#include "xpcom/nscore.h"

#include <functional>
#include <string>

#ifdef QM_LOGGER_BUILD
#  define QM_LOGGER_API QM_EXPORT
#else
#  define QM_LOGGER_API QM_IMPORT
#endif

namespace Logging {

class ILogger {
public:
  // Formatted write: zero, channel, level, phase, then a printf-style format and its arguments.
  virtual void Write(int zero, int channel, int level, int phase, const char* format, ...)
      __attribute__((format(printf, 6, 7))) = 0;

protected:
  virtual ~ILogger() = default;
};

struct TraceLine {
  int channel;
  int level;
  int phase;
  std::string text;
};

class QM_LOGGER_API LoggerFactory {
public:
  static bool IsCurrentInstanceEnabled();
  static ILogger* Instance();

  // In-process capture for tests and hosts: while a sink is set, tracing is on and every
  // line goes to the sink (in addition to any trace file). Pass an empty function to stop.
  static void SetCaptureSink(std::function<void(const TraceLine&)> sink);
};

}  // namespace Logging
