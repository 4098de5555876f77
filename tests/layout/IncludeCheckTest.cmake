# Runs cmake/CheckIncludes.cmake over the fixture trees of tests/layout/fixtures:
#   cmake -DSOURCE_DIR=<source root> -DSCRATCH=<scratch folder> -DCHECK=bad|clean -P IncludeCheckTest.cmake
# The fixtures are kept as .txt files, so that the build's own check does not read them; they
# are copied into the scratch folder under their real names.
set(fixtures ${SOURCE_DIR}/tests/layout/fixtures/${CHECK})
set(tree ${SCRATCH}/${CHECK})
file(REMOVE_RECURSE ${tree})
file(GLOB_RECURSE fixture_files RELATIVE ${fixtures} ${fixtures}/*.txt)
if(NOT fixture_files)
  message(FATAL_ERROR "no fixtures in ${fixtures}")
endif()
foreach(fixture ${fixture_files})
  string(REGEX REPLACE "\\.txt$" "" name ${fixture})
  configure_file(${fixtures}/${fixture} ${tree}/${name} COPYONLY)
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${SOURCE_DIR}/cmake/CheckIncludes.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
string(REGEX MATCHALL
  "[^\n]*: (include climbs out of its folder|includes a source file|tests a platform macro outside platform/)[^\n]*"
  findings "${output}")

if(CHECK STREQUAL "bad")
  # Every bad include and every platform conditional outside platform/, by its file and line
  # (a continued condition by its first line), and nothing else.
  set(expected
    "base/Platform.h:2: tests a platform macro outside platform/: _WIN32"
    "base/Platform.h:4: tests a platform macro outside platform/: __linux__"
    "base/Platform.h:6: tests a platform macro outside platform/: _MSC_VER"
    "base/Platform.h:9: tests a platform macro outside platform/: WIN32"
    "base/Platform.h:11: tests a platform macro outside platform/: __MINGW32__"
    "base/Platform.h:23: tests a platform macro outside platform/: _WIN64"
    "model/Climbs.h:2: include climbs out of its folder: ../propertyset/RuleEngine.h"
    "model/Climbs.h:3: include climbs out of its folder: ../base/Frames.h"
    "model/Climbs.h:4: include climbs out of its folder: model/../propertyset/Varelle.h"
    "model/Climbs.h:5: include climbs out of its folder: ..\\xml\\XMLLoader.h"
    "tools/common/Spawn.cpp:2: tests a platform macro outside platform/: __CYGWIN__"
    "tools/common/Spawn.cpp:3: tests a platform macro outside platform/: __unix__"
    "tools/common/Spawn.cpp:6: tests a platform macro outside platform/: __APPLE__"
    "tools/common/Spawn.cpp:7: include climbs out of its folder: ../Other.h"
    "tools/varelle/Families.cpp:2: includes a source file: shell/FamilyNames.cpp"
    "tools/varelle/Families.cpp:4: includes a source file: Other.cc")
  if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with bad includes:\n${output}")
  endif()
  if(NOT findings STREQUAL expected)
    string(REPLACE ";" "\n" want "${expected}")
    message(FATAL_ERROR "the check reported\n${output}\nwhere it should report exactly\n${want}")
  endif()
elseif(CHECK STREQUAL "clean")
  if(NOT result EQUAL 0 OR findings)
    message(FATAL_ERROR "the check refused a clean tree:\n${output}")
  endif()
else()
  message(FATAL_ERROR "CHECK must be bad or clean")
endif()
