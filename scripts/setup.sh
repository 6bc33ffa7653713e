#!/bin/sh
# Installs the Debian packages of one set of targets, if any are missing:
#   demo         the library and the demo: the compiler, CMake, Ninja, Boost.Context
#   test         (the default) the demo's and the tests': GoogleTest, pkg-config, python3 (the
#                echo server example's check drives it with real sockets), gdb (the debugger
#                script's test)
#   bench        the demo's and the benchmarks': Google Benchmark; the peers: Boost.Fiber,
#                a garbage collector, gcc's Objective-C with the GNU runtime, Lua 5.4 (its
#                interpreter and its library), GObject (with pkg-config to find it); valgrind
#                for the instruction counts; matplotlib for the chart and scripts/trace_png.py.
#                Where it cannot install, a missing peer is named and left out of the bench.
#   reliability  the tests' and the reliability runs': clang with the run-time library of
#                its own version (sanitizers, fuzzer), valgrind
# As root it uses apt-get (one update first); otherwise it names what to install.
set -eu

demo="cmake ninja-build g++ libboost-context-dev"
test="$demo libgtest-dev libgmock-dev pkgconf python3 gdb"
case "${1:-test}" in
  demo) PACKAGES=$demo ;;
  test) PACKAGES=$test ;;
  bench)
    PACKAGES="$demo libbenchmark-dev libboost-fiber-dev libgc-dev python3-matplotlib"
    PEERS="gobjc lua5.4 liblua5.4-dev libglib2.0-dev pkgconf valgrind"
    ;;
  reliability) PACKAGES="$test valgrind" ;;
  *)
    echo "usage: $0 [demo|test|bench|reliability]" >&2
    exit 2
    ;;
esac

missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

updated=no
install() {
  # shellcheck disable=SC2086
  set -- $(missing "$@")
  [ $# -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: $*"
    export DEBIAN_FRONTEND=noninteractive
    [ $updated = yes ] || apt-get update -qq
    updated=yes
    apt-get install -y -qq --no-install-recommends "$@" </dev/null
  else
    echo "Missing Debian packages: $*" >&2
    echo "Install them with: sudo apt-get install $*" >&2
    exit 1
  fi
}

# shellcheck disable=SC2086
install $PACKAGES

# The bench's peers from other run times: without one, its rows say so and
# the rest of the bench runs.
if [ -n "${PEERS:-}" ]; then
  # shellcheck disable=SC2086
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    install $PEERS
  elif [ -n "$(missing $PEERS)" ]; then
    echo "Left out of the bench, for want of: $(missing $PEERS | tr '\n' ' ')" >&2
    echo "Install them with: sudo apt-get install $(missing $PEERS | tr '\n' ' ')" >&2
  fi
fi

# The run-time library must match the clang that is installed (libclang-rt-14-dev for
# clang 14); with no clang yet, Debian's default clang and the run-time library of it.
if [ "${1:-}" = reliability ]; then
  if command -v clang >/dev/null 2>&1; then
    major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
    install "libclang-rt-$major-dev"
  else
    install clang libclang-rt-dev
  fi
fi
