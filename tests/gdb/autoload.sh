#!/bin/sh
# gdb loads poly's support by itself for a program linked with the installed libpoly.so, once
# told the install's auto-load folder and safe path (docs/seeing-inside.md); the archive's
# install carries poly.py for `source`. The build given is installed as it is; when it is the
# archive, the shared library is built beside it, the library alone.
# Arguments: gdb (or "none"), cmake, build dir, source dir, generator, C++ compiler.
set -eu
gdb=$1 cmake=$2 build=$3 source=$4 generator=$5 cxx=$6
if [ "$gdb" = none ] || [ ! -x "$gdb" ]; then
  echo "SKIP: gdb is not installed (scripts/setup.sh test installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/given" >/dev/null
[ -f "$work/given/share/poly/gdb/poly.py" ] || fail "poly.py is not installed in share/poly/gdb"
prefix=$work/given
if [ ! -f "$prefix/lib/libpoly.so" ]; then
  "$cmake" -S "$source" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DBUILD_SHARED_LIBS=ON -DPOLY_BUILD_TESTS=OFF >/dev/null || fail "the shared library does not configure"
  "$cmake" --build "$work/build" --target poly >/dev/null || fail "the shared library does not build"
  "$cmake" --install "$work/build" --prefix "$work/shared" >/dev/null
  prefix=$work/shared
fi
stub=$(find "$prefix/share/gdb/auto-load" -name 'libpoly.so.*-gdb.py')
[ -n "$stub" ] || fail "no auto-load script under $prefix/share/gdb/auto-load"

cat >"$work/prog.cpp" <<'CPP'
#include <poly.h>
object gLint = nullptr;
extern "C" [[gnu::noinline]] void stopHere() { asm volatile("" ::: "memory"); }
int main() {
  polyInit();
  gLint = poly::New(LInt, 5);
  makePerm(gLint);
  stopHere();
}
CPP
"$cxx" -std=c++20 -g -I"$prefix/include" "$work/prog.cpp" -o "$work/prog" -L"$prefix/lib" -lpoly \
  -Wl,-rpath,"$prefix/lib" || fail "a program does not build against libpoly.so"

# Stripped, the library keeps only its exported names: the script needs no more.
strip "$(readlink -f "$prefix/lib/libpoly.so")"
run() {
  "$gdb" -batch -nx "$@" -ex "break stopHere" -ex run -ex "print gLint" -ex "poly stats" \
    -ex "poly describe gLint" -ex "poly tasks" -ex kill "$work/prog" </dev/null 2>&1
}
out=$(run -iex "add-auto-load-scripts-directory $prefix/share/gdb/auto-load" \
  -iex "add-auto-load-safe-path $prefix")
echo "$out" | grep -q '^\$1 = LInt 5 = {lastAcc = ' || fail "the printer did not load by itself: $out"
echo "$out" | grep -q '^Object statistics$' || fail "poly stats did not load by itself: $out"
echo "$out" | grep -q '^class LInt: no parents; ivSize 4$' || fail "poly describe HANDLE: $out"
echo "$out" | grep -q '^poly: the task kernel is not set up (MTaskIni has not run)$' ||
  fail "poly tasks before MTaskIni: $out"
# Without the safe path gdb refuses the script, and says how to allow it.
out=$(run -iex "add-auto-load-scripts-directory $prefix/share/gdb/auto-load")
echo "$out" | grep -q 'auto-loading has been declined' || fail "gdb loaded a script from an unsafe path: $out"
echo "gdb loaded poly's support for $prefix/lib/libpoly.so by itself"
