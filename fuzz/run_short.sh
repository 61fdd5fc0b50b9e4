#!/usr/bin/env bash
# One short fuzz run as a test: run_short.sh program seeds-folder seconds work-folder.
# The run starts from an empty corpus and the seeds, with a fixed seed so that a failure replays; a
# crash, a sanitizer report, an input that runs a minute or an allocation over 2 GB fails it, and the
# input that did is kept in the work folder.
set -euo pipefail
program="$1" seeds="$2" seconds="$3" work="$4"
rm -rf "$work"
mkdir -p "$work/corpus"
args=("$work/corpus")
[ -d "$seeds" ] && args+=("$seeds")
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if ! "$program" -seed=1 -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$work/" \
    "${args[@]}" >"$work/log" 2>&1; then
  tail -n 60 "$work/log"
  echo "FAILED: $(basename "$program"); replay: $program $work/crash-* (or the other files kept in $work)"
  exit 1
fi
tail -n 1 "$work/log"
