# The host's kit on Windows, as a Windows host developer meets it: the Win32 build tree installed
# into <KIT_DIR>/prefix, examples/host cross-built against it with the installed toolchain file
# and CMAKE_PREFIX_PATH alone (once loading Varelle.dll at run time, once linking it), and from
# the installed varelle.pc; each checked to import no DLL of mingw's runtime, and run under Wine
# against the installed sample installation, finding the four DLLs through WINEPATH. Run with
# cmake -P:
#   -DBUILD_DIR=<the Win32 build tree> -DSOURCE_DIR=<the sources> -DKIT_DIR=<scratch directory>
#   -DKIT_GENERATOR=<CMake generator> -DKIT_CXX=<the cross compiler, for the varelle.pc build>
#   -DKIT_OBJDUMP=<objdump for PE files>
#   -DKIT_PKG_CONFIG=<pkg-config, or empty to leave that build out> -DWINE=<wine>
#   -DWINEPREFIX=<the tests' Wine prefix>
cmake_minimum_required(VERSION 3.18)

include(${CMAKE_CURRENT_LIST_DIR}/KitSteps.cmake)
kit_require(Win32ExampleHost.cmake BUILD_DIR SOURCE_DIR KIT_DIR KIT_GENERATOR KIT_CXX KIT_OBJDUMP WINE WINEPREFIX)

set(prefix ${KIT_DIR}/prefix)
file(REMOVE_RECURSE ${KIT_DIR})
file(MAKE_DIRECTORY ${KIT_DIR})
kit_step("installing the build tree" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(bin ${prefix}/Halcyra/bin)
set(toolchain ${prefix}/share/varelle/mingw-i686.cmake)
foreach(file ${bin}/Varelle.dll ${bin}/Kernova.dll ${bin}/qm_xpcom.dll ${bin}/qm_logger.dll
    ${bin}/varelle.exe ${prefix}/Halcyra/lib/qm_xpcom.dll.a ${prefix}/Halcyra/lib/qm_logger.dll.a
    ${prefix}/Halcyra/lib/Kernova.dll.a ${prefix}/Halcyra/lib/Varelle.dll.a ${toolchain})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the installation lacks ${file}")
  endif()
endforeach()

# What the host guide gives a Windows host: the installed toolchain file and the prefix, nothing
# else. The host's own flags are strict: the installed headers must compile clean under them.
kit_step("configuring the example host" ${CMAKE_COMMAND}
  -S ${SOURCE_DIR}/examples/host -B ${KIT_DIR}/host -G ${KIT_GENERATOR}
  -DCMAKE_BUILD_TYPE=Debug
  -DCMAKE_TOOLCHAIN_FILE=${toolchain}
  -DCMAKE_PREFIX_PATH=${prefix}
  "-DCMAKE_CXX_FLAGS=-Werror -Wold-style-cast")
kit_step("building the example host" ${CMAKE_COMMAND} --build ${KIT_DIR}/host -j 4)
set(programs host/varelle_example_host host/varelle_example_linked)

# The same host from varelle.pc: -L names the import libraries' folder, and no run path.
if(KIT_PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
  foreach(part cflags libs)
    execute_process(COMMAND ${KIT_PKG_CONFIG} --${part} varelle
      RESULT_VARIABLE status OUTPUT_VARIABLE ${part} ERROR_VARIABLE err
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "pkg-config --${part} varelle failed:\n${err}")
    endif()
  endforeach()
  if(NOT libs MATCHES "^-L([^ ]*)/Halcyra/lib " OR libs MATCHES "rpath")
    message(FATAL_ERROR "varelle.pc: the libraries are not linked from Halcyra/lib alone: ${libs}")
  endif()
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  file(MAKE_DIRECTORY ${KIT_DIR}/pkgconfig)
  kit_step("building the example host from varelle.pc" ${KIT_CXX} -std=c++17
    -Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast -Werror ${cflags}
    ${SOURCE_DIR}/examples/host/main.cpp -o ${KIT_DIR}/pkgconfig/varelle_example_host.exe ${libs})
  list(APPEND programs pkgconfig/varelle_example_host)
endif()

# Each program imports the platform's DLLs and Windows' own, and nothing of mingw's runtime
# (libstdc++-6.dll, libgcc_s_dw2-1.dll, libwinpthread-1.dll: every one of them named lib*).
foreach(program ${programs})
  execute_process(COMMAND ${KIT_OBJDUMP} -p ${KIT_DIR}/${program}.exe
    RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${program}.exe failed:\n${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]*" imports "${dump}")
  string(REPLACE "DLL Name: " "" imports "${imports}")
  if(NOT "qm_xpcom.dll" IN_LIST imports)
    message(FATAL_ERROR "${program}.exe does not import qm_xpcom.dll: ${imports}")
  endif()
  foreach(dll IN LISTS imports)
    if(dll MATCHES "^lib")
      message(FATAL_ERROR "${program}.exe imports ${dll}, a DLL of mingw's runtime (imports: ${imports})")
    endif()
  endforeach()
  message(STATUS "${program}.exe imports ${imports}")
endforeach()

# The host's executable lies outside the installation; the platform DLLs are found on the
# search path, as a debugger has them in its own bin directory. Without them there, Windows
# does not start the program: under Wine its exit status is 53, with nothing written.
string(REPLACE "/" "\\" wine_bin "Z:${bin}")
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEPATH} "")
execute_process(COMMAND ${WINE} ${KIT_DIR}/host/varelle_example_host.exe Cortex_M4
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 53 OR NOT out STREQUAL "")
  message(FATAL_ERROR "without its DLLs on the search path, the host gave ${status} (53 expected):\n${out}\n${err}")
endif()
# The host built from varelle.pc has no VARELLE_MODULE_PATH; it is told where the library is.
set(library_pkgconfig/varelle_example_host --library "${wine_bin}\\Varelle.dll")
set(ENV{WINEPATH} "${wine_bin}")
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
foreach(program ${programs})
  execute_process(
    COMMAND ${WINE} ${KIT_DIR}/${program}.exe ${library_${program}} --option partnum=ARVQ2100F256 Cortex_M4 SWOEnable=true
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
