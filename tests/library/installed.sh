#!/bin/sh
# Installs the build into a fresh prefix and builds programs against it the ways a user would:
# every public header on its own, a program through pkg-config, each example through find_package
# (run and compared with its expected.txt, or driven by its own check.py).
# Arguments: cmake, build dir, source dir, generator, C++ compiler.
set -eu
cmake=$1 build=$2 source=$3 generator=$4 cxx=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Only the public face, and all of it: each header compiles alone from the one include folder.
inc=$prefix/include/poly
[ -f "$inc/poly.h" ] && [ -f "$inc/core/poly.h" ] || fail "public headers missing under $inc"
! find "$prefix" -name '*_internal.h' | grep . || fail "internal headers installed"
for h in $(cd "$inc" && find . -name '*.h' | sed 's|^\./||' | sort); do
  printf '#include "%s"\n' "$h" >"$work/one.cpp"
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$work/one.cpp" ||
    fail "$h does not compile on its own"
done

# An older standard is refused with the library's own text, before any C++20 piece trips on it.
printf '#include <poly.h>\n' >"$work/old.cpp"
if "$cxx" -std=c++17 -fsyntax-only -I"$inc" "$work/old.cpp" 2>"$work/old.err"; then
  fail "poly.h compiles under C++17"
fi
first=$(grep -m1 ': error' "$work/old.err") || true
case "$first" in *"poly needs C++20: compile with -std=c++20"*) ;; *) fail "C++17 met: $first" ;; esac

# pkg-config: the flags alone build and link a program.
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs poly) ||
  fail "pkg-config does not know poly"
# Task routines run on the library's guarded stacks: a program built against it probes large frames.
probes=""
"$cxx" -fstack-clash-protection -fsyntax-only -x c++ /dev/null 2>/dev/null && probes=-fstack-clash-protection
case " $flags " in *" $probes "*) ;; *) [ -z "$probes" ] || fail "pkg-config's flags lack $probes" ;; esac
# shellcheck disable=SC2086
"$cxx" -std=c++20 "$source/tests/library/hello.cpp" -o "$work/hello" $flags
"$work/hello" >"$work/hello.out" || fail "hello ended with status $?"
diff -u "$source/tests/library/hello.expected" "$work/hello.out" || fail "hello wrote something else"

# The examples, each its own project over find_package(poly).
for dir in "$source"/examples/*/; do
  [ -f "$dir/CMakeLists.txt" ] || continue
  name=$(basename "$dir")
  "$cmake" -S "$dir" -B "$work/$name" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null ||
    fail "$name does not configure"
  [ -z "$probes" ] || grep -q -e "$probes" "$work/$name/compile_commands.json" ||
    fail "$name is not built with $probes"
  "$cmake" --build "$work/$name" >/dev/null || fail "$name does not build"
  if [ -f "$dir/check.py" ]; then
    # A program that talks to others (a server) brings its own check, which drives it.
    timeout 90 python3 "$dir/check.py" "$work/$name/$name" || fail "$name does not pass its check"
    continue
  fi
  timeout 60 "$work/$name/$name" </dev/null >"$work/$name.out" || fail "$name ended with status $?"
  diff -u "$dir/expected.txt" "$work/$name.out" || fail "$name wrote something else"
done
echo "installed library: headers, pkg-config and examples all good"
