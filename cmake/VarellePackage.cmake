# The package a host builds against: VarelleConfig.cmake with its version file and the exported
# targets under <prefix>/lib/cmake/Varelle, and varelle.pc under <prefix>/lib/pkgconfig. Both
# name the installation relative to their own place, so a prefix can be moved whole.
include(CMakePackageConfigHelpers)

# The library file a host loads, by the name of its link in bin.
set(VARELLE_MODULE_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}Varelle${CMAKE_SHARED_LIBRARY_SUFFIX})
target_compile_definitions(varelle_host_kit INTERFACE
  $<INSTALL_INTERFACE:VARELLE_MODULE_PATH="$<INSTALL_PREFIX>/${VARELLE_INSTALL_HOST}/bin/${VARELLE_MODULE_FILE}">
  $<BUILD_INTERFACE:VARELLE_MODULE_PATH="${VARELLE_STAGE_BIN}/${VARELLE_MODULE_FILE}">)

# What every target of the package asks of a host: C++17, which the headers are written in;
# and on Windows mingw's own runtime (libgcc, libstdc++, winpthread) linked statically, as the
# DLLs have it, so that a host needs nothing but Windows and the four DLLs.
set(VARELLE_PACKAGE_TARGETS varelle_interfaces qm_xpcom qm_logger Kernova varelle_host_kit)
foreach(target ${VARELLE_PACKAGE_TARGETS})
  target_compile_features(${target} INTERFACE cxx_std_17)
  if(MINGW)
    target_link_options(${target} INTERFACE -static -static-libgcc -static-libstdc++)
  endif()
endforeach()

install(EXPORT VarelleTargets
  NAMESPACE Varelle::
  FILE VarelleTargets.cmake
  DESTINATION ${VARELLE_INSTALL_CMAKEDIR})

set(VARELLE_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VarelleConfig.cmake.in
  ${VARELLE_PACKAGE_DIR}/VarelleConfig.cmake
  INSTALL_DESTINATION ${VARELLE_INSTALL_CMAKEDIR}
  PATH_VARS VARELLE_INSTALL_HOST VARELLE_INSTALL_INCLUDE)
# Below 1.0 a minor version may change the interfaces: 0.2 accepts 0.2.x only.
write_basic_package_version_file(${VARELLE_PACKAGE_DIR}/VarelleConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES ${VARELLE_PACKAGE_DIR}/VarelleConfig.cmake ${VARELLE_PACKAGE_DIR}/VarelleConfigVersion.cmake
  DESTINATION ${VARELLE_INSTALL_CMAKEDIR})

# pkg-config: the prefix is two levels above the .pc file's own directory; the libraries are
# those of Varelle::Varelle. On Linux they are linked from bin, with a run path to it; on
# Windows from their import libraries in lib (a DLL is found at run time by the loader's own
# search: the program's folder, then PATH), and mingw's runtime is linked statically.
if(WIN32)
  set(VARELLE_PC_LIBDIR "\${hostdir}/lib")
  set(VARELLE_PC_RPATH "")
else()
  set(VARELLE_PC_LIBDIR "\${bindir}")
  set(VARELLE_PC_RPATH " -Wl,-rpath,\${bindir}")
endif()
if(MINGW)
  # -static links mingw's runtime into the host; it also keeps the linker from taking a DLL's
  # import library for a plain -l, so the import libraries are named by their file names.
  set(VARELLE_PC_LIBS "-l:qm_xpcom.dll.a -l:qm_logger.dll.a -l:Kernova.dll.a -static")
else()
  string(JOIN " " VARELLE_PC_LIBS -lqm_xpcom ${VARELLE_KEEP_BEGIN} -lqm_logger -lKernova ${VARELLE_KEEP_END})
endif()
foreach(lib ${CMAKE_DL_LIBS})
  string(APPEND VARELLE_PC_LIBS " -l${lib}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/varelle.pc.in ${VARELLE_PACKAGE_DIR}/varelle.pc @ONLY)
install(FILES ${VARELLE_PACKAGE_DIR}/varelle.pc DESTINATION ${VARELLE_INSTALL_PKGCONFIGDIR})

# On Windows, the toolchain file the kit was built with, installed as
# <prefix>/share/varelle/mingw-i686.cmake with one addition: the prefix it lies in is a root of
# the searches too. The toolchain roots every search in mingw's folder (a host must not find
# the build machine's packages), so without it find_package(Varelle) with
# CMAKE_PREFIX_PATH=<prefix> would look for <prefix> under mingw's folder only.
if(WIN32 AND CMAKE_TOOLCHAIN_FILE)
  file(READ ${CMAKE_TOOLCHAIN_FILE} VARELLE_TOOLCHAIN_BODY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_TOOLCHAIN_FILE})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/VarelleToolchain.cmake.in
    ${VARELLE_PACKAGE_DIR}/mingw-i686.cmake @ONLY)
  install(FILES ${VARELLE_PACKAGE_DIR}/mingw-i686.cmake DESTINATION ${VARELLE_INSTALL_TOOLCHAINDIR})
endif()
