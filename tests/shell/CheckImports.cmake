# Checks that every DLL and program of the staged Win32 installation needs nothing but Windows
# and the installation's own DLLs: the DLLs each imports, as objdump -p lists them, must be on
# the list below. A mingw runtime DLL (libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll)
# is not on it: the runtime is linked in.
#   cmake -DOBJDUMP=<objdump> -DBIN=<stage bin> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT OBJDUMP OR NOT BIN)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DBIN=<stage bin> -P CheckImports.cmake")
endif()

# Windows' own DLLs, present on every Windows a host runs on (compared without case, as
# Windows compares file names).
set(system_dlls kernel32.dll msvcrt.dll advapi32.dll user32.dll ws2_32.dll shell32.dll
  ole32.dll oleaut32.dll)
# The installation's own.
set(own_dlls qm_xpcom.dll qm_logger.dll kernova.dll varelle.dll)

# What must be there, so that an empty or half-staged directory does not pass.
set(expected Varelle.dll Kernova.dll qm_xpcom.dll qm_logger.dll varelle.exe)
foreach(name ${expected})
  if(NOT EXISTS "${BIN}/${name}")
    message(FATAL_ERROR "${BIN}/${name} is missing")
  endif()
endforeach()

file(GLOB files "${BIN}/*.dll" "${BIN}/*.exe")
set(failures "")
foreach(file ${files})
  execute_process(COMMAND ${OBJDUMP} -p ${file} RESULT_VARIABLE result OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed: ${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${out}")
  if(NOT lines)
    string(APPEND failures "${file}: objdump lists no imported DLL\n")
  endif()
  set(imports "")
  foreach(line ${lines})
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND imports ${dll})
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST system_dlls AND NOT lower IN_LIST own_dlls)
      string(APPEND failures "${file} imports ${dll}\n")
    endif()
  endforeach()
  get_filename_component(name ${file} NAME)
  message(STATUS "${name}: ${imports}")
endforeach()

if(failures)
  message(FATAL_ERROR "DLLs outside Windows and the installation are imported:\n${failures}"
    "allowed: ${system_dlls} ${own_dlls}")
endif()
