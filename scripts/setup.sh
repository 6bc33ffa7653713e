#!/bin/sh
# Installs the Debian packages the build needs, if any are missing.
# As root it uses apt-get (one update first); otherwise it names what to install.
set -eu

PACKAGES="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libboost-context-dev libboost-fiber-dev libgc-dev pkgconf"
# `setup.sh bench` also brings what the benchmark chart and scripts/trace_png.py need.
[ "${1:-}" = bench ] && PACKAGES="$PACKAGES python3-matplotlib"
# `setup.sh reliability` also brings the fuzzer's clang, valgrind and the demo driver's python.
[ "${1:-}" = reliability ] && PACKAGES="$PACKAGES clang libclang-rt-14-dev valgrind python3"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing </dev/null
else
  echo "Missing Debian packages:$missing" >&2
  echo "Install them with: sudo apt-get install$missing" >&2
  exit 1
fi
