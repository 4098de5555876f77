# Lays out what the host-kit tests run: the build tree installed into <KIT_DIR>/prefix, the
# example host configured and built against it with find_package in <KIT_DIR>/host, and the
# same source built from the pkg-config file in <KIT_DIR>/pkgconfig. Run with cmake -P:
#   -DBUILD_DIR=<the build tree> -DSOURCE_DIR=<the sources> -DKIT_DIR=<scratch directory>
#   -DKIT_CXX=<compiler> -DKIT_FLAGS=<flags for compiling and linking, as one command-line text>
#   -DKIT_GENERATOR=<CMake generator> -DKIT_PKG_CONFIG=<pkg-config, or empty to leave it out>
# Everything stays offline: the package, the example and the sample installation are local.
cmake_minimum_required(VERSION 3.18)

include(${CMAKE_CURRENT_LIST_DIR}/KitSteps.cmake)
kit_require(BuildExampleHost.cmake BUILD_DIR SOURCE_DIR KIT_DIR KIT_CXX KIT_GENERATOR)

separate_arguments(KIT_FLAGS UNIX_COMMAND "${KIT_FLAGS}")
set(prefix ${KIT_DIR}/prefix)
file(REMOVE_RECURSE ${KIT_DIR})
file(MAKE_DIRECTORY ${KIT_DIR})

kit_step("installing the build tree" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The host's own flags: strict warnings as errors, so the installed headers must compile clean
# (no old-style cast in a macro that the host expands either).
string(JOIN " " flags -Werror -Wold-style-cast ${KIT_FLAGS})
string(JOIN " " link_flags ${KIT_FLAGS})
kit_step("configuring the example host" ${CMAKE_COMMAND}
  -S ${SOURCE_DIR}/examples/host -B ${KIT_DIR}/host -G ${KIT_GENERATOR}
  -DCMAKE_BUILD_TYPE=Debug
  -DCMAKE_CXX_COMPILER=${KIT_CXX}
  "-DCMAKE_CXX_FLAGS=${flags}"
  "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}"
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
kit_step("building the example host" ${CMAKE_COMMAND} --build ${KIT_DIR}/host -j 4)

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
    separate_arguments(${part} UNIX_COMMAND "${${part}}")
  endforeach()
  file(MAKE_DIRECTORY ${KIT_DIR}/pkgconfig)
  kit_step("building the example host from varelle.pc" ${KIT_CXX} -std=c++17 -Wall -Wextra
    -Wnon-virtual-dtor -Wold-style-cast -Werror ${KIT_FLAGS} ${cflags} ${SOURCE_DIR}/examples/host/main.cpp
    -o ${KIT_DIR}/pkgconfig/varelle_example_host ${libs})
endif()
