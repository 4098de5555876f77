// Readable names for the cases of parameterised tests: the fourth argument of
// INSTANTIATE_TEST_SUITE_P, so listings, filters and CTest show "Cases/X.Y/plain" rather than
// "/0" or the bytes of the parameter.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace TestSupport {

// Any text as a test name: letters, digits and '_' only. Each run of other characters becomes
// one '_', empty text becomes "Empty", and a name of digits alone gets a leading '_' (CTest's
// test discovery takes "/<digits>" for a case index and renames it).
std::string CaseName(std::string_view text);

// CaseName(text), kept unique among the cases of one instantiation: a name already given gets
// "_2", "_3", ... GoogleTest asks for the names of an instantiation in index order starting at
// 0, once for every test of the suite, so index 0 starts a new set; were that order ever to
// change, GoogleTest's own check for duplicate names would stop the program at start-up.
std::string UniqueCaseName(std::string_view text, std::size_t index);

namespace names_detail {

template <class T, class = void>
struct HasLabel : std::false_type {};
template <class T>
struct HasLabel<T, std::void_t<decltype(std::declval<const T&>().label)>> : std::true_type {};

template <class T>
std::string LabelOf(const T& param) {
  if constexpr (HasLabel<T>::value) {
    return std::string(param.label);
  } else {
    return std::string(param.name);
  }
}

}  // namespace names_detail

// Names each case after its label field, or its name field when it has no label.
struct ByName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return UniqueCaseName(names_detail::LabelOf(info.param), info.index);
  }
};

// Names each case after describe(param): a callable or a pointer to a member, giving text.
template <class Describe>
auto NamedBy(Describe describe) {
  return [describe](const auto& info) {
    return UniqueCaseName(std::string(std::invoke(describe, info.param)), info.index);
  };
}

}  // namespace TestSupport
