#!/usr/bin/env bash
# Prints a sample list grid (material receipts, with report name, notes, totals and page numbers) to
# PDF through the enhanced grid's print, and turns each page into a PNG picture with pdftoppm.
#   tools/print-grid.sh [out-folder] [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${1:-build/screenshots/grid-print}"
ROWS="${2:-60}"
VELTRANE_DEPS_EXTRA="poppler-utils fonts-wqy-microhei" ./scripts/deps.sh
VELTRANE_TARGETS="PrintGridSample" ./scripts/build.sh
mkdir -p "$OUT"
QT_QPA_PLATFORM=offscreen build/bin/PrintGridSample "$OUT/grid.pdf" "$ROWS"
pdftoppm -png -r 80 "$OUT/grid.pdf" "$OUT/page"
ls -1 "$OUT"/page*.png
