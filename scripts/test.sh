#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless; prints CTest's summary.
# Extra arguments go to ctest, e.g. -L unit or -R Message.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh -DVELTRANE_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "${VELTRANE_BUILD_DIR:-build}"
ctest --output-on-failure --parallel "${VELTRANE_JOBS:-$(nproc)}" --timeout 600 "$@"
