#!/bin/sh
# Checks the include direction over every source and header of the program: a file includes only
# headers of its own layer or of a lower one, demo -> mtask -> classes -> core -> platform (the
# library's one-include face poly.h stands with mtask; the C interface capi stands above mtask,
# and its header poly_c.h, a C header, includes the C library's headers <name.h>). core/polyini,
# the installer lists' walker, and core/debuginfo, the debugger's descriptor, are the files below
# mtask that may look up. Only platform/*.cpp include headers of the operating system or of
# Boost: everyone else includes project headers ("dir/file.h", or in an installed header
# "file.h" and "../dir/file.h") and the C++ library's own (<name>, no extension). Tests,
# benchmarks and examples are not checked.
# Inside core the files are layers as well (the order written down in core/CMakeLists.txt):
# a core file includes only core headers of its own layer or of one listed before it.
# Argument: the source tree's root. Prints each violation; fails when there is one.
set -eu
root=${1:-.}
cd "$root"

# capi is optional: a tree of the other layers alone is checked as well.
capi=$([ -d capi ] && echo capi || true)
# shellcheck disable=SC2086
files=$(find platform core classes mtask $capi demo -type f \( -name '*.h' -o -name '*.cpp' \) |
  sort)
[ -f poly.h ] && files="$files poly.h"
[ -n "$files" ] || { echo "no sources under $root" >&2; exit 1; }

# shellcheck disable=SC2086
awk '
  function rank(dir) {
    if (dir == "platform") return 0
    if (dir == "core") return 1
    if (dir == "classes") return 2
    if (dir == "mtask") return 3
    if (dir == "capi") return 4
    if (dir == "demo") return 5
    return -1
  }
  # The layers of core, lowest first; a file and its header (and its *_internal.h) share one.
  function coreRank(file) {
    sub(/^core\//, "", file)
    if (file == "stats.cpp") return 7  # the counts written as text, through Puts
    sub(/(_internal)?\.(h|cpp)$/, "", file)
    if (file == "object" || file == "version") return 0
    if (file == "error" || file == "optables") return 1
    if (file == "dispcache") return 2
    if (file == "dispatch") return 3
    if (file == "classdef" || file == "alias" || file == "names") return 4
    if (file == "stats" || file == "trace") return 5
    if (file == "instance" || file == "collector") return 6
    if (file == "ops") return 7
    if (file == "introspect" || file == "install") return 8
    if (file == "poly") return 9
    if (file == "polyini" || file == "debuginfo") return 10
    return -1
  }
  function complain(what) {
    printf "%s:%d: %s\n", FILENAME, FNR, what
    bad = 1
  }
  FNR == 1 {
    split(FILENAME, part, "/")
    dir = (FILENAME ~ /\//) ? part[1] : "mtask"
    own = rank(dir)
    upward = FILENAME ~ /^core\/(polyini|debuginfo)(_internal)?\.(h|cpp)$/
    osAllowed = FILENAME ~ /^platform\/[^\/]*\.cpp$/
    cHeader = FILENAME == "capi/poly_c.h"
  }
  /^[ \t]*#[ \t]*include/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    if (line ~ /^</) {
      name = substr(line, 2, index(line, ">") - 2)
      if (cHeader && name ~ /^(stdarg|stddef|stdint|stdio)\.h$/) next
      if (!osAllowed && name ~ /[.\/]/) complain("OS or library header <" name "> outside platform/*.cpp")
      next
    }
    name = substr(line, 2)
    name = substr(name, 1, index(name, "\"") - 1)
    # The installed headers name each other relative to themselves: "file.h" in their own
    # folder, "../dir/file.h" in another.
    if (name ~ /^\.\.\//) name = substr(name, 4)
    else if (name !~ /\// && FILENAME ~ /\//) name = part[1] "/" name
    split(name, inc, "/")
    theirs = (name ~ /\//) ? rank(inc[1]) : -1
    if (theirs < 0) complain("\"" name "\" is no header of a layer")
    else if (theirs > own && !(upward && theirs < rank("demo")))
      complain("\"" name "\" is above " dir)
    else if (dir == "core" && inc[1] == "core") {
      mine = coreRank(FILENAME)
      if (mine < 0) complain("core file outside the layers of core")
      else if (coreRank(name) < 0) complain("\"" name "\" is in none of the layers of core")
      else if (coreRank(name) > mine) complain("\"" name "\" is in a higher layer of core")
    }
  }
  END { exit bad }
' $files
