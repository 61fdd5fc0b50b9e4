#!/usr/bin/env bash
# Builds the benchmarks of bench/ and their floors (bench/floors/) in an optimised tree (build-bench/) and runs
# every benchmark; bench/run_table.sh then prints the speed table from that tree.
# A name filter may be given: scripts/bench.sh message
set -euo pipefail
cd "$(dirname "$0")/.."
VELTRANE_DEPS_BENCH=1 ./scripts/deps.sh
VELTRANE_TARGETS=bench_all VELTRANE_BUILD_DIR=build-bench VELTRANE_BUILD_TYPE=Release ./scripts/build.sh -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=ON
for b in build-bench/bin/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
