#!/usr/bin/env bash
# Measures the speed table in one run, every path beside its floor or peer, and prints it as a
# markdown table: the minimum and the median of the rounds (5 unless VELTRANE_BENCH_ROUNDS says),
# the ratio of the medians, the goal and whether it is met, with the load average before and after.
#
# The paths run against the shipped programs: bench_server starts VeltraneSvrZ of the build (a
# process of its own, on the demo database its --fresh start builds, with the benchmark's tables
# written into that file); bench_listwindow logs in through the client's login window against
# another VeltraneSvrZ; bench_startup starts VeltraneClientZ. The floors are programs of their own
# (bench/floors/, no code of the project): plain SQLite (floor_sqlite), a minimal C epoll HTTP
# server with libdeflate and OpenSSL EVP beneath it (floor_http), a bare Qt dialog (floor_dialog);
# they run here on a copy of the database bench_server used. The windows are timed under Xvfb.
#
# It builds nothing: build the benchmarks first (scripts/bench.sh, or build.sh with
# -DVELTRANE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release into the folder given here).
#
#   bench/run_table.sh [build-folder]        (build-bench by default)
#   VELTRANE_BENCH_CPUS=4-7                  runs the benchmarks' clients pinned to these cores (taskset)
#   VELTRANE_BENCH_SERVER_CPUS=2,3           pins the servers (VeltraneSvrZ and the floor's) to these cores;
#                                            the floor's server then runs a thread per core
#   VELTRANE_BENCH_PARTS="server startup"    only some parts: server, client, startup, dates, import, valuation, archive
#   VELTRANE_BENCH_ROWS=100000,1000000       the sizes of the open (these by default)
#   VELTRANE_BENCH_DISPLAY=offscreen         the windows without Xvfb (not the issue's figure)
#   BENCH_ARCHIVE_MB=200                     the archive folder's size
# A full run at these sizes takes about 10 minutes on a quiet 8-core machine.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
BIN="$BUILD/bin"
ROUNDS="${VELTRANE_BENCH_ROUNDS:-5}"
PARTS="${VELTRANE_BENCH_PARTS:-server client startup dates import valuation archive}"
ROWS="${VELTRANE_BENCH_ROWS:-100000,1000000}"
SERVER_CPUS="${VELTRANE_BENCH_SERVER_CPUS:-}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

pin=()
if [ -n "${VELTRANE_BENCH_CPUS:-}" ]; then pin=(taskset -c "$VELTRANE_BENCH_CPUS"); fi
# The floor's server: a thread per core it may use.
if [ -n "$SERVER_CPUS" ]; then
  FLOOR_THREADS="$(python3 -c 'import sys
n = 0
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    n += int(b or a) - int(a) + 1
print(n)' "$SERVER_CPUS")"
  floor_pin=(--server-cpus "$SERVER_CPUS")
else
  FLOOR_THREADS="$(nproc)"
  floor_pin=()
fi
display=(xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb)
if [ "${VELTRANE_BENCH_DISPLAY:-xvfb}" = "offscreen" ]; then display=(env QT_QPA_PLATFORM=offscreen); fi

want() { case " $PARTS " in *" $1 "*) return 0 ;; esac; return 1; }
need() {
  for p in "$@"; do
    if [ ! -x "$BIN/$p" ]; then echo "$BIN/$p is missing: build the benchmarks first" >&2; exit 1; fi
  done
}
want server && need bench_server floor_http floor_sqlite
want client && need bench_listwindow
want startup && need bench_startup floor_dialog VeltraneClientZ
want dates && need bench_dataset floor_dates
want import && need bench_grid floor_xlsx
want valuation && need bench_valuation
want archive && need bench_archive

# A program that fails leaves its rows out of the table and is named under it; the others still run.
failed() { echo "$*" >>"$OUT/failed.txt"; echo "FAILED: $*" >&2; }
bench() {  # bench <part> <program> [benchmark args...]: its results as JSON in $OUT/<part>.json
  local part="$1" program="$2"
  shift 2
  echo "running $program ..." >&2
  "${pin[@]}" "$BIN/$program" --benchmark_out="$OUT/$part.json" --benchmark_out_format=json "$@" >/dev/null || failed "$program"
}
floor() {  # floor <name> <program> [args...]: its JSON object in $OUT/floor_<name>.json
  local name="$1" program="$2"
  shift 2
  echo "running $program ($name) ..." >&2
  "${pin[@]}" "$BIN/$program" "$@" >"$OUT/floor_$name.json" || { failed "$program ($name)"; rm -f "$OUT/floor_$name.json"; }
}
counter() {  # counter <part> <benchmark name> <counter>: a figure of a benchmark run before
  python3 -c 'import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].split("/iterations")[0] == sys.argv[2]:
        print(int(b[sys.argv[3]]))
        break' "$OUT/$1.json" "$2" "$3" 2>/dev/null || true
}

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
STARTED=$(date +%s)
if want server; then
  VELTRANE_BENCH_ROWS="$ROWS" VELTRANE_BENCH_ROUNDS="$ROUNDS" VELTRANE_BENCH_DB_OUT="$OUT/bench.db" \
    VELTRANE_BENCH_SERVER_CPUS="$SERVER_CPUS" bench server bench_server \
    '--benchmark_filter=BM_(SqlLookupRoundTrip|SqlLookupConcurrent|PagingConcurrent|OpenRows|PageOf150FirstAndLast|PlainUserPageOf150FirstAndLast|SortReopenThroughHttp|YearReport|SaveBill2000)'
  DB="$OUT/bench.db"
  REPLY="$(counter server BM_SqlLookupRoundTrip reply_bytes)"
  REPLY="${REPLY:-160}"
  floor lookup floor_http --reply "$REPLY" --clients 1 --calls 1000 --rounds "$ROUNDS" --threads "$FLOOR_THREADS" "${floor_pin[@]}"
  for n in 1 8 32 128; do
    calls=$((4000 / n)); [ "$calls" -lt 20 ] && calls=20
    floor "lookup$n" floor_http --reply "$REPLY" --clients "$n" --calls "$calls" --rounds "$ROUNDS" --threads "$FLOOR_THREADS" "${floor_pin[@]}"
    calls=$((600 / n)); [ "$calls" -lt 5 ] && calls=5
    floor "paging$n" floor_http --db "$DB" --sql "select * from BenchRows where ComID='01' order by JSDate, AID" --pages 667 \
      --clients "$n" --calls "$calls" --rounds "$ROUNDS" --threads "$FLOOR_THREADS" "${floor_pin[@]}"
  done
  for n in ${ROWS//,/ }; do
    table=BenchRows; [ "$n" != 100000 ] && table="BenchRows$n"
    floor "open$n" floor_http --db "$DB" --sql "select * from $table order by AID" --clients 1 --calls 1 --rounds "$ROUNDS" \
      --threads "$FLOOR_THREADS" "${floor_pin[@]}"
    floor "offset$n" floor_sqlite query "$DB" "$ROUNDS" \
      "select * from $table where ComID='01' order by JSDate, AID LIMIT 150 OFFSET $(( (n - 1) / 150 * 150 ))"
  done
  floor sort floor_sqlite query "$DB" "$ROUNDS" "select * from BenchRows order by Total desc" "select * from BenchRows order by MaterialName" \
    "select * from BenchRows order by Total" "select * from BenchRows order by MaterialName desc"
  # The lines of the year's stock report as the report reads them: the bill lines of the demo
  # project's company and project, joined with their bills and the catalogue, in the report's order.
  floor report floor_sqlite query "$DB" "$ROUNDS" "SELECT ifnull(l.MaterialID, ''), ifnull(l.sName, ''), ifnull(l.TheType, ''),
    ifnull(l.TheUnit, ''), ifnull(c.ParentID, ''), ifnull(l.CGComID, ''), ifnull(b.CGComName, ''), ifnull(b.BillNO, ''),
    ifnull(substr(b.JSDate, 1, 10), ''), ifnull(l.SycTotal, 0), ifnull(l.TotalMoney, 0), l.OperType,
    CASE WHEN date(b.JSDate) < date('2025-01-01') THEN 1
         WHEN date(b.JSDate) >= date('2025-01-01') AND date(b.JSDate) <= date('2025-12-31') THEN 2 ELSE 0 END
    FROM Oper0021 l JOIN Oper002 b ON b.MachID = l.MachID AND b.OperType = l.OperType
    LEFT JOIN base008 c ON c.MaterialID = l.MaterialID AND ifnull(c.IsDir, 0) = 0
    WHERE l.ComID = '01' AND l.ProjID LIKE '01001G%' AND l.OperType IN (0, 1, 2, 3) AND ifnull(b.isDelete, 0) = 0
    ORDER BY ifnull(c.ParentID, ''), l.MaterialID, b.JSDate, l.OperType, b.BillNO"
  floor save floor_sqlite inserts "$DB" "$ROUNDS" 2000
  rm -f "$DB" "$DB-wal" "$DB-shm"
fi
if want client; then
  echo "running bench_listwindow ..." >&2
  BENCH_LIST_RUNS="$ROUNDS" "${display[@]}" "${pin[@]}" "$BIN/bench_listwindow" >"$OUT/listwindow.json" ||
    { failed bench_listwindow; rm -f "$OUT/listwindow.json"; }
fi
if want startup; then
  echo "running bench_startup ..." >&2
  BENCH_STARTUP_RUNS="$ROUNDS" "${display[@]}" "${pin[@]}" "$BIN/bench_startup" --benchmark_out="$OUT/startup.json" \
    --benchmark_out_format=json >/dev/null || failed bench_startup
fi
if want dates; then
  BENCH_DATES_RUNS="$ROUNDS" bench dates bench_dataset --benchmark_filter=BM_DateCellsToText
  # The program's calls of the stat family, its start and the packet included, over the same work.
  echo "counting the stat calls of bench_dataset ..." >&2
  BENCH_DATES_RUNS=1 strace -f -c -e trace=%%stat -o "$OUT/dates_strace.txt" "$BIN/bench_dataset" \
    --benchmark_filter=BM_DateCellsToText >/dev/null || failed "strace bench_dataset"
  floor dates floor_dates 100000 "$ROUNDS"
fi
if want import; then
  BENCH_IMPORT_RUNS="$ROUNDS" BENCH_IMPORT_FILE="$OUT/import.xlsx" bench import bench_grid --benchmark_filter=BM_ImportOpen50000Rows
  [ -f "$OUT/import.xlsx" ] && floor import floor_xlsx "$OUT/import.xlsx" "$ROUNDS"
fi
want valuation && BENCH_VALUATION_RUNS="$ROUNDS" bench valuation bench_valuation
want archive && BENCH_ARCHIVE_RUNS="$ROUNDS" bench archive bench_archive
LOAD_AFTER="$(cut -d' ' -f1-3 /proc/loadavg)"
ELAPSED=$(( $(date +%s) - STARTED ))

python3 - "$OUT" "$ROUNDS" "$LOAD_BEFORE" "$LOAD_AFTER" "${VELTRANE_BENCH_CPUS:-all}" "${SERVER_CPUS:-all}" "$ELAPSED" "$ROWS" <<'EOF'
import json, os, sys

out, rounds, before, after, cpus, server_cpus, elapsed, sizes = sys.argv[1:9]
sizes = [int(n) for n in sizes.split(",")]

def load(part):
    path = os.path.join(out, part + ".json")
    if not os.path.exists(path):
        return {}
    try:
        with open(path) as f:
            return {b["name"].split("/iterations")[0]: b for b in json.load(f)["benchmarks"] if "error_occurred" not in b}
    except ValueError:
        return {}

def floor(name):
    path = os.path.join(out, "floor_" + name + ".json")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    with open(path) as f:
        return json.load(f)

def single(name):  # the JSON object a program of its own printed
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    with open(path) as f:
        return json.load(f)

server, startup, valuation, archive = load("server"), load("startup"), load("valuation"), load("archive")
dates, imports = load("dates"), load("import")

def pair(lo, med, unit):
    return f"{lo:,.3g} / {med:,.3g} {unit}"

rows = []

def row(path, ours, peer, ratio, goal, met):
    # a row without a goal of its own (met is None) is measured beside the one that has it
    rows.append((path, ours, peer, ratio, goal, "-" if met is None else "yes" if met else "**no**"))

# -- the open through the real client, beside the floor's whole pipeline
opens = {}
for n in sizes:
    b, f = server.get(f"BM_OpenRows/{n}"), floor(f"open{n}")
    if b and "open_ms" in b and f:
        opens[n] = b["open_ms"]
        ratio = b["open_ms"] / f["ms"]
        growth = ""
        if n != sizes[0] and sizes[0] in opens:
            growth = f"; growth {b['open_ms'] / opens[sizes[0]]:.1f}x for {n // sizes[0]}x the rows"
        row(f"open {n:,} rows through the real client, separate process ({b['reply_mb']:.1f} MiB on the wire{growth})",
            pair(b["open_min_ms"], b["open_ms"], "ms"),
            f"floor_http: SQLite + libdeflate + EVP Blowfish over epoll HTTP, rows read ({f['packet_mb']:.1f} MiB packet, "
            f"{f['wire_mb']:.1f} MiB on the wire) "
            + pair(f["min_ms"], f["ms"], "ms"), f"{ratio:.2f}x", "<= 1.25x", ratio <= 1.25)
# -- the grid-menu sort
b, f = server.get("BM_SortReopenThroughHttp"), floor("sort")
if b and f:
    row("grid-menu sort of 100,000 rows", pair(b["sort_reopen_min_ms"], b["sort_reopen_ms"], "ms"),
        "floor_sqlite: SQLite's own sort " + pair(f["min_ms"], f["median_ms"], "ms"),
        f"{b['sort_reopen_ms'] / f['median_ms']:.2f}x", "< 250 ms", b["sort_reopen_ms"] < 250)
# -- pages of 150: the last of a query never paged before, and of one paged before
for n in sizes:
    b, f = server.get(f"BM_PageOf150FirstAndLast/{n}"), floor(f"offset{n}")
    if b and "last_page_ms" in b:
        offset = ("; floor_sqlite OFFSET walk " + pair(f["min_ms"], f["median_ms"], "ms")) if f else ""
        row(f"last page of 150 at {n:,}, a query not paged before",
            pair(b["last_page_new_query_min_ms"], b["last_page_new_query_ms"], "ms"),
            "repeated query " + pair(b["last_page_min_ms"], b["last_page_ms"], "ms") + offset,
            f"{b['last_page_new_query_ms'] / b['last_page_ms']:.2f}x", "< 10 ms", b["last_page_new_query_ms"] < 10)
        row(f"last page of 150 rows at {n:,}, a query paged before", pair(b["last_page_min_ms"], b["last_page_ms"], "ms"),
            "first page " + pair(b["first_page_min_ms"], b["first_page_ms"], "ms"),
            f"{b['last_page_ms'] / b['first_page_ms']:.2f}x", "< 10 ms", b["last_page_ms"] < 10)
# -- the same pages as the plain user of the rows' company, who reads them through his company view
b = server.get("BM_PlainUserPageOf150FirstAndLast/100000")
if b and "last_page_ms" in b:
    row("last page of 150 at 100,000 as a plain user (his company view), a query not paged before",
        pair(b["last_page_new_query_min_ms"], b["last_page_new_query_ms"], "ms"),
        "repeated query " + pair(b["last_page_min_ms"], b["last_page_ms"], "ms"),
        f"{b['last_page_new_query_ms'] / b['last_page_ms']:.2f}x", "< 10 ms", b["last_page_new_query_ms"] < 10)
    row("last page of 150 rows at 100,000 as a plain user (his company view), a query paged before",
        pair(b["last_page_min_ms"], b["last_page_ms"], "ms"), "first page " + pair(b["first_page_min_ms"], b["first_page_ms"], "ms"),
        f"{b['last_page_ms'] / b['first_page_ms']:.2f}x", "< 10 ms", b["last_page_ms"] < 10)
# -- the look-up
b, f = server.get("BM_SqlLookupRoundTrip"), floor("lookup")
if b and f:
    ratio = b["p50_us"] / f["p50_us"]
    row(f"SqlLookup p50 (p99 {b['p99_us']:.0f} us; reply {b['reply_bytes']:.0f} bytes)", pair(b["p50_min_us"], b["p50_us"], "us"),
        f"floor_http: minimal epoll server, same reply length " + pair(f["p50_min_us"], f["p50_us"], "us") +
        f" (p99 {f['p99_us']:.0f} us)", f"{ratio:.2f}x", "<= 1.5x", ratio <= 1.5)
# -- clients at once
for n in (1, 8, 32, 128):
    b, f = server.get(f"BM_SqlLookupConcurrent/{n}"), floor(f"lookup{n}")
    if b and f:
        ratio = b["calls_per_s"] / f["per_s"]
        row(f"SqlLookup, {n} client{'s' if n > 1 else ''} at once (p50 {b['p50_us']:.0f} us, p99 {b['p99_us']:.0f} us)",
            f"{b['calls_per_s']:,.0f} / s (best {b['calls_per_s_max']:,.0f})",
            f"floor_http: minimal epoll server, {f['threads']} threads: {f['per_s']:,.0f} / s (best {f['per_s_max']:,.0f}; "
            f"p50 {f['p50_us']:.0f} us)", f"{ratio:.2f}x", *((">= 0.6x the minimal server", ratio >= 0.6) if n == 32 else ("-", None)))
for n in (1, 8, 32, 128):
    b, f = server.get(f"BM_PagingConcurrent/{n}"), floor(f"paging{n}")
    if b and f:
        row(f"{n} client{'s' if n > 1 else ''} paging at once (100,000 rows, pages of 150 at random)",
            f"{b['pages_per_s']:,.0f} pages/s, p50 {b['p50_us'] / 1000:.1f} ms, p99 {b['p99_us'] / 1000:.1f} ms",
            f"floor_http: SQLite's OFFSET walk over epoll HTTP: {f['per_s']:,.0f} pages/s, p50 {f['p50_us'] / 1000:.1f} ms, "
            f"p99 {f['p99_us'] / 1000:.1f} ms", f"{b['p99_us'] / max(f['p99_us'], 1e-9):.2f}x p99", "p99 < 100 ms",
            b["p99_us"] < 100000)
# -- the year's stock report
f = floor("report")
for mode, name in ((2, "summary"), (0, "detail")):
    b = server.get(f"BM_YearReport/{mode}")
    if b and f:
        ratio = b["report_ms"] / f["median_ms"]
        row(f"materials stock report over a year (GetClTotal, {b['lines']:,.0f} lines), {name} ({b['report_rows']:,.0f} rows)",
            pair(b["report_min_ms"], b["report_ms"], "ms"),
            f"floor_sqlite: SQLite's own query of the lines ({f['rows']:,} rows) " + pair(f["min_ms"], f["median_ms"], "ms"),
            f"{ratio:.2f}x", "<= 1.5x", ratio <= 1.5)
# -- saving a bill
b, f = server.get("BM_SaveBill2000"), floor("save")
if b and f:
    ratio = b["save_ms"] / f["median_ms"]
    row("saving a 2,000-line bill", pair(b["save_min_ms"], b["save_ms"], "ms"),
        "floor_sqlite: SQLite's same inserts in one transaction " + pair(f["min_ms"], f["median_ms"], "ms"), f"{ratio:.2f}x", "<= 1.5x",
        ratio <= 1.5)
# -- the list window
lw = single("listwindow")
if lw:
    row(f"list window with {lw['bills_listed']:,} bills, menu to first page painted ({lw['rows']} rows shown; first time "
        f"{lw['first_ms']:.0f} ms)", pair(lw["min_ms"], lw["median_ms"], "ms"), "-", "-", "< 100 ms", lw["median_ms"] < 100)
    if lw.get("after_save_median_ms", -1) >= 0:
        ratio = lw["after_save_median_ms"] / lw["median_ms"]
        row("the same list reopened after a save elsewhere (a row of another table written through the server)",
            pair(lw["after_save_min_ms"], lw["after_save_median_ms"], "ms"),
            "reopened without a save " + pair(lw["min_ms"], lw["median_ms"], "ms"), f"{ratio:.2f}x", "<= 1.2x the reopening without a save",
            ratio <= 1.2)
# -- the start
c, d = startup.get("BM_ClientToLoginWindow"), startup.get("BM_BareQtDialog")
if c and "median_ms" in c and d and "median_ms" in d:
    ratio = c["median_ms"] / d["median_ms"]
    row(f"client start to the login window painted, {c.get('label', '')} ({c['libraries']:.0f} libraries before main)",
        pair(c["min_ms"], c["median_ms"], "ms"),
        f"floor_dialog: bare Qt dialog " + pair(d["min_ms"], d["median_ms"], "ms") + f" ({d['libraries']:.0f} libraries)",
        f"{ratio:.2f}x", "<= 1.3x the bare dialog", ratio <= 1.3)
# -- dates turned into a grid's texts
b, f = dates.get("BM_DateCellsToText"), floor("dates")
if b and f:
    calls = None
    path = os.path.join(out, "dates_strace.txt")
    if os.path.exists(path):
        for line in open(path):
            parts = line.split()
            if parts and parts[-1] == "total":
                calls = int(parts[3])
    per_cell = calls / b["cells"] if calls is not None else float("inf")
    row(f"texts of {b['cells']:,.0f} date and time-stamp cells "
        f"({'?' if calls is None else f'{calls:,}'} stat calls in the whole program, {per_cell:.4f} a cell)",
        pair(b["text_min_ms"], b["text_ms"], "ms"),
        "floor_dates: gmtime_r + strftime into strings of their own " + pair(f["min_ms"], f["median_ms"], "ms"),
        f"{b['text_ms'] / f['median_ms']:.2f}x", "no system call per cell (< 0.01 stat calls a cell)", per_cell < 0.01)
# -- a workbook read into the import wizard's grid
b, f = imports.get("BM_ImportOpen50000Rows"), floor("import")
if b and f:
    ratio = b["wizard_ms"] / f["median_ms"]
    row(f"a {b['rows']:,.0f}-row workbook ({b['cells']:,.0f} cells) read into the import wizard's grid "
        f"(the spreadsheet reader alone into a vector of texts: {pair(b['reader_min_ms'], b['reader_ms'], 'ms')}, "
        f"{b['wizard_ms'] / b['reader_ms']:.2f}x)",
        pair(b["wizard_min_ms"], b["wizard_ms"], "ms"),
        "floor_xlsx: libzip + pugixml, the cells' texts into a vector " + pair(f["min_ms"], f["median_ms"], "ms"),
        f"{ratio:.2f}x", "<= 1.5x", ratio <= 1.5)
# -- the archive and the valuation reader (peers: the usual tools)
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

print(f"Load average before: {before}; after: {after}. Client cores: {cpus}; server cores: {server_cpus}. "
      f"Rounds: {rounds} (min / median). The run took {int(elapsed) // 60} min {int(elapsed) % 60} s.\n")
print("| path | measured (min / median) | floor or peer, same run (min / median) | ratio of medians | goal | met |")
print("|---|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")

# Where the floor's open spends its time, and whether the open grows in a straight line.
have = [n for n in sizes if floor(f"open{n}") and server.get(f"BM_OpenRows/{n}")]
if have:
    print("\nThe floor's open by stage (floor_http, medians, per call) beside the client's whole open:\n")
    print("| stage | " + " | ".join(f"{n:,} rows" for n in have) + " |")
    print("|---" * (len(have) + 1) + "|")
    for key, name in (("sqlite_ms", "SQLite steps the rows (server)"), ("deflate_ms", "libdeflate level 1 (server)"),
                      ("seal_ms", "EVP Blowfish CBC + HMAC (server)"), ("open_ms", "EVP open (client)"),
                      ("inflate_ms", "libdeflate inflate (client)"), ("parse_ms", "rows read (client)"), ("ms", "floor end to end")):
        print(f"| {name} | " + " | ".join(f"{floor(f'open{n}')[key]:.1f} ms" for n in have) + " |")
    print("| the real client's open | " + " | ".join(f"{server[f'BM_OpenRows/{n}']['open_ms']:.1f} ms" for n in have) + " |")
failures = os.path.join(out, "failed.txt")
if os.path.exists(failures):
    print("\nFailed (their rows are missing): " + "; ".join(open(failures).read().split("\n")).strip("; "))
EOF
