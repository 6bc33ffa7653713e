#!/bin/sh
# make bench: builds the benchmarks in Release, runs every figure against its peers in
# interleaved rounds, prints the table.
#
# A round runs each benchmark binary once (its figures and their peers, with
# BENCH_REPS repetitions shuffled together), then the demo and its peers one
# after the other. BENCH_ROUNDS rounds (at least five) give each figure its
# median and spread: runs of a whole process differ far more on this shared
# machine than repetitions inside one. The instruction counts repeat exactly
# and are taken once.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD:-build-bench}
ROUNDS=${BENCH_ROUNDS:-7}
REPS=${BENCH_REPS:-3}
OUT=$BUILD/results
# Debian's interpreter, which has Debian's matplotlib, ahead of any other on PATH.
PY=${BENCH_PYTHON:-/usr/bin/python3}
[ -x "$PY" ] || PY=python3
if [ "$ROUNDS" -lt 5 ]; then
  echo "BENCH_ROUNDS=$ROUNDS: a median and a spread need at least 5 rounds" >&2
  exit 2
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOLY_BUILD_BENCH=ON \
  -DPOLY_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD"
mkdir -p "$OUT"
rm -rf "$OUT"/round-* "$OUT"/*.json

flags="--benchmark_repetitions=$REPS --benchmark_report_aggregates_only=true
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1
  --benchmark_out_format=json"
lua_demo="lua5.4 bench/peer_demo.lua"
started=$(date +%s)
round=1
while [ "$round" -le "$ROUNDS" ]; do
  dir=$OUT/round-$round
  mkdir -p "$dir"
  echo "round $round of $ROUNDS: core, kernel, demo, echo server figures..." >&2
  # shellcheck disable=SC2086 # the flags are words
  "$BUILD/bench/poly_bench" $flags --benchmark_out="$dir/core.json" >"$dir/core.log" 2>&1
  # shellcheck disable=SC2086
  "$BUILD/bench/poly_kernel_bench" $flags --benchmark_out="$dir/kernel.json" >"$dir/kernel.log" 2>&1
  "$PY" bench/demo_rate.py "$dir/demo.json" --memory "BM_Demo=$BUILD/polytest" \
    "BM_PeerDemo=$BUILD/bench/peer_demo" "BM_PeerLuaDemo=$lua_demo"
  # Figure 9: the demo with tracing off against its hooks compiled out.
  "$PY" bench/demo_rate.py "$dir/demo_hooks.json" "BM_DemoTraceOff=$BUILD/bench/polytest_hooks" \
    "BM_DemoHooksOut=$BUILD/bench/polytest_nohooks"
  # Figure 10: the echo server example against blocking sockets, a thread per connection; then
  # both held to one processor, where the peer's threads cannot spread over the cores.
  "$PY" bench/echo_rtt.py "$dir/echo.json" "$BUILD/bench/echo_client" \
    "BM_EchoRoundTrip=$BUILD/bench/bench_echo_server 0 20" "BM_PeerEchoRoundTrip=$BUILD/bench/peer_echo 0" \
    "BM_EchoOneCore=taskset -c 0 $BUILD/bench/bench_echo_server 0 20" \
    "BM_PeerEchoOneCore=taskset -c 0 $BUILD/bench/peer_echo 0"
  round=$((round + 1))
done
echo "instructions a demo pass (callgrind)..." >&2
"$PY" bench/demo_instr.py "$OUT/instr.json" "InstrDemo=$BUILD/polytest" \
  "InstrPeerDemo=$BUILD/bench/peer_demo"

"$PY" bench/chart.py "$OUT/chart.png" "$OUT"
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores;" \
  "$ROUNDS rounds in $(($(date +%s) - started)) s" >&2
echo "Chart: $OUT/chart.png" >&2
"$PY" bench/report.py "$OUT" | tee "$OUT/table.md"
