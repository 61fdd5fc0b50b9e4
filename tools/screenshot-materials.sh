#!/usr/bin/env bash
# Pictures of the materials windows, made under a virtual X display (Xvfb): the resource catalogue
# on its "钢材" directory (materials-catalogue.png) and the directory editor on the trade categories
# (materials-directories.png), the stock-in bill, the levelled issue and the month's count
# (materials-stock-in.png, materials-stock-out.png, materials-stock-count.png) and the material plan
# on its contract-material tab (materials-plan.png), the lift maintenance plan, record and installation
# settlement (materials-lift-plan.png, materials-lift-record.png, materials-lift-settlement.png), each opened from its menu action in a client
# logged in to a fresh stand-in server.
#   tools/screenshot-materials.sh [output-folder]    (default: build/screenshots)
# Needs a build with tests (scripts/build.sh -DVELTRANE_BUILD_TESTS=ON) and the package xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VELTRANE_BUILD_DIR:-build}"
OUT="${1:-$BUILD_DIR/screenshots}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
TOOL="$BUILD_DIR/bin/materials_e2e_tests"
[ -x "$TOOL" ] || { echo "build first: $TOOL is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export VELTRANE_SHOT_DIR="$OUT"
xvfb-run -a -s "-screen 0 1280x800x24" "$TOOL" \
  --gtest_filter='MaterialsE2E.TheCataloguePagesQueriesAddsCopiesAuditsAndPicks:MaterialsE2E.TheDirectoryEditorAddsChangesCodesAndCopiesTheTemplate:MaterialsE2E.StockBillsFromPlanToCount' \
  >/dev/null || true
PLANS="$BUILD_DIR/bin/material_plans_e2e_tests"
if [ -x "$PLANS" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$PLANS" \
    --gtest_filter='MaterialPlansE2E.ThePlanIsQueriedEditedSavedAuditedAndRenewed' >/dev/null || true
fi
LIFTS="$BUILD_DIR/bin/lifts_e2e_tests"
if [ -x "$LIFTS" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$LIFTS" >/dev/null || true
fi
ls "$OUT"/materials-*.png
