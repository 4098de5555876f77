// Trace lines through the logging library, written only while it reports tracing on.
#pragma once

#include "os/Os.h"
#include "qm_logger/Logger.h"

#include <string>
#include <typeinfo>
#include <utility>

namespace Orvane {

enum TraceChannel { kChannelEvents = 4, kChannelLoading = 28 };
enum TracePhase { kPhaseBefore = 2, kPhaseAfter = 3 };
constexpr int kTraceLevel = 3;

inline bool TraceEnabled() { return Logging::LoggerFactory::IsCurrentInstanceEnabled(); }

template <class... Args>
void Trace(int channel, int phase, const char* format, Args&&... args) {
  if (!TraceEnabled()) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  Logging::LoggerFactory::Instance()->Write(0, channel, kTraceLevel, phase, format,
                                            std::forward<Args>(args)...);
#pragma GCC diagnostic pop
}

// A type's name as the reference platform's run-time type information reports it, so that
// trace lines read the same everywhere: "class Orvane::Varelle" (Os::RuntimeClassName).
inline std::string RuntimeClassName(const std::type_info& type) { return Os::RuntimeClassName(type); }

}  // namespace Orvane
