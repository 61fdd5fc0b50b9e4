#!/usr/bin/env bash
# Shows the sample bill template (platform/sheet/samples/sample_bill.cll) filled with rows in a
# real window under Xvfb and saves a screenshot as PNG.
#   tools/screenshot-sheet.sh [out.png] [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:-build/screenshots/sample-bill.png}"
ROWS="${2:-12}"
VELTRANE_DEPS_EXTRA="xvfb xauth imagemagick fonts-wqy-microhei" ./scripts/deps.sh
VELTRANE_TARGETS="SheetSampleView" ./scripts/build.sh
mkdir -p "$(dirname "$OUT")"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# a free display number
display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":${display}" -screen 0 900x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
export DISPLAY=":${display}"

QT_QPA_PLATFORM=xcb build/bin/SheetSampleView --template platform/sheet/samples/sample_bill.cll \
  --rows "$ROWS" --ready-file "$work/ready" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 1 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
if [ ! -e "$work/ready" ]; then
  echo "the sample window did not come up:" >&2
  cat "$work/app.log" >&2
  exit 1
fi
import -window root "$OUT"
echo "saved $OUT"
