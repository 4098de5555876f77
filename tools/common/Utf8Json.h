// JSON text is UTF-8, while the strings a tool holds (what the library hands out, the command
// line, file names) are in the local code page, the ANSI one on Windows.
#pragma once

#include "os/Os.h"

#include <vector>

namespace VarelleTools {

// Turns every string value inside value from the local code page into UTF-8 (keys are the
// tools' own ASCII names). A work list walks nested arrays and objects.
template <class Json>
void LocalStringsToUtf8(Json& value) {
  std::vector<Json*> work{&value};
  while (!work.empty()) {
    Json* item = work.back();
    work.pop_back();
    if (item->is_string()) {
      *item = Os::LocalTextToUtf8(item->template get_ref<const typename Json::string_t&>());
    } else if (item->is_structured()) {
      for (auto& child : *item) work.push_back(&child);
    }
  }
}

}  // namespace VarelleTools
