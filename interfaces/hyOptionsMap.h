// The options a host passes with a property-set request: option name to option text.
//
// This C++ standard container crosses the library boundary by reference
// (hyIVarelleManager::GetPropertySetFromDatabase), so host and library must be built with one
// compiler family and one C++ standard library, in the same ABI (for libstdc++: the same
// _GLIBCXX_USE_CXX11_ABI, and no _GLIBCXX_DEBUG on one side only): the map's layout, its hash
// and its allocator are shared. GetPropertySetWithOptions takes the options as two arrays of
// plain strings instead and carries no such condition.
#pragma once

#include <string>
#include <unordered_map>

typedef std::unordered_map<std::string, std::string> hyOptionsMap;
