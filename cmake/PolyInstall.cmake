# Install: the public headers, one library of every module (libpoly.a, or libpoly.so with
# BUILD_SHARED_LIBS=ON), a CMake package, a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The kernel's contexts need Boost.Context; so does every program that links poly.
find_package(Boost REQUIRED COMPONENTS context)

# One library of every module's sources: a program links one library, while
# the build keeps a target per module and their direction. Its form follows
# BUILD_SHARED_LIBS. Its objects are its own, position-independent, so that
# the archive links into a user's shared library too; the modules that the
# tests and the demo link stay as the compiler builds programs, whose frames
# and code it does not change. Only what the installed headers declare (under
# their visibility pragma) is exported from libpoly.so.
set(poly_sources "")
foreach(module poly_platform poly_core poly_classes poly_mtask poly_init poly_capi)
  get_target_property(dir ${module} SOURCE_DIR)
  get_target_property(files ${module} SOURCES)
  list(TRANSFORM files PREPEND ${dir}/)
  list(APPEND poly_sources ${files})
endforeach()
add_library(poly ${poly_sources})
add_library(poly::poly ALIAS poly)
poly_set_target_options(poly)
set_target_properties(poly PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
# Position-independent code may not inline or bind locally a call to an
# exported function, lest another library replace it at load time; poly's own
# calls never mean to reach another's.
check_cxx_compiler_flag(-fno-semantic-interposition POLY_HAS_NO_INTERPOSITION)
if(POLY_HAS_NO_INTERPOSITION)
  target_compile_options(poly PRIVATE -fno-semantic-interposition)
endif()
# libpoly.so.0 while the major version is 0: a program keeps running on any
# later release of the same major version.
set_target_properties(poly PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Programs reach the headers as <poly/...> and <poly.h>: in the build tree
# through a folder whose poly/ links to the source tree's folders (not to the
# tree itself, which holds the build), once installed from the include folder.
set(POLY_BUILD_INCLUDE ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${POLY_BUILD_INCLUDE}/poly)
foreach(entry core classes mtask platform capi poly.h)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${POLY_BUILD_INCLUDE}/poly/${entry} SYMBOLIC)
endforeach()
configure_file(cmake/poly_umbrella.h ${POLY_BUILD_INCLUDE}/poly.h COPYONLY)
target_include_directories(poly PUBLIC
  $<BUILD_INTERFACE:${POLY_BUILD_INCLUDE}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# Its own sources reach each other from the tree's root, as the modules' do.
target_include_directories(poly PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_features(poly INTERFACE cxx_std_20)
# Task routines run on the library's guarded stacks: they need the probes too.
target_compile_options(poly INTERFACE ${POLY_STACK_FLAGS})
# The shared library carries Boost.Context itself; a program that links the
# archive links it too (CMake passes a private dependency on for that).
target_link_libraries(poly PRIVATE Boost::context)
# A library built with sanitizers needs their run times in the program too.
target_link_options(poly INTERFACE ${POLY_SANITIZE_FLAGS})
# Everything the shared library needs, it names: a missing piece fails here,
# not in a user's link. Sanitizers leave their run times to the program.
if(BUILD_SHARED_LIBS AND NOT POLY_SANITIZE_FLAGS)
  target_link_options(poly PRIVATE LINKER:--no-undefined)
endif()
if(BUILD_SHARED_LIBS)
  target_link_options(poly PRIVATE LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/libpoly.map)
  set_target_properties(poly PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libpoly.map)
endif()

# poly::c, the library for C programs (capi/poly_c.h): it links libpoly as poly::poly does
# but takes none of its C++ usage requirements (the C++20 standard, which a C compiler warns
# about), and the archive brings the C++ run time, which a C compiler's link leaves out.
add_library(poly_c INTERFACE)
add_library(poly::c ALIAS poly_c)
set_target_properties(poly_c PROPERTIES EXPORT_NAME c)
target_include_directories(poly_c INTERFACE
  $<BUILD_INTERFACE:${POLY_BUILD_INCLUDE}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_options(poly_c INTERFACE ${POLY_STACK_FLAGS})
target_link_options(poly_c INTERFACE ${POLY_SANITIZE_FLAGS})
target_link_libraries(poly_c INTERFACE $<LINK_ONLY:poly>)
if(NOT BUILD_SHARED_LIBS)
  target_link_libraries(poly_c INTERFACE stdc++)
endif()

# Inside another project's build the library is that project's to install.
if(NOT POLY_INSTALL)
  return()
endif()

# The public face: every module header but the *_internal.h ones, the
# heap's interface, the descriptor events WaitFd answers, the stop handlers
# (a program of its own installs them so that SIGINT and SIGTERM end it at a
# switch), and the header that includes them all. They keep their folders
# under include/poly/, and each reaches the others by a path relative to
# itself, so that no header of a program's own on its include path can stand
# in for one of them; <poly.h> beside the folder includes <poly/poly.h>.
foreach(dir core classes mtask)
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  list(FILTER headers EXCLUDE REGEX "_internal\\.h$")
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly/${dir})
endforeach()
install(FILES platform/heap.h platform/fdwait.h platform/stop.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly/platform)
install(FILES poly.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly)
install(FILES ${POLY_BUILD_INCLUDE}/poly.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The C interface's one header: C programs write #include <poly/capi/poly_c.h>.
install(FILES capi/poly_c.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poly/capi)

install(TARGETS poly poly_c EXPORT polyTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(POLY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/poly)
install(EXPORT polyTargets NAMESPACE poly:: DESTINATION ${POLY_CMAKE_DIR})
configure_package_config_file(cmake/polyConfig.cmake.in ${PROJECT_BINARY_DIR}/polyConfig.cmake
  INSTALL_DESTINATION ${POLY_CMAKE_DIR})
# A program asking for 0.2 takes any 0.x from 0.2 on.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/polyConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/polyConfig.cmake ${PROJECT_BINARY_DIR}/polyConfigVersion.cmake
  DESTINATION ${POLY_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so that an
# install with --prefix at install time is right too.
file(RELATIVE_PATH POLY_PC_TO_PREFIX /r/${CMAKE_INSTALL_LIBDIR}/pkgconfig /r)
string(REGEX REPLACE "/$" "" POLY_PC_TO_PREFIX ${POLY_PC_TO_PREFIX})
# The standard travels with the flags: g++ 12 compiles C++17 unless told.
# Boost.Context is the archive's to bring; the shared library links it itself.
list(JOIN POLY_SANITIZE_FLAGS " " POLY_PC_LIBS)
set(POLY_PC_LIBS_PRIVATE "")
if(BUILD_SHARED_LIBS)
  string(STRIP "-L\${libdir} -lpoly ${POLY_PC_LIBS}" POLY_PC_LIBS)
  set(POLY_PC_LIBS_PRIVATE "Libs.private: -lboost_context")
else()
  string(STRIP "-L\${libdir} -lpoly -lboost_context ${POLY_PC_LIBS}" POLY_PC_LIBS)
endif()
list(JOIN POLY_STACK_FLAGS " " POLY_PC_CFLAGS)
string(STRIP "-std=c++20 -I\${includedir} ${POLY_PC_CFLAGS}" POLY_PC_CFLAGS)
configure_file(cmake/poly.pc.in ${PROJECT_BINARY_DIR}/poly.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/poly.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# poly-c.pc, for C programs: the C header's include folder and the stack probes, no C++
# standard; the archive adds the C++ run time, which a C compiler's link leaves out.
list(JOIN POLY_SANITIZE_FLAGS " " POLY_PC_C_LIBS)
if(BUILD_SHARED_LIBS)
  string(STRIP "-L\${libdir} -lpoly ${POLY_PC_C_LIBS}" POLY_PC_C_LIBS)
else()
  string(STRIP "-L\${libdir} -lpoly -lboost_context -lstdc++ ${POLY_PC_C_LIBS}" POLY_PC_C_LIBS)
endif()
list(JOIN POLY_STACK_FLAGS " " POLY_PC_C_CFLAGS)
string(STRIP "-I\${includedir} ${POLY_PC_C_CFLAGS}" POLY_PC_C_CFLAGS)
configure_file(cmake/poly-c.pc.in ${PROJECT_BINARY_DIR}/poly-c.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/poly-c.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
include(cmake/PolyGdb.cmake)
