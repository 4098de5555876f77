# Fails when a source file includes past its folder or includes another source file:
#   cmake -DROOT=<source root> [-DFOLDERS=<folder;...>] -P CheckIncludes.cmake
# An include that climbs ("../propertyset/RuleEngine.h") reaches headers that the layer's
# include directory leaves out, so the layer rules would not hold; an included .cpp compiles a
# source into a second place. Each finding is printed as "file:line: what", the file relative to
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

set(directive "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"]([^>\"]*)[>\"]")
set(climbs "(^|[/\\\\])\\.\\.([/\\\\]|$)")
set(source "\\.([cC]|[cC][cC]|[cC][pP][pP]|[cC][xX][xX])$")
# What a bad include looks like, for the quick pass over every file.
set(suspect "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"][^>\"]*(\\.\\.|\\.[cC][a-zA-Z]*[>\"])")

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
  # Most files have no suspect line at all; only those are read line by line.
  file(STRINGS "${file}" hits REGEX "${suspect}")
  if(NOT hits)
    continue()
  endif()
  file(RELATIVE_PATH name "${ROOT}" "${file}")
  file(READ "${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(number 0)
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
  message(FATAL_ERROR "${count} include(s) break the layout: include a header by its path from "
    "the layer's include directory, and link a source's target instead of including it")
endif()
