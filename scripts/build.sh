#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $VELTRANE_BUILD_DIR) with Ninja and ccache.
# Extra arguments go to CMake's configure step, e.g. -DVELTRANE_BUILD_BENCH=ON.
# VELTRANE_DEBUG_INFO=OFF in the environment builds without debug information (CI does).
# VELTRANE_TEST_OPTIMIZE=OFF compiles the test programs' own code without optimisation (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VELTRANE_BUILD_DIR:-build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
# Paths inside the tree are hashed relative to its top, so another checkout of it (a worktree, a fresh CI clone)
# reuses the same cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${VELTRANE_BUILD_TYPE:-RelWithDebInfo}" \
  ${VELTRANE_DEBUG_INFO:+-DVELTRANE_DEBUG_INFO="$VELTRANE_DEBUG_INFO"} \
  ${VELTRANE_TEST_OPTIMIZE:+-DVELTRANE_TEST_OPTIMIZE="$VELTRANE_TEST_OPTIMIZE"} "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "${VELTRANE_JOBS:-$(nproc)}" ${VELTRANE_TARGETS:+--target $VELTRANE_TARGETS}
