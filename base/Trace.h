// Trace lines through the logging library, written only while it reports tracing on.
#pragma once

#include "qm_logger/Logger.h"

#if !defined(_MSC_VER)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>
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
// trace lines read the same everywhere: "class Orvane::Varelle". Elsewhere the name is
// demangled and given the key that platform writes before it: "class " for a class type,
// "enum " for an enumeration, none for the other types. The Itanium ABI does not record
// whether a class was declared with class, struct or union, so all three read "class "; the
// library names only classes. A name that does not demangle is given as the ABI has it.
inline std::string RuntimeClassName(const std::type_info& type) {
#if defined(_MSC_VER)
  return type.name();
#else
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !demangled) return type.name();
  const char* key = "";
  if (dynamic_cast<const abi::__class_type_info*>(&type) != nullptr) {
    key = "class ";
  } else if (dynamic_cast<const abi::__enum_type_info*>(&type) != nullptr) {
    key = "enum ";
  }
  return key + std::string(demangled.get());
#endif
}

}  // namespace Orvane
