// <windows.h> as every Windows source of the project includes it: without the rarely used
// parts, without the min and max macros that break std::min and std::max, and without the
// LoadLibrary macro, which would rename Os::LoadLibrary.
#pragma once

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  undef LoadLibrary
#endif
