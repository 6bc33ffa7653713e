#!/bin/sh
# Checks the include direction over every source and header of the program: a file includes only
# headers of its own layer or of a lower one, demo -> mtask -> classes -> core -> platform (the
# library's one-include face poly.h stands with mtask). core/polyini, the installer lists' walker,
# is the one file below mtask that may look up. Only platform/*.cpp include headers of the
# operating system or of Boost: everyone else includes project headers ("dir/file.h") and the C++
# library's own (<name>, no extension). Tests, benchmarks and examples are not checked.
# Argument: the source tree's root. Prints each violation; fails when there is one.
set -eu
root=${1:-.}
cd "$root"

files=$(find platform core classes mtask demo -type f \( -name '*.h' -o -name '*.cpp' \) |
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
    if (dir == "demo") return 4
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
    upward = FILENAME ~ /^core\/polyini\.(h|cpp)$/
    osAllowed = FILENAME ~ /^platform\/[^\/]*\.cpp$/
  }
  /^[ \t]*#[ \t]*include/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    if (line ~ /^</) {
      name = substr(line, 2, index(line, ">") - 2)
      if (!osAllowed && name ~ /[.\/]/) complain("OS or library header <" name "> outside platform/*.cpp")
      next
    }
    name = substr(line, 2)
    name = substr(name, 1, index(name, "\"") - 1)
    split(name, inc, "/")
    theirs = (name ~ /\//) ? rank(inc[1]) : -1
    if (theirs < 0) complain("\"" name "\" is no header of a layer")
    else if (theirs > own && !(upward && theirs < rank("demo")))
      complain("\"" name "\" is above " dir)
  }
  END { exit bad }
' $files
