# One place that turns the checks on for every target of the project.
set(POLY_SANITIZE_FLAGS "")
if(POLY_ASAN)
  list(APPEND POLY_SANITIZE_FLAGS -fsanitize=address -fno-omit-frame-pointer)
endif()
if(POLY_UBSAN)
  list(APPEND POLY_SANITIZE_FLAGS -fsanitize=undefined -fno-sanitize-recover=undefined)
endif()
if(POLY_FUZZ)
  list(APPEND POLY_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
endif()
# The heap's poisoning and the context switches' annotations test gcc's
# __SANITIZE_ADDRESS__, which clang 14 does not define.
set(POLY_SANITIZE_DEFINES "")
if(POLY_ASAN AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND POLY_SANITIZE_DEFINES __SANITIZE_ADDRESS__=1)
endif()

# A frame larger than a page is probed page by page as it is made, so that a
# task whose frame is larger than its stack meets its own stack's guard
# instead of landing in another task's stack. Users' programs get it too
# (through poly::poly and poly.pc): their task routines run on those stacks.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fstack-clash-protection POLY_HAS_STACK_CLASH_PROTECTION)
set(POLY_STACK_FLAGS "")
if(POLY_HAS_STACK_CLASH_PROTECTION)
  set(POLY_STACK_FLAGS -fstack-clash-protection)
endif()

function(poly_set_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${POLY_STACK_FLAGS} ${POLY_SANITIZE_FLAGS})
  target_compile_definitions(${target} PRIVATE ${POLY_SANITIZE_DEFINES})
  target_link_options(${target} PRIVATE ${POLY_SANITIZE_FLAGS})
endfunction()

# A static library of one module, built from an explicit source list: the
# tests and the demo link these; the installed library is poly, of them all.
function(poly_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  poly_set_target_options(${name})
endfunction()
