#!/usr/bin/env bash
# Pictures of the charts of the monthly total cost ("综合月结成本") with the demo data, made under a
# virtual X display (Xvfb): monthly-cost.png (the months' cost by class as bars) and running-total.png
# (the running total "累进图表" shows). The PNGs land in the output folder (default: build/screenshots).
#   client/costcontrol/tools/screenshot-charts.sh [output-folder]
# Needs a build of costcontrol_screenshot and VeltraneSvrZ (scripts/build.sh) and the package xvfb.
set -euo pipefail
cd "$(dirname "$0")/../../.."
BUILD_DIR="${VELTRANE_BUILD_DIR:-build}"
OUT="${1:-$BUILD_DIR/screenshots}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
TOOL="$BUILD_DIR/bin/costcontrol_screenshot"
[ -x "$TOOL" ] || { echo "build first: $TOOL is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
xvfb-run -a -s "-screen 0 1280x800x24" "$TOOL" "$OUT" charts
