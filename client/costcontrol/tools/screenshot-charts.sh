#!/usr/bin/env bash
# Pictures of the charts of the monthly total cost ("综合月结成本") with the demo data, made under a
# virtual X display (Xvfb): monthly-cost.png (the months' cost by class as bars) and running-total.png
# (the running total "累进图表" shows). The PNGs land in the output folder (default: build/screenshots).
#   client/costcontrol/tools/screenshot-charts.sh [output-folder]
# Needs a build of costcontrol_screenshot and VeltraneSvrZ (scripts/build.sh) and the package xvfb.
set -euo pipefail
exec "$(dirname "$0")/../../../tools/screenshot-costcontrol.sh" "${1:-}" charts
