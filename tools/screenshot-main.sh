#!/usr/bin/env bash
# Takes screenshots of the main window after a login under a virtual X display (Xvfb), so that
# anyone can look at it without a desktop: the screen as X shows it (ImageMagick's import) and the
# window itself on some navigation pages.
#   tools/screenshot-main.sh [output-folder]    (default: build/screenshots)
# Needs a build (scripts/build.sh) and the packages xvfb and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VELTRANE_BUILD_DIR:-build}"
OUT="${1:-$BUILD_DIR/screenshots}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
PREVIEW="$BUILD_DIR/bin/mainwin_preview"
[ -x "$PREVIEW" ] || { echo "build first: $PREVIEW is missing" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
# No window manager runs on the virtual display, so the screen has the window's size.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -e
  "$0" &
  pid=$!
  sleep 3
  import -window root "$1/main-screen.png"
  kill $pid
  for page in 0 2 8; do "$0" "$1/main-window-page$page.png" $page; done
' "$PREVIEW" "$OUT"
ls -l "$OUT"
