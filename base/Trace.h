// Trace lines through the logging library, written only while it reports tracing on.
#pragma once

#include "qm_logger/Logger.h"

#include <utility>

namespace Orvane {

enum TraceChannel { kChannelEvents = 4, kChannelLoading = 28 };
enum TracePhase { kPhaseBefore = 2, kPhaseAfter = 3 };
constexpr int kTraceLevel = 3;

template <class... Args>
void Trace(int channel, int phase, const char* format, Args&&... args) {
  if (!Logging::LoggerFactory::IsCurrentInstanceEnabled()) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  Logging::LoggerFactory::Instance()->Write(0, channel, kTraceLevel, phase, format,
                                            std::forward<Args>(args)...);
#pragma GCC diagnostic pop
}

}  // namespace Orvane
