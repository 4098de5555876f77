// A type's name from the Itanium C++ ABI's run-time type information, as the reference
// platform's compiler reports it (Os::RuntimeClassName). Both implementations of the OS layer
// use it where the compiler follows that ABI: gcc and clang, and mingw-w64 on Windows.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace Os {
namespace detail {

inline std::string ItaniumTypeName(const std::type_info& type) {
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
}

}  // namespace detail
}  // namespace Os
