#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against a local stand-in server with demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh -DVELTRANE_BUILD_TESTS=OFF
BIN="${VELTRANE_BUILD_DIR:-build}/bin"
if [ -x "$BIN/VeltraneClientZ" ]; then
  exec "$BIN/VeltraneClientZ" "$@"
elif [ -x "$BIN/VeltraneSvrZ" ]; then
  echo "The client is not built yet: starting the stand-in server alone (Ctrl+C ends it)."
  exec "$BIN/VeltraneSvrZ" "$@"
else
  echo "Neither the client nor the server is built yet: nothing to start; the libraries and tests are built."
fi
