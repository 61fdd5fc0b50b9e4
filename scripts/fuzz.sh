#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang into build-fuzz/ and runs each for the given
# number of seconds (default 60). Crashes are kept in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
./scripts/deps.sh
CC=clang CXX=clang++ VELTRANE_TARGETS=fuzz_all VELTRANE_BUILD_DIR=build-fuzz VELTRANE_BUILD_TYPE=RelWithDebInfo \
  ./scripts/build.sh -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_FUZZ=ON
mkdir -p build-fuzz/crashes build-fuzz/corpus
status=0
for f in build-fuzz/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  echo "== $name (${SECONDS_EACH}s)"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if ! "$f" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -artifact_prefix="build-fuzz/crashes/$name-" "${args[@]}" 2>"build-fuzz/$name.log"; then
    echo "   FAILED: see build-fuzz/$name.log"; status=1
  else
    tail -n 1 "build-fuzz/$name.log"
  fi
done
exit $status
