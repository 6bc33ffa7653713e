#!/bin/sh
# The layers of core hold at link time too: a core object file uses only functions and data
# defined in its own layer or in one below it (the include check cannot see a call of a function
# that a lower file declares itself and a higher one defines). The layers are the include
# check's own table. Arguments: the include check script, the core library (libpoly_core.a).
set -eu
check=$1
case $2 in /*) lib=$2 ;; *) lib=$(pwd)/$2 ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && ar x "$lib")
sed -n '/^  function coreRank(file) {$/,/^  }$/p' "$check" >"$work/rank.awk"
[ -s "$work/rank.awk" ] || { echo "FAIL: no coreRank in $check" >&2; exit 1; }

# One line per symbol: the member that defines it (D) or uses it (U).
for o in "$work"/*.o; do
  m=$(basename "$o" .o)
  nm --defined-only "$o" | awk -v m="$m" '$2 ~ /^[TDBR]$/ { print "D", m, $3 }'
  nm -u "$o" | awk -v m="$m" '{ print "U", m, $2 }'
done >"$work/syms"

awk -f "$work/rank.awk" -f - "$work/syms" <<'AWK'
  $1 == "D" { owner[$3] = $2; next }
  { use[++n] = $2 " " $3 }
  END {
    for (i = 1; i <= n; ++i) {
      split(use[i], u, " ")
      if (!(u[2] in owner)) continue
      mine = coreRank("core/" u[1]); theirs = coreRank("core/" owner[u[2]])
      if (mine < 0 || theirs < 0) { printf "%s or %s is in none of the layers of core\n", u[1], owner[u[2]]; bad = 1 }
      else if (theirs > mine) { printf "%s uses %s of %s, a higher layer of core\n", u[1], u[2], owner[u[2]]; bad = 1 }
    }
    if (n == 0) { print "no symbols read"; bad = 1 }
    exit bad
  }
AWK
