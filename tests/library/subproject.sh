#!/bin/sh
# The library inside another project's build, as add_subdirectory (and FetchContent, which
# comes to it) takes it: a program links poly::poly and runs; the project's build type stays
# its own, and none of poly's tests, its demo or its install rules come along.
# Arguments: cmake, source dir, generator, C++ compiler.
set -eu
cmake=$1 source=$2 generator=$3 cxx=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/app"
cp "$source/tests/library/hello.cpp" "$work/app/main.cpp"
cat >"$work/app/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(app LANGUAGES CXX)
add_subdirectory("$source" poly)
add_executable(app main.cpp)
target_link_libraries(app PRIVATE poly::poly)
install(TARGETS app)
CMAKE
"$cmake" -S "$work/app" -B "$work/b" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "a project with poly as a subdirectory does not configure"; }
grep -q '^CMAKE_BUILD_TYPE:STRING=$' "$work/b/CMakeCache.txt" || fail "poly set the project's build type"
! grep -qi 'gtest' "$work/b/CMakeCache.txt" || fail "poly looked for its tests' packages"
"$cmake" --build "$work/b" >"$work/log" 2>&1 || { cat "$work/log"; fail "the project does not build"; }
"$work/b/app" >"$work/out" || fail "the program ended with status $?"
diff -u "$source/tests/library/hello.expected" "$work/out" || fail "the program wrote something else"
[ ! -e "$work/b/poly/polytest" ] || fail "poly's demo was built"
! find "$work/b/poly" -name '*_test' -type f | grep . || fail "poly's tests were built"
"$cmake" --install "$work/b" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/app" ] && [ ! -e "$work/prefix/include/poly.h" ] ||
  fail "the project's install is not its own: $(cd "$work/prefix" && find . -type f | head -5)"
echo "poly as a subdirectory: built, run, and only the library taken"
