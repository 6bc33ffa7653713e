#!/bin/sh
# A user's program under AddressSanitizer against the installed library as it is (a build
# without the sanitizer): the tasks' stack switches must be told to the sanitizer the program
# brings, or it takes a task's stack for a corrupt one and warns at every throw and exit
# there. Built with the given compiler and with clang++, each where it can link a sanitized
# program.
# Arguments: cmake, build dir, source dir, C++ compiler.
set -eu
cmake=$1 build=$2 source=$3 cxx=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
flags=$(PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig pkg-config --cflags --libs poly)
printf 'int main() { return 0; }\n' >"$work/probe.cpp"
printf 'caught three hundred\ntotal 1500\nproducer done\n' >"$work/expected"
tried=0
for c in "$cxx" clang++; do
  if ! "$c" -fsanitize=address,undefined "$work/probe.cpp" -o "$work/probe" 2>/dev/null; then
    echo "$c cannot build a sanitized program here: left out"
    continue
  fi
  tried=$((tried + 1))
  # shellcheck disable=SC2086
  "$c" -g -fsanitize=address,undefined "$source/tests/library/sanitized.cpp" -o "$work/prog" \
    $flags -Wl,-rpath,"$work/prefix/lib" || fail "$c does not build the program"
  status=0
  "$work/prog" >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || { cat "$work/err"; fail "$c: status $status"; }
  [ ! -s "$work/err" ] || { cat "$work/err"; fail "$c: the sanitizer spoke"; }
  diff -u "$work/expected" "$work/out" || fail "$c: the program wrote something else"
done
echo "$tried compilers tried"
