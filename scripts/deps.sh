#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the local run need (as root, or through sudo).
# Does nothing when every package is already there.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache pkg-config g++
  # Qt 6 Widgets, print support, and the GL headers its CMake files ask for
  qt6-base-dev libgl-dev
  # Qt Charts: the chart window's bars and trend lines
  qt6-charts-dev
  # Qt's own translations: its dialogs and standard buttons in the program's language (Chinese)
  qt6-translations-l10n
  # libraries of the stack
  zlib1g-dev libdeflate-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev
  libzip-dev libxlsxwriter-dev libpugixml-dev mdbtools-dev
  # ISA-L's deflate: the server's large replies compressed in pieces at its fastest level (opened on first use)
  libisal-dev
  # Boost.Beast (header-only): the HTTP parser and buffers of the server's two fronts
  libboost-dev
  # the embedded browser of the attachment upload page (optional for the build: without it the page
  # opens in the desktop's browser)
  qt6-webengine-dev
  # tests (Info-ZIP's zip and unzip and 7-Zip also check the archives Varnock writes)
  libgtest-dev libgmock-dev zip unzip 7zip sqlite3 fonts-wqy-microhei
  # the include-direction and layout checks (scripts/check_includes, scripts/check_format) that the tests run
  python3 clang-format
  # the tests that type through a real X server under a window manager: Xvfb, openbox, xdotool
  # (XTest), xprop and xmodmap, and the headers of the X connection the tests wait on
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils libxcb1-dev
  # the X-event test that types Chinese as pinyin through a real input method: fcitx5 with its pinyin
  # engine, Qt 6's fcitx input context for the program, and dbus-daemon for the desktop's session bus
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6 dbus-daemon
  # clang and libFuzzer: the fuzz targets, built with UBSan and run briefly by the tests (fuzz/tests.cmake)
  clang libclang-rt-14-dev
  # a real spreadsheet program that writes the .xls and .xlsx files the spreadsheet tests read
  libreoffice-calc-nogui
)
# the benchmarks (scripts/bench.sh sets VELTRANE_DEPS_BENCH=1): Google Benchmark (Xvfb with xauth for
# xvfb-run, under which bench/run_table.sh times the windows, is in the list above)
if [ "${VELTRANE_DEPS_BENCH:-}" = "1" ]; then
  PACKAGES+=(libbenchmark-dev)
fi
if [ "${VELTRANE_DEPS_EXTRA:-}" != "" ]; then
  # shellcheck disable=SC2206
  PACKAGES+=(${VELTRANE_DEPS_EXTRA})
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
