# The package a host builds against: VarelleConfig.cmake with its version file and the exported
# targets under <prefix>/lib/cmake/Varelle, and varelle.pc under <prefix>/lib/pkgconfig. Both
# name the installation relative to their own place, so a prefix can be moved whole.
include(CMakePackageConfigHelpers)

# The library file a host loads, by the name of its link in bin.
set(VARELLE_MODULE_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}Varelle${CMAKE_SHARED_LIBRARY_SUFFIX})
target_compile_definitions(varelle_host_kit INTERFACE
  $<INSTALL_INTERFACE:VARELLE_MODULE_PATH="$<INSTALL_PREFIX>/${VARELLE_INSTALL_HOST}/bin/${VARELLE_MODULE_FILE}">
  $<BUILD_INTERFACE:VARELLE_MODULE_PATH="${VARELLE_STAGE_BIN}/${VARELLE_MODULE_FILE}">)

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
# those of Varelle::Varelle.
string(JOIN " " VARELLE_PC_LIBS -lqm_xpcom ${VARELLE_KEEP_BEGIN} -lqm_logger -lKernova ${VARELLE_KEEP_END})
foreach(lib ${CMAKE_DL_LIBS})
  string(APPEND VARELLE_PC_LIBS " -l${lib}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/varelle.pc.in ${VARELLE_PACKAGE_DIR}/varelle.pc @ONLY)
install(FILES ${VARELLE_PACKAGE_DIR}/varelle.pc DESTINATION ${VARELLE_INSTALL_PKGCONFIGDIR})
