#!/bin/sh
# A user's program under AddressSanitizer against the installed library as it is (a build
# without the sanitizer): the tasks' stack switches must be told to the sanitizer the program
# brings, or its leak check at the exit from a task's stack crashes. Built with the given
# compiler and with clang++ where there is one, against libpoly.a and libpoly.so.
# Arguments: cmake, build dir, source dir, generator, C++ compiler.
set -eu
cmake=$1 build=$2 source=$3 generator=$4 cxx=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/given" >/dev/null
if [ -f "$work/given/lib/libpoly.a" ]; then other=ON; else other=OFF; fi
"$cmake" -S "$source" -B "$work/other-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DBUILD_SHARED_LIBS=$other -DPOLY_BUILD_TESTS=OFF >/dev/null || fail "the other form does not configure"
"$cmake" --build "$work/other-build" --target poly >/dev/null || fail "the other form does not build"
"$cmake" --install "$work/other-build" --prefix "$work/other" >/dev/null

compilers=$cxx
command -v clang++ >/dev/null 2>&1 && compilers="$compilers clang++"
printf 'caught three hundred\ntotal 1500\nproducer done\n' >"$work/expected"
for prefix in "$work/given" "$work/other"; do
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs poly)
  for c in $compilers; do
    # shellcheck disable=SC2086
    "$c" -g -fsanitize=address,undefined "$source/tests/library/sanitized.cpp" -o "$work/prog" \
      $flags -Wl,-rpath,"$prefix/lib" || fail "$c does not build the program against $prefix"
    status=0
    "$work/prog" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 0 ] || { cat "$work/err"; fail "$c, $prefix: status $status"; }
    [ ! -s "$work/err" ] || { cat "$work/err"; fail "$c, $prefix: the sanitizer spoke"; }
    diff -u "$work/expected" "$work/out" || fail "$c, $prefix: the program wrote something else"
  done
done
