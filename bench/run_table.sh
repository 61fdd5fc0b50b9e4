#!/usr/bin/env bash
# Measures the speed table in one run, every path beside its floor or peer, and prints it as a
# markdown table: the minimum and the median of the rounds (5 unless VELTRANE_BENCH_ROUNDS says),
# the median ratio, the goal and whether it is met, with the load average before and after.
# It builds nothing: build the benchmarks first (scripts/bench.sh, or build.sh with
# -DVELTRANE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release into the folder given here).
#
#   bench/run_table.sh [build-folder]        (build-bench by default)
#   VELTRANE_BENCH_CPUS=6,7                  runs every program pinned to these cores (taskset)
#   VELTRANE_BENCH_PARTS="server startup"    only some parts: server, startup, valuation, archive
#   BENCH_ARCHIVE_MB=200                     the archive folder's size
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
BIN="$BUILD/bin"
ROUNDS="${VELTRANE_BENCH_ROUNDS:-5}"
PARTS="${VELTRANE_BENCH_PARTS:-server startup valuation archive}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

pin=()
if [ -n "${VELTRANE_BENCH_CPUS:-}" ]; then pin=(taskset -c "$VELTRANE_BENCH_CPUS"); fi

for b in bench_server bench_startup bench_valuation bench_archive; do
  case " $PARTS " in *" ${b#bench_} "*) ;; *) continue ;; esac
  if [ ! -x "$BIN/$b" ]; then echo "$BIN/$b is missing: build the benchmarks first" >&2; exit 1; fi
done

run() {  # run <part> <program> [benchmark args...]: its results as JSON in $OUT/<part>.json
  local part="$1" program="$2"
  shift 2
  case " $PARTS " in *" $part "*) ;; *) return 0 ;; esac
  echo "running $program ..." >&2
  "${pin[@]}" "$BIN/$program" --benchmark_out="$OUT/$part.json" --benchmark_out_format=json "$@" >/dev/null
}

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
VELTRANE_BENCH_ROWS=100000,1000000 VELTRANE_BENCH_ROUNDS="$ROUNDS" run server bench_server \
  '--benchmark_filter=BM_(SqlLookupRoundTrip|OpenRowsStages|PageOf150FirstAndLast|SortReopenThroughHttp)'
BENCH_STARTUP_RUNS="$ROUNDS" run startup bench_startup
BENCH_VALUATION_RUNS="$ROUNDS" run valuation bench_valuation
BENCH_ARCHIVE_RUNS="$ROUNDS" run archive bench_archive
LOAD_AFTER="$(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$OUT" "$ROUNDS" "$LOAD_BEFORE" "$LOAD_AFTER" "${VELTRANE_BENCH_CPUS:-all}" <<'EOF'
import json, os, sys

out, rounds, before, after, cpus = sys.argv[1:6]

def load(part):
    path = os.path.join(out, part + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {b["name"].split("/iterations")[0]: b for b in json.load(f)["benchmarks"]}

server, startup, valuation, archive = load("server"), load("startup"), load("valuation"), load("archive")

def pair(lo, med, unit):
    return f"{lo:.3g} / {med:.3g} {unit}"

rows = []

def row(path, ours, peer, ratio, goal, met):
    rows.append((path, ours, peer, ratio, goal, "yes" if met else "**no**"))

for n, limit in ((100000, 1.25), (1000000, 1.3)):
    b = server.get(f"BM_OpenRowsStages/{n}")
    if b and "e2e_ms" in b:
        row(f"open {n:,} rows through HTTP ({b['packet_mb']:.0f} MiB packet)", pair(b["e2e_min_ms"], b["e2e_ms"], "ms"),
            "sum of the stages' floors " + pair(b["floors_min_ms"], b["floors_ms"], "ms"), f"{b['ratio']:.2f}x",
            f"<= {limit}x", b["ratio"] <= limit)
b = server.get("BM_SortReopenThroughHttp")
if b:
    row("grid-menu sort of 100,000 rows through HTTP", pair(b["sort_reopen_min_ms"], b["sort_reopen_ms"], "ms"),
        "SQLite's own sort " + pair(b["floor_sqlite_sort_min_ms"], b["floor_sqlite_sort_ms"], "ms"),
        f"{b['sort_reopen_ms'] / b['floor_sqlite_sort_ms']:.2f}x", "< 250 ms", b["sort_reopen_ms"] < 250)
for n in (100000, 1000000):
    b = server.get(f"BM_PageOf150FirstAndLast/{n}")
    if b and "last_page_ms" in b:
        row(f"last page of 150 rows at {n:,}", pair(b["last_page_min_ms"], b["last_page_ms"], "ms"),
            "first page " + pair(b["first_page_min_ms"], b["first_page_ms"], "ms"),
            f"{b['last_page_ms'] / b['first_page_ms']:.2f}x", "< 10 ms", b["last_page_ms"] < 10)
b = server.get("BM_SqlLookupRoundTrip")
if b:
    row(f"SqlLookup round trip p50 (p99 {b['p99_us']:.0f} us)", pair(b["p50_min_us"], b["p50_us"], "us"),
        f"bare loopback HTTP p50 " + pair(b["floor_http_p50_min_us"], b["floor_http_p50_us"], "us") +
        f" (p99 {b['floor_http_p99_us']:.0f} us)", f"{b['p50_per_floor']:.2f}x", "p50 <= 1.5x", b["p50_per_floor"] <= 1.5)
b = archive.get("BM_ArchiveVsPeers")
if b:
    seven = b.get("7z_zip_med_s")
    peer = "zip " + pair(b["zip_min_s"], b["zip_med_s"], "s")
    ratio = f"{b['pack_vs_zip']:.2f}x zip"
    met = b["pack_vs_zip"] <= 0.4
    if seven:
        peer += "; 7-Zip zip " + pair(b["7z_zip_min_s"], seven, "s")
        ratio += f", {b['pack_vs_7z']:.2f}x 7-Zip"
        met = met and b["pack_vs_7z"] <= 1.3
    if "pigz_tar_med_s" in b:
        peer += "; tar \\| pigz " + pair(b["pigz_tar_min_s"], b["pigz_tar_med_s"], "s")
    row("Varnock pack", pair(b["varnock_pack_min_s"], b["varnock_pack_med_s"], "s"), peer, ratio,
        "<= 0.4x zip, <= 1.3x 7-Zip", met)
    peer = "unzip " + pair(b["unzip_min_s"], b["unzip_med_s"], "s")
    if "pigz_untar_med_s" in b:
        peer += "; pigz -d \\| tar " + pair(b["pigz_untar_min_s"], b["pigz_untar_med_s"], "s")
    row("Varnock unpack", pair(b["varnock_unpack_min_s"], b["varnock_unpack_med_s"], "s"), peer,
        f"{b['unpack_vs_unzip']:.2f}x unzip", "<= 0.35x unzip", b["unpack_vs_unzip"] <= 0.35)
b = valuation.get("BM_OpenAndExport50000Rows")
if b:
    row(f"Quillon 50,000 rows to the exchange file (grid load {b['load_grid_med_s'] * 1000:.0f} ms)",
        pair(b["open_and_export_min_s"], b["open_and_export_med_s"], "s"),
        "SQLite 50,000 x 30 in one transaction " + pair(b["sqlite_floor_min_s"], b["sqlite_floor_med_s"], "s"),
        f"{b['open_and_export_med_s'] / b['sqlite_floor_med_s']:.2f}x", "< 0.3 s", b["open_and_export_med_s"] < 0.3)
c, d = startup.get("BM_ClientToLoginWindow"), startup.get("BM_BareQtDialog")
if c and "median_ms" in c and d and "median_ms" in d:
    row(f"client start to the login window painted ({c['libraries']:.0f} libraries before main)",
        pair(c["min_ms"], c["median_ms"], "ms"),
        f"bare Qt dialog " + pair(d["min_ms"], d["median_ms"], "ms") + f" ({d['libraries']:.0f} libraries)",
        f"{c['median_ms'] / d['median_ms']:.2f}x", "< 90 ms", c["median_ms"] < 90)

print(f"Load average before: {before}; after: {after}. Cores: {cpus}. Rounds: {rounds} (min / median).\n")
print("| path | ours (min / median) | floor or peer, same run (min / median) | ratio of medians | goal | met |")
print("|---|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")

# Whether each stage of the open grows in a straight line with the rows.
small, large = server.get("BM_OpenRowsStages/100000"), server.get("BM_OpenRowsStages/1000000")
if small and large and "e2e_ms" in small and "e2e_ms" in large:
    print("\nThe open's stages at 100,000 and 1,000,000 rows (medians; a straight line grows 10x):\n")
    print("| stage | 100,000 rows | 1,000,000 rows | growth |")
    print("|---|---|---|---|")
    for key, name in (("floor_sqlite_ms", "SQLite steps the rows"), ("floor_deflate_ms", "deflate"),
                      ("floor_seal_ms", "seal"), ("floor_http_ms", "HTTP over loopback"), ("floor_open_ms", "open"),
                      ("floor_inflate_ms", "inflate"), ("floor_load_ms", "dataset load"), ("e2e_ms", "end to end")):
        print(f"| {name} | {small[key]:.1f} ms | {large[key]:.1f} ms | {large[key] / small[key]:.1f}x |")
EOF
