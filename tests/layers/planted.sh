#!/bin/sh
# The include check must catch what it is for: over a copy of the tree's layer folders, each
# planted include below (one at a time) must make it fail and be named in its report, and the
# untouched copy must pass. Arguments: the check script, the source tree.
set -eu
check=$1 source=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

fresh() {
  rm -rf "$work/tree"
  mkdir "$work/tree"
  (cd "$source" && cp -R platform core classes mtask demo poly.h "$work/tree")
}

fresh
sh "$check" "$work/tree" >"$work/out" || { cat "$work/out"; fail "the untouched copy fails"; }

# file | line planted at its end | what the report must name
while IFS='|' read -r file planted named; do
  fresh
  printf '%s\n' "$planted" >>"$work/tree/$file"
  if sh "$check" "$work/tree" >"$work/out"; then fail "$file with $planted passes"; fi
  grep -qF "$file" "$work/out" && grep -qF "$named" "$work/out" ||
    { cat "$work/out"; fail "$file with $planted: report does not name it"; }
done <<'PLANTS'
core/dispatch.cpp|#include "classes/string.h"|classes/string.h
core/object.h|#include "mtask/thread.h"|mtask/thread.h
classes/stream.cpp|#include "mtask/pipeobj.h"|mtask/pipeobj.h
mtask/thread.h|#include "demo/tasks.h"|demo/tasks.h
platform/heap.h|#include "core/object.h"|core/object.h
core/polyini.cpp|#include "demo/tasks.h"|demo/tasks.h
poly.h|#include "demo/tasks.h"|demo/tasks.h
core/error.cpp|#include <unistd.h>|unistd.h
classes/stdstrm.cpp|#include <boost/context/detail/fcontext.hpp>|boost/context
platform/heap.h|#include <sys/mman.h>|sys/mman.h
demo/tasks.h|#include "tests/support/child.h"|tests/support/child.h
core/dispatch.cpp|#include "core/ops.h"|core/ops.h
core/error.cpp|#include "core/collector.h"|core/collector.h
core/classdef.h|#include "core/introspect.h"|core/introspect.h
core/dispcache.cpp|#include "core/dispatch.h"|core/dispatch.h
core/object.h|#include "../mtask/thread.h"|mtask/thread.h
core/error.h|#include "collector.h"|core/collector.h
PLANTS
