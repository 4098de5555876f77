# The Windows host run under Wine as a user runs it, by `cmake -P`:
#   -DCHECK=linux-host   its trees and listings are the Linux host's, line ends aside
#                        (-DLINUX_HOST=<the Linux build's stage/Halcyra/bin/varelle>)
#   -DCHECK=spaces       from a copy of the installation under folders whose names hold
#                        spaces, info names the library by its Windows path and show and the
#                        forwarded check work (-DSCRATCH=<a folder of the test's own>)
# Always: -DWINE, -DWINEPREFIX, -DSTAGE_HOST=<the Win32 build's stage/Halcyra>.
cmake_minimum_required(VERSION 3.18)
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{QM_LOGGER_TRACE} "")

# Runs a command; its standard output with CR LF line ends made LF, in the variable out.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nexited with ${status}:\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "linux-host")
  # One command line each, its words apart by spaces.
  set(commands
    "show --isa Cortex_M4"
    "show --isa Cortex_M4 --option partnum=ARVQ2100F256 --all"
    "show --generic --json"
    "set --isa Cortex_M4 SWOEnable=true DebugInterface=JTAG"
    "families")
  foreach(shown IN LISTS commands)
    separate_arguments(command UNIX_COMMAND "${shown}")
    run(windows ${WINE} ${STAGE_HOST}/bin/varelle.exe ${command})
    run(linux ${LINUX_HOST} ${command})
    if(windows STREQUAL "")
      message(FATAL_ERROR "varelle ${shown}: no output under Wine")
    endif()
    if(NOT windows STREQUAL linux)
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/windows-host.txt "${windows}")
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/linux-host.txt "${linux}")
      message(FATAL_ERROR "varelle ${shown}: the Windows host prints another text than the Linux "
        "host; both are in ${CMAKE_CURRENT_BINARY_DIR}/windows-host.txt and linux-host.txt")
    endif()
    message(STATUS "varelle ${shown}: the same text")
  endforeach()
elseif(CHECK STREQUAL "spaces")
  set(host "${SCRATCH}/Program Files/Vendor Tool/Halcyra")
  file(REMOVE_RECURSE "${SCRATCH}")
  foreach(dir bin propertyDB schemas)
    file(COPY "${STAGE_HOST}/${dir}" DESTINATION "${host}")
  endforeach()
  string(REPLACE "/" "\\" windowsHost "Z:${host}")
  run(info ${WINE} "${host}/bin/varelle.exe" info)
  set(line "library:             ${windowsHost}\\bin\\Varelle.dll\n")
  string(FIND "${info}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "varelle info does not name the library as\n${line}but prints:\n${info}")
  endif()
  run(shown ${WINE} "${host}/bin/varelle.exe" show --isa Cortex_M4)
  string(FIND "${shown}" "property set \"core0\" for target ARVENQ\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "varelle show from ${host} prints:\n${shown}")
  endif()
  # The checker is started by the host from the same folder, with an argument holding spaces.
  file(COPY "${STAGE_HOST}/propertyDB/PropertiesDB.xml" DESTINATION "${SCRATCH}/my data")
  # A Windows path, as a Windows user names the file.
  string(REPLACE "/" "\\" database "Z:${SCRATCH}/my data/PropertiesDB.xml")
  # Its diagnostics go to standard error; standard output stays empty.
  execute_process(COMMAND ${WINE} "${host}/bin/varelle.exe" check --isa Cortex_M4 "${database}"
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE checked)
  string(REPLACE "\r\n" "\n" checked "${checked}")
  if(NOT status EQUAL 0 OR NOT listing STREQUAL "")
    message(FATAL_ERROR "varelle check exited with ${status}, printing\n${listing}\n${checked}")
  endif()
  string(FIND "${checked}" "${database}:12:15: note: target ARVENQ builds " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "varelle check from ${host} prints:\n${checked}")
  endif()
  file(REMOVE_RECURSE "${SCRATCH}")
  message(STATUS "${line}")
else()
  message(FATAL_ERROR "CHECK=${CHECK}: no such check")
endif()
