# Fails when a source file includes past its folder or includes another source file, or when a
# file of the library or its tools tests a platform macro:
#   cmake -DROOT=<source root> [-DFOLDERS=<folder;...>] [-DPLATFORM_FREE=<folder;...>]
#     -P CheckIncludes.cmake
# An include that climbs ("../propertyset/RuleEngine.h") reaches headers that the layer's
# include directory leaves out, so the layer rules would not hold; an included .cpp compiles a
# source into a second place. Platform code lives in the OS layer (platform/os): an #if, #ifdef,
# #ifndef or #elif on _WIN32, _MSC_VER, __linux__ and the like anywhere in the PLATFORM_FREE
# folders puts it elsewhere. Each finding is printed as "file:line: what", the file relative to
# ROOT, and the script ends with an error when there is any.
cmake_minimum_required(VERSION 3.18)

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "CheckIncludes.cmake: ROOT must name the source root (got \"${ROOT}\")")
endif()
# The project's source folders; build trees lie beside them and are not read.
if(NOT FOLDERS)
  set(FOLDERS base bench examples fuzz interfaces model persist platform propertyset shell tests
    tools xml)
endif()

# The library's folders and the tools', in which no line tests the platform; tests, examples,
# fuzzers and benchmarks may, and platform/ is where platform code belongs.
if(NOT DEFINED PLATFORM_FREE)
  set(PLATFORM_FREE base model persist propertyset shell tools xml)
endif()

set(directive "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"]([^>\"]*)[>\"]")
set(climbs "(^|[/\\\\])\\.\\.([/\\\\]|$)")
set(source "\\.([cC]|[cC][cC]|[cC][pP][pP]|[cC][xX][xX])$")
# What a bad include looks like, for the quick pass over every file.
set(suspect "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"][^>\"]*(\\.\\.|\\.[cC][a-zA-Z]*[>\"])")
# A conditional directive, and a platform macro as a whole name within one.
set(conditional "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|elifdef|elifndef)([^A-Za-z0-9_]|$)")
set(macros "_WIN32|_WIN64|_MSC_VER|__MINGW32__|__linux__|__APPLE__|__unix__|__CYGWIN__|WIN32")
set(platform_macro "(^|[^A-Za-z0-9_])(${macros})([^A-Za-z0-9_]|$)")
# What such a line looks like, for the quick pass (a name split over a continued line is
# caught too: every conditional that ends in a backslash is read).
set(platform_suspect "^[ \t]*#[ \t]*(if|elif).*((${macros})|\\\\[ \t]*$)")

set(patterns)
foreach(folder ${FOLDERS})
  foreach(extension h hpp cpp cc cxx c inl in)
    list(APPEND patterns "${ROOT}/${folder}/*.${extension}")
  endforeach()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false ${patterns})
list(SORT files)

set(findings)
foreach(file ${files})
  file(RELATIVE_PATH name "${ROOT}" "${file}")
  string(REGEX REPLACE "/.*" "" top "${name}")
  set(platform_free FALSE)
  if(top IN_LIST PLATFORM_FREE)
    set(platform_free TRUE)
  endif()
  # Most files have no suspect line at all; only those are read line by line.
  file(STRINGS "${file}" hits REGEX "${suspect}")
  set(platform_hits)
  if(platform_free)
    file(STRINGS "${file}" platform_hits REGEX "${platform_suspect}")
  endif()
  if(NOT hits AND NOT platform_hits)
    continue()
  endif()
  file(READ "${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(number 0)
  # A conditional continued over lines, joined, and the number of its first line.
  set(joined "")
  set(first 0)
  while(NOT text STREQUAL "")
    math(EXPR number "${number} + 1")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    if(platform_hits)
      if(NOT joined STREQUAL "")
        string(APPEND joined " ${line}")
      elseif(line MATCHES "${conditional}")
        set(joined "${line}")
        set(first ${number})
      endif()
      if(NOT joined STREQUAL "")
        if(joined MATCHES "\\\\[ \t]*$")
          string(REGEX REPLACE "\\\\[ \t]*$" "" joined "${joined}")
          continue()
        endif()
        # Comments are no part of the condition.
        string(REGEX REPLACE "/\\*[^*]*\\*+([^*/][^*]*\\*+)*/" " " joined "${joined}")
        string(REGEX REPLACE "//.*$" "" joined "${joined}")
        if(joined MATCHES "${platform_macro}")
          list(APPEND findings
            "${name}:${first}: tests a platform macro outside platform/: ${CMAKE_MATCH_2}")
        endif()
        set(joined "")
        continue()
      endif()
    endif()
    if(NOT line MATCHES "${directive}")
      continue()
    endif()
    set(path "${CMAKE_MATCH_2}")
    if(path MATCHES "${climbs}")
      list(APPEND findings "${name}:${number}: include climbs out of its folder: ${path}")
    elseif(path MATCHES "${source}")
      list(APPEND findings "${name}:${number}: includes a source file: ${path}")
    endif()
  endwhile()
endforeach()

if(findings)
  list(LENGTH findings count)
  string(REPLACE ";" "\n" report "${findings}")
  message("${report}")
  message(FATAL_ERROR "${count} line(s) break the layout: include a header by its path from "
    "the layer's include directory, link a source's target instead of including it, and put "
    "what depends on the platform in the OS layer (platform/os)")
endif()
