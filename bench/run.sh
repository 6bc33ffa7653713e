#!/bin/sh
# make bench: builds the benchmarks in Release, runs every figure against its peer, prints the table.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD:-build-bench}
REPS=${BENCH_REPS:-9}
DEMO_REPS=${BENCH_DEMO_REPS:-5}
OUT=$BUILD/results
# Debian's interpreter, which has Debian's matplotlib, ahead of any other on PATH.
PY=${BENCH_PYTHON:-/usr/bin/python3}
[ -x "$PY" ] || PY=python3

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOLY_BUILD_BENCH=ON \
  -DPOLY_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD"
mkdir -p "$OUT"
rm -f "$OUT"/*.json

# Repetitions of all benchmarks of a binary are shuffled together, so that a
# figure and its peer meet the same moments of a noisy machine.
flags="--benchmark_repetitions=$REPS --benchmark_report_aggregates_only=true
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1
  --benchmark_out_format=json"
echo "core figures..." >&2
"$BUILD/bench/poly_bench" $flags --benchmark_out="$OUT/core.json" >"$OUT/core.log" 2>&1
echo "kernel figures..." >&2
"$BUILD/bench/poly_kernel_bench" $flags --benchmark_out="$OUT/kernel.json" >"$OUT/kernel.log" 2>&1
echo "demo figures..." >&2
"$PY" bench/demo_rate.py "$BUILD/polytest" "$BUILD/bench/peer_demo" "$OUT/demo.json" "$DEMO_REPS"
echo "demo with tracing off against its hooks compiled out..." >&2
"$PY" bench/demo_rate.py "$BUILD/bench/polytest_hooks" "$BUILD/bench/polytest_nohooks" "$OUT/demo_hooks.json" \
  "$DEMO_REPS" BM_DemoTraceOff BM_DemoHooksOut

"$PY" bench/chart.py "$OUT/chart.png" "$OUT"/*.json
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores" >&2
echo "Chart: $OUT/chart.png" >&2
"$PY" bench/report.py "$OUT"/*.json | tee "$OUT/table.md"
