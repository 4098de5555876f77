# The host's kit on Windows, as a Windows host developer meets it: the Win32 build tree installed
# into <KIT_DIR>/prefix, examples/host cross-built against it with find_package (once loading
# Varelle.dll at run time, once linking it), and both run under Wine against the installed
# sample installation. The DLLs a host needs are the four in <prefix>/Halcyra/bin. Run with
# cmake -P:
#   -DBUILD_DIR=<the Win32 build tree> -DSOURCE_DIR=<the sources> -DKIT_DIR=<scratch directory>
#   -DKIT_TOOLCHAIN=<toolchain file> -DKIT_GENERATOR=<CMake generator> -DWINE=<wine>
#   -DWINEPREFIX=<the tests' Wine prefix>
cmake_minimum_required(VERSION 3.18)

include(${CMAKE_CURRENT_LIST_DIR}/KitSteps.cmake)
kit_require(Win32ExampleHost.cmake BUILD_DIR SOURCE_DIR KIT_DIR KIT_TOOLCHAIN KIT_GENERATOR WINE WINEPREFIX)

set(prefix ${KIT_DIR}/prefix)
file(REMOVE_RECURSE ${KIT_DIR})
file(MAKE_DIRECTORY ${KIT_DIR})
kit_step("installing the build tree" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(bin ${prefix}/Halcyra/bin)
foreach(file Varelle.dll Kernova.dll qm_xpcom.dll qm_logger.dll varelle.exe
    ../lib/qm_xpcom.dll.a ../lib/qm_logger.dll.a ../lib/Kernova.dll.a ../lib/Varelle.dll.a)
  if(NOT EXISTS ${bin}/${file})
    message(FATAL_ERROR "the installation lacks Halcyra/bin/${file}")
  endif()
endforeach()

# The package is found by its directory: the toolchain roots every other search in mingw's.
kit_step("configuring the example host" ${CMAKE_COMMAND}
  -S ${SOURCE_DIR}/examples/host -B ${KIT_DIR}/host -G ${KIT_GENERATOR}
  -DCMAKE_BUILD_TYPE=Debug
  -DCMAKE_TOOLCHAIN_FILE=${KIT_TOOLCHAIN}
  "-DCMAKE_CXX_FLAGS=-Werror"
  "-DCMAKE_EXE_LINKER_FLAGS=-static"
  -DVarelle_DIR=${prefix}/lib/cmake/Varelle)
kit_step("building the example host" ${CMAKE_COMMAND} --build ${KIT_DIR}/host -j 4)

# The host's executable lies outside the installation; the platform DLLs are found on the
# search path, as a debugger has them in its own bin directory.
string(REPLACE "/" "\\" wine_bin "Z:${bin}")
set(ENV{WINEPATH} "${wine_bin}")
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(expected
  "database file: PropertiesDB.xml"
  "property set \"example\" for target ARVENQ"
  "set SWOEnable = true"
  "event: property changed SWOEnable"
  "event: value changed SWOEnable"
  "    Enable SWO Trace [SWOEnable] Boolean = true"
  "saved values:"
  "  <property id=\"SWOEnable\">"
  "    <curValue>1</curValue>"
  "released")
foreach(program varelle_example_host varelle_example_linked)
  execute_process(
    COMMAND ${WINE} ${KIT_DIR}/host/${program}.exe --option partnum=ARVQ2100F256 Cortex_M4 SWOEnable=true
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} failed (${status}):\n${out}\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "${program} wrote on standard error:\n${err}")
  endif()
  # The expected lines, in this order, with others between them.
  set(rest "${out}")
  foreach(line IN LISTS expected)
    string(FIND "${rest}" "${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}: no line \"${line}\" where expected in:\n${out}")
    endif()
    string(LENGTH "${line}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
  endforeach()
  message(STATUS "${program}: the expected lines, in order")
endforeach()
