# Checks of the Win32 build's staged installation that run on the build machine.
if(NOT WIN32)
  return()
endif()
# Every staged DLL and program imports only Windows' and the installation's own DLLs.
add_test(NAME StagedInstallation.ImportsOnlyWindowsAndItsOwnDlls
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DBIN=${VARELLE_STAGE_BIN}
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckImports.cmake)
