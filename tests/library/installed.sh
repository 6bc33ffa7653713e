#!/bin/sh
# Installs the library in both its forms, libpoly.a and libpoly.so, into fresh prefixes and builds
# programs against each the ways a user would: every public header on its own, a program through
# pkg-config, each example through find_package; the archive inside a user's own shared library;
# the shared library's soname and exported names; the package's version. C programs the same
# ways: the C header as C11, a C example through pkg-config's poly-c, the C examples (those whose
# project is LANGUAGES C) through find_package's poly::c.
# The build given is installed as it is; the other form is built beside it, the library alone.
# Arguments: cmake, build dir, source dir, generator, C++ compiler, C compiler (default cc).
set -eu
cmake=$1 build=$2 source=$3 generator=$4 cxx=$5 cc=${6:-cc}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/given" >/dev/null
if [ -f "$work/given/lib/libpoly.a" ]; then static=$work/given shared=$work/other other=ON
else shared=$work/given static=$work/other other=OFF; fi
"$cmake" -S "$source" -B "$work/other-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DBUILD_SHARED_LIBS=$other -DPOLY_BUILD_TESTS=OFF >/dev/null || fail "BUILD_SHARED_LIBS=$other does not configure"
"$cmake" --build "$work/other-build" --target poly >/dev/null || fail "BUILD_SHARED_LIBS=$other does not build"
"$cmake" --install "$work/other-build" --prefix "$work/other" >/dev/null
[ -f "$static/lib/libpoly.a" ] && [ ! -e "$static/lib/libpoly.so" ] || fail "no libpoly.a alone in $static"
[ -f "$shared/lib/libpoly.so" ] && [ ! -e "$shared/lib/libpoly.a" ] || fail "no libpoly.so alone in $shared"

# Only the public face, and all of it: each header compiles alone as <poly/...> from the one
# include folder, and so does the umbrella <poly.h> beside it.
inc=$static/include/poly
[ -f "$static/include/poly.h" ] && [ -f "$inc/poly.h" ] && [ -f "$inc/core/poly.h" ] ||
  fail "public headers missing under $static/include"
! find "$work/given" "$work/other" -name '*_internal.h' | grep . || fail "internal headers installed"
# A program's own headers of the same names, earlier on its include path, each of which would
# stop the build: no installed header may reach one of them instead of the library's.
headers=$(cd "$inc" && find . -name '*.h' | sed 's|^\./||' | sort)
for h in $headers; do
  mkdir -p "$work/shadow/$(dirname "$h")"
  printf '#error "a program'"'"'s own %s was included"\n' "$h" >"$work/shadow/$h"
done
for h in $headers; do
  # What a header declares is the shared library's interface: exported, as its pragma says.
  [ "$h" = poly.h ] || grep -q '^#pragma GCC visibility push(default)$' "$inc/$h" ||
    fail "$h lacks the pragma that exports its names from libpoly.so"
  printf '#include <poly/%s>\n' "$h" >"$work/one.cpp"
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$static/include" "$work/one.cpp" ||
    fail "<poly/$h> does not compile on its own"
  "$cxx" -std=c++20 -fsyntax-only -I"$work/shadow" -iquote "$work/shadow" -I"$static/include" \
    "$work/one.cpp" || fail "<poly/$h> takes in a program's own header of a library header's name"
  # Under an older standard a header either needs nothing newer or says so first.
  if ! "$cxx" -std=c++17 -fsyntax-only -I"$static/include" "$work/one.cpp" 2>"$work/old.err"; then
    grep -m1 ': error' "$work/old.err" | grep -q "poly needs C++20: compile with -std=c++20" ||
      fail "$h under C++17: $(grep -m1 ': error' "$work/old.err")"
  fi
done
# The umbrella's own name is the one a program may take: the names it reaches may not be.
rm "$work/shadow/poly.h"
printf '#include <poly.h>\n' >"$work/one.cpp"
"$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$work/shadow" -I"$static/include" \
  "$work/one.cpp" || fail "<poly.h> takes in a program's own header of a library header's name"

# The C interface's header is C as well: warning-free under C11's strictest flags.
printf '#include <poly/capi/poly_c.h>\nint main(void) { return 0; }\n' >"$work/one.c"
"$cc" -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$static/include" "$work/one.c" ||
  fail "capi/poly_c.h does not compile as C11 without warnings"

# An older standard is refused with the library's own text, before any C++20 piece trips on it.
printf '#include <poly.h>\n' >"$work/old.cpp"
if "$cxx" -std=c++17 -fsyntax-only -I"$static/include" "$work/old.cpp" 2>"$work/old.err"; then
  fail "poly.h compiles under C++17"
fi
first=$(grep -m1 ': error' "$work/old.err") || true
case "$first" in *"poly needs C++20: compile with -std=c++20"*) ;; *) fail "C++17 met: $first" ;; esac

# The shared library is named for its major version and exports the public names only: the
# operations' helpers and tables, the class handles, start-up and the version; none of the
# platform's, the kernel's or the core's own.
so=$shared/lib/libpoly.so
soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
major=$(sed -n 's/^#define POLY_VERSION_MAJOR \([0-9]*\)$/\1/p' "$inc/core/version.h")
[ "$soname" = "libpoly.so.$major" ] || fail "libpoly.so's soname is '$soname', not libpoly.so.$major"
[ -f "$shared/lib/$soname" ] || fail "$soname is not installed"
nm -D -C --defined-only "$so" | sed 's/^[0-9a-f]* [A-Za-z] //; s/(.*//' | sort -u >"$work/exported"
for name in polyInit polyVersion polyVersionText pLookUp poly::New poly::Print pGetcPR pGetcNA \
  String Pipe MTaskIni Schedule heapAlloc poly_init poly_put poly_class_make poly_String; do
  grep -qx "$name" "$work/exported" || fail "libpoly.so does not export $name"
done
for name in consoleEnd kernelRefuse deadlineSet fileWriteAll taskStacksIni pClassLabel clockNs; do
  ! grep -qx "$name" "$work/exported" || fail "libpoly.so exports the internal $name"
done
# Nor the C++ library's code that was instantiated inside it.
! grep '^std::' "$work/exported" || fail "libpoly.so exports the standard library's names above"

# The archive is position-independent: it links into a user's own shared library.
printf 'extern "C" int userlibHello();\nint main() { return userlibHello(); }\n' >"$work/usermain.cpp"
# The package's own flags, which carry a sanitized build's run times to the program as well.
userflags=$(PKG_CONFIG_PATH=$static/lib/pkgconfig pkg-config --cflags --libs poly)
"$cxx" -shared -fPIC "$source/tests/library/userlib.cpp" -o "$work/libuser.so" $userflags ||
  fail "libpoly.a does not link into a shared library"
"$cxx" "$work/usermain.cpp" -o "$work/usermain" -L"$work" -luser -Wl,-rpath,"$work" $userflags
[ "$("$work/usermain")" = "Hello from a user's shared library" ] || fail "the user's shared library failed"

# The package's version: any 0.x from the one asked for, never another major version.
mkdir "$work/ask"
# shellcheck disable=SC2016 # ${WANT} is CMake's, for the project to expand
printf 'cmake_minimum_required(VERSION 3.25)\nproject(ask LANGUAGES CXX)\nfind_package(poly ${WANT} CONFIG REQUIRED)\n' \
  >"$work/ask/CMakeLists.txt"
version=$(PKG_CONFIG_PATH=$static/lib/pkgconfig pkg-config --modversion poly)
[ "$version" = "$major.$(sed -n 's/^#define POLY_VERSION_MINOR \([0-9]*\)$/\1/p' "$inc/core/version.h").$(
  sed -n 's/^#define POLY_VERSION_PATCH \([0-9]*\)$/\1/p' "$inc/core/version.h")" ] ||
  fail "poly.pc's version $version is not core/version.h's"
minor=${version#*.} minor=${minor%%.*}
for ask in "$major.$minor yes" "$major.$minor.0 yes" "$major yes" "$major.$((minor + 1)) no" "$((major + 1)).0 no"; do
  want=${ask% *}
  rm -rf "$work/ask/b"
  if "$cmake" -S "$work/ask" -B "$work/ask/b" -DWANT="$want" -DCMAKE_PREFIX_PATH="$static" >/dev/null 2>&1
  then got=yes; else got=no; fi
  [ "$got" = "${ask#* }" ] || fail "find_package(poly $want) against $version: found $got"
done

# Task routines run on the library's guarded stacks: a program built against it probes large frames.
probes=""
"$cxx" -fstack-clash-protection -fsyntax-only -x c++ /dev/null 2>/dev/null && probes=-fstack-clash-protection

# An example runs with no input and its output is compared with its expected.txt; one that talks
# to others (a server) brings its own check.py instead, which drives it and answers for it.
run_example() { # name, its build folder, its source folder
  if [ -f "$3/check.py" ]; then
    timeout 90 python3 "$3/check.py" "$2/$1" || fail "$1 ($form) does not pass its check"
    return
  fi
  timeout 60 "$2/$1" </dev/null >"$work/$1.out" || fail "$1 ($form) ended with status $?"
  diff -u "$3/expected.txt" "$work/$1.out" || fail "$1 ($form) wrote something else"
}

for prefix in "$static" "$shared"; do
  form=libpoly.a
  [ "$prefix" = "$shared" ] && form=libpoly.so
  # pkg-config: the flags alone, the standard too, build and link a program.
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs poly) ||
    fail "pkg-config does not know poly"
  case " $flags " in *" -std=c++20 "*) ;; *) fail "pkg-config's flags lack -std=c++20: $flags" ;; esac
  case " $flags " in *" $probes "*) ;; *) [ -z "$probes" ] || fail "pkg-config's flags lack $probes" ;; esac
  for prog in hello version; do
    # shellcheck disable=SC2086
    "$cxx" "$source/tests/library/$prog.cpp" -o "$work/$prog" $flags -Wl,-rpath,"$prefix/lib" ||
      fail "$prog does not build against $form"
  done
  "$work/hello" >"$work/hello.out" || fail "hello ($form) ended with status $?"
  diff -u "$source/tests/library/hello.expected" "$work/hello.out" || fail "hello ($form) wrote something else"
  "$work/version" >"$work/version.out" || fail "version ($form): $(cat "$work/version.out")"
  [ "$(cat "$work/version.out")" = "headers $version, library $version" ] ||
    fail "version ($form): $(cat "$work/version.out")"
  if [ $form = libpoly.so ]; then
    readelf -d "$work/hello" | grep -q "NEEDED.*\[$soname\]" || fail "hello does not load $soname"
  fi
  # A C program through poly-c.pc: no C++ flag reaches the C compiler, and it links.
  cflags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs poly-c) ||
    fail "pkg-config does not know poly-c"
  case " $cflags " in *" -std=c++"*) fail "poly-c's flags carry a C++ standard: $cflags" ;; esac
  # shellcheck disable=SC2086
  "$cc" -std=c11 -Wall -Wextra -pedantic -Werror "$source/examples/hello-c/hello-c.c" \
    -o "$work/hello-c-pc" $cflags -Wl,-rpath,"$prefix/lib" || fail "hello-c does not build with poly-c ($form)"
  "$work/hello-c-pc" </dev/null >"$work/hello-c-pc.out" || fail "hello-c (poly-c, $form) ended with status $?"
  diff -u "$source/examples/hello-c/expected.txt" "$work/hello-c-pc.out" ||
    fail "hello-c (poly-c, $form) wrote something else"

  # The examples, each its own project over find_package(poly).
  for dir in "$source"/examples/*/; do
    [ -f "$dir/CMakeLists.txt" ] || continue
    name=$(basename "$dir")
    ex=$work/$name-$form
    compiler=-DCMAKE_CXX_COMPILER="$cxx"
    grep -q '^project(.* LANGUAGES C)' "$dir/CMakeLists.txt" && compiler=-DCMAKE_C_COMPILER="$cc"
    "$cmake" -S "$dir" -B "$ex" -G "$generator" "$compiler" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null ||
      fail "$name does not configure against $form"
    [ -z "$probes" ] || grep -q -e "$probes" "$ex/compile_commands.json" ||
      fail "$name is not built with $probes"
    "$cmake" --build "$ex" >/dev/null || fail "$name does not build against $form"
    if [ $form = libpoly.so ]; then
      readelf -d "$ex/$name" | grep -q "NEEDED.*\[$soname\]" || fail "$name does not load $soname"
    fi
    run_example "$name" "$ex" "$dir"
  done
done
echo "installed library, static and shared: headers, pkg-config, examples (C++ and C) and version all good"
