#!/usr/bin/env bash
# Screenshots of the main window after a login, made under a virtual X display (Xvfb) so that anyone
# can look at them without a desktop. The stand-in server is started with its demo data, the demo
# administrator logs in through the login window, and the pictures land in the output folder:
# main-window.png (after login), main-window-page2.png, main-window-page8.png (navigation pages),
# main-window-tab.png (a module window as a tab), main-window-tab-closed.png, main-window-tree.png (the tree navigation),
# project-chooser.png, about.png, message-box.png (Qt's standard buttons in Chinese),
# close-window.png, file-dialog.png and main-screen.png (the X screen); the main caption is printed.
#   tools/screenshot-main.sh [output-folder]    (default: build/screenshots)
# Needs a build (scripts/build.sh) and the packages xvfb and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VELTRANE_BUILD_DIR:-build}"
OUT="${1:-$BUILD_DIR/screenshots}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
TOOL="$BUILD_DIR/bin/mainwin_screenshot"
[ -x "$TOOL" ] || { echo "build first: $TOOL is missing" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
# No window manager runs on the virtual display, so the screen is given the main window's size.
xvfb-run -a -s "-screen 0 1280x800x24" "$TOOL" "$OUT"
