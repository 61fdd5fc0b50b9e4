#!/usr/bin/env bash
# Pictures of the cost-control windows with the demo data, made under a virtual X display (Xvfb):
# the stand-in server with its demo database, the demo administrator logged in, each window opened
# as its action opens it. The PNGs land in the output folder (default: build/screenshots).
#   tools/screenshot-costcontrol.sh [output-folder [what]]
# what: "charts" takes only the pictures of the charts (client/costcontrol/tools/screenshot-charts.sh).
# Needs a build (scripts/build.sh) and the package xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VELTRANE_BUILD_DIR:-build}"
OUT="${1:-$BUILD_DIR/screenshots}"
[ $# -gt 0 ] && shift
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
TOOL="$BUILD_DIR/bin/costcontrol_screenshot"
[ -x "$TOOL" ] || { echo "build first: $TOOL is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
xvfb-run -a -s "-screen 0 1280x800x24" "$TOOL" "$OUT" "$@"
