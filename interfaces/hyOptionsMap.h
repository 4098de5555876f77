// The options a host passes with a property-set request: option name to option text.
#pragma once

#include <string>
#include <unordered_map>

typedef std::unordered_map<std::string, std::string> hyOptionsMap;
