# Install: the public headers, one static library of every module, a CMake package, a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The kernel's contexts need Boost.Context; so does every program that links poly.
find_package(Boost REQUIRED COMPONENTS context)

# One archive of the module libraries' objects: a program links one library,
# while the build keeps a target per module and their direction.
add_library(poly STATIC
  $<TARGET_OBJECTS:poly_platform> $<TARGET_OBJECTS:poly_core> $<TARGET_OBJECTS:poly_classes>
  $<TARGET_OBJECTS:poly_mtask> $<TARGET_OBJECTS:poly_init>)
add_library(poly::poly ALIAS poly)
target_include_directories(poly INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/poly>)
target_compile_features(poly INTERFACE cxx_std_20)
# Task routines run on the library's guarded stacks: they need the probes too.
target_compile_options(poly INTERFACE ${POLY_STACK_FLAGS})
target_link_libraries(poly INTERFACE Boost::context)
# A library built with sanitizers needs their run times in the program too.
target_link_options(poly INTERFACE ${POLY_SANITIZE_FLAGS})

# The public face: every module header but the *_internal.h ones, the
# heap's interface, the descriptor events WaitFd answers, the stop handlers
# (a program of its own installs them so that SIGINT and SIGTERM end it at a
# switch), and the header that includes them all. They keep their folders, so that "core/poly.h"
# means the same inside and outside the tree.
foreach(dir core classes mtask)
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  list(FILTER headers EXCLUDE REGEX "_internal\\.h$")
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly/${dir})
endforeach()
install(FILES platform/heap.h platform/fdwait.h platform/stop.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly/platform)
install(FILES poly.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly)

install(TARGETS poly EXPORT polyTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(POLY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/poly)
install(EXPORT polyTargets NAMESPACE poly:: DESTINATION ${POLY_CMAKE_DIR})
configure_package_config_file(cmake/polyConfig.cmake.in ${PROJECT_BINARY_DIR}/polyConfig.cmake
  INSTALL_DESTINATION ${POLY_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/polyConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/polyConfig.cmake ${PROJECT_BINARY_DIR}/polyConfigVersion.cmake
  DESTINATION ${POLY_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so that an
# install with --prefix at install time is right too.
file(RELATIVE_PATH POLY_PC_TO_PREFIX /r/${CMAKE_INSTALL_LIBDIR}/pkgconfig /r)
string(REGEX REPLACE "/$" "" POLY_PC_TO_PREFIX ${POLY_PC_TO_PREFIX})
list(JOIN POLY_SANITIZE_FLAGS " " POLY_PC_LIBS)
string(STRIP "-L\${libdir} -lpoly -lboost_context ${POLY_PC_LIBS}" POLY_PC_LIBS)
list(JOIN POLY_STACK_FLAGS " " POLY_PC_CFLAGS)
string(STRIP "-I\${includedir}/poly ${POLY_PC_CFLAGS}" POLY_PC_CFLAGS)
configure_file(cmake/poly.pc.in ${PROJECT_BINARY_DIR}/poly.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/poly.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
