// The paths a user meets, through the client's own libraries in this process against the shipped
// server program, VeltraneSvrZ of this build, in a process of its own (started as the tests start it:
// a fresh data folder, the demo database from the program's own scripts, a free loopback port, and a
// settings file that lets the one demo user log in as often as the clients at once need).
// The benchmark's tables are written into that database file beside the demo rows once the server
// is up; the server finds them at its next statement.
// - a small SqlLookup round trip (p50 and p99 of 1,000 calls a round, and the reply's size in
//   bytes, for the floor that answers with as many);
// - SqlLookup and one page of 150 rows from 1, 8, 32 and 128 clients at once, each client a thread
//   with a session and a channel of its own: calls per second of all together, p50 and p99;
// - opening the benchmark table through a data connection into a dataset, end to end, with the
//   client's allocations of a third of the packet or more (aim: at most two) and its peak resident
//   size above its baseline against the packet's size (aim: at most 2);
// - one page of 150 rows of the same table, the first and the last, of a query paged before and
//   of one never paged before (aim: under 10 ms);
// - the re-query of a grid-menu sort;
// - the materials stock report over a year (GetClTotal from 2025-01-01 to 2025-12-31 over 200,000
//   bill lines), the summary and the detail, read into a dataset;
// - saving a bill of 2,000 lines (OperService.SaveMasterDetail with the change packets of the bill
//   and its lines, as a bill window saves).
// The floors are programs of their own (bench/floors/); bench/run_table.sh runs them beside these.
// The open and the pages run at 100,000, 300,000 and 1,000,000 rows (the benchmark's argument),
// each size a table of its own; VELTRANE_BENCH_ROWS (say "100000,1000000") picks the sizes made,
// VELTRANE_BENCH_ROUNDS the rounds of every figure (the open 9, the look-up 5, the pages 30, the
// sort 8, the others 5), VELTRANE_BENCH_REPORT_LINES the report's lines (200,000).
// VELTRANE_BENCH_DB_OUT: a file the database is copied to at the end (for the floors).
// VELTRANE_BENCH_SERVER_CPUS: cores the server is pinned to (taskset), say "6,7".
// Counters are medians of the rounds; those named *_min_* the fastest round.

#include "../../server/tests/admin_login.h"
#include "../../server/tests/bench_rows.h"
#include "../../server/tests/server_process.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace veltrane;

// ---------------------------------------------------------------- allocation watch
// Counts, on the thread that asks for it, the allocation requests of at least a given size.
#include "../../platform/remoting/tests/malloc_watch.h"

namespace {
thread_local bool t_watching = false;
std::atomic<std::size_t> g_threshold{SIZE_MAX};
std::atomic<int> g_large{0};
}  // namespace

void noteAllocation(std::size_t n) {
    if (t_watching && n >= g_threshold.load(std::memory_order_relaxed)) g_large.fetch_add(1, std::memory_order_relaxed);
}

namespace {

constexpr int kRows = server::testdata::kBenchRows;

// The sizes the tables are made in (all three unless VELTRANE_BENCH_ROWS names some).
std::vector<int> benchSizes() {
    std::vector<int> out;
    const QByteArray env = qgetenv("VELTRANE_BENCH_ROWS");
    for (const QByteArray& part : env.split(','))
        if (const int n = part.trimmed().toInt(); n > 0) out.push_back(n);
    if (out.empty()) out = {kRows, 300000, 1000000};
    return out;
}

// The rounds of every timed figure: VELTRANE_BENCH_ROUNDS, or the figure's own default.
int benchRounds(int fallback) {
    const int n = qEnvironmentVariableIntValue("VELTRANE_BENCH_ROUNDS");
    return n > 0 ? n : fallback;
}

int reportLines() {
    const int n = qEnvironmentVariableIntValue("VELTRANE_BENCH_REPORT_LINES");
    return n > 0 ? n : 200000;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double percentile(std::vector<double> v, int pc) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(pc) / 100)];
}

// The table of a size: the 100,000 rows the golden packet is written from, others beside it.
std::string tableFor(int rows) { return rows == kRows ? "BenchRows" : "BenchRows" + std::to_string(rows); }

// The script that makes the table of a size: the benchmark rows' script, with its name and count.
std::string scriptFor(int rows) {
    std::string script = server::testdata::kBenchRowsScript;
    const std::string table = tableFor(rows);
    for (std::size_t at = 0; (at = script.find("BenchRows", at)) != std::string::npos; at += table.size()) script.replace(at, 9, table);
    const std::string count = "i < " + std::to_string(kRows);
    script.replace(script.find(count), count.size(), "i < " + std::to_string(rows));
    return script;
}

// A year of material bills of the demo project: 100 lines a bill, receipts (kind 0, quantities
// above nought) and issues (kind 1, below), 2,000 materials, 50 suppliers, every day of 2025.
std::string reportScript(int lines) {
    const int bills = (lines + 99) / 100;
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(bills) +
           ")\n"
           "INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSYear, JSMonth, JSDate, CGComID, CGComName,"
           " OperaterID, UpdateTime, IsAudi, isDelete)\n"
           "SELECT 'YR-' || i, printf('RK%06d', i), '01', '01001G', i % 2, 0, 2025, CAST(strftime('%m', date('2025-01-01', '+' || (i % "
           "365) || ' days')) AS INTEGER),"
           " date('2025-01-01', '+' || (i % 365) || ' days') || ' 00:00:00', printf('S%03d', i % 50), '供应商' || (i % 50), 'Admin',"
           " '2025-01-01 08:00:00', 0, 0 FROM n;\n"
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(lines - 1) +
           ")\n"
           "INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Price, Total,"
           " TotalMoney, SycTotal, OperaterID, UpdateTime)\n"
           "SELECT 'YRL-' || i, 'YR-' || (1 + i / 100), '01', '01001G', (1 + i / 100) % 2, printf('S%03d', (1 + i / 100) % 50),"
           " printf('YM%04d', i % 2000), '螺纹钢 HRB400 ' || (i % 2000), 'Φ' || (6 + i % 32) || 'mm', '吨', 3850.5, 1 + i % 7,"
           " round(3850.5 * (1 + i % 7), 2), CASE WHEN (1 + i / 100) % 2 = 0 THEN 1 + i % 7 ELSE -(1 + i % 7) END, 'Admin',"
           " '2025-01-01 08:00:00' FROM n;";
}

std::string openSql(int rows) { return "select * from " + tableFor(rows) + " order by AID"; }
std::string pageSql(int rows) { return "select * from " + tableFor(rows) + " where ComID='01' order by JSDate, AID"; }

// Counts the large allocations the calling thread makes while it lives.
struct AllocationWatch {
    explicit AllocationWatch(std::size_t atLeast) {
        g_threshold = atLeast;
        g_large = 0;
        t_watching = true;
    }
    ~AllocationWatch() { t_watching = false; }
    int count() const { return g_large.load(); }
};

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void execScript(const std::filesystem::path& file, const std::string& script) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
    sqlite3_busy_timeout(db, 60000);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, ("BEGIN;" + script + ";COMMIT;").c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("the benchmark's rows: " + why);
}

// A client of its own: a message (its session) and a channel, logged in as the demo administrator,
// or as the demo's plain user of company 01 (who reads the tables of company rows through his
// company views).
struct Client {
    std::shared_ptr<remoting::TROHttpChannel> channel = std::make_shared<remoting::TROHttpChannel>();
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();
    explicit Client(int port, bool plainUser = false) {
        channel->setTargetUrl(QString("http://127.0.0.1:%1/BIN").arg(port));
        channel->setTimeout(30 * 60 * 1000);  // the largest opens on a busy machine
        if (plainUser) server::testdata::loginAs("zhangsan", "123456", message, channel);
        else server::testdata::loginAsAdmin(message, channel);
    }
};

// The shipped server on a database with the benchmark's tables.
struct Fixture {
    std::unique_ptr<testserver::ServerProcess> server;
    std::unique_ptr<Client> client;
    std::vector<int> sizes;

    Fixture() {
        services::registerAllLibraries();
        // The clients at once are 128 logins of the demo administrator from one address: the
        // settings file lets one user have as many sessions, calls and connections as 128 users
        // would have together (by default a user has 10 sessions and 4 calls at once, an address
        // 64 connections).
        server = std::make_unique<testserver::ServerProcess>(
            std::vector<std::string>{}, "[Security]\r\nSessionsPerUser=400\r\nCallsPerUser=400\r\nMaxConnectionsPerAddress=600\r\n");
        if (const QByteArray cpus = qgetenv("VELTRANE_BENCH_SERVER_CPUS"); !cpus.isEmpty()) {
            const std::string cmd = "taskset -a -p -c " + cpus.toStdString() + " " + std::to_string(server->pid()) + " >/dev/null";
            if (std::system(cmd.c_str()) != 0) throw std::runtime_error("taskset failed: " + cmd);
        }
        std::string script;
        for (int rows : benchSizes()) {
            script += scriptFor(rows) + ";\n";
            sizes.push_back(rows);
        }
        script += reportScript(reportLines());
        execScript(databaseFile(), script);
        // The rows just written (some 300 MiB at 1,000,000) go to the disk before anything is timed:
        // their write-back otherwise ran under the first benchmarks, which the floors, run later on a
        // quiet disk, never met.
        ::sync();
        client = std::make_unique<Client>(server->port());
    }
    ~Fixture() {
        if (const QByteArray out = qgetenv("VELTRANE_BENCH_DB_OUT"); !out.isEmpty()) {
            testserver::copyDatabase(databaseFile(), std::filesystem::path(out.toStdString()));
            ::sync();  // likewise for the floors that follow
        }
    }
    std::filesystem::path databaseFile() const { return server->dataDir() / "veltrane.db"; }
    bool has(int rows) const { return std::find(sizes.begin(), sizes.end(), rows) != sizes.end(); }
    int port() const { return server->port(); }
};

void applySizes(benchmark::internal::Benchmark* b) {
    for (int rows : benchSizes()) b->Arg(rows);
}

Fixture& fixture() {
    static Fixture f;
    return f;
}

constexpr char kLookupSql[] = "select ComName from base001 where ComID='01'";

// A failure of one benchmark (a call the server refused, say) skips it with the message on stderr;
// the others still run.
template <void (*F)(benchmark::State&)>
void guarded(benchmark::State& state, const char* name) {
    try {
        F(state);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        state.SkipWithError("failed (the message is on stderr)");
    }
}
#define GUARDED_BENCHMARK(f)                                                                   \
    [[maybe_unused]] benchmark::internal::Benchmark* f##_bench = benchmark::RegisterBenchmark( \
        #f, [](benchmark::State& state) { guarded<f>(state, #f); })

void BM_SqlLookupRoundTrip(benchmark::State& state) {
    Fixture& f = fixture();
    auto rsvr = services::CoRSVRService::Create(f.client->message, f.client->channel);
    // The reply's size, for the floor that answers with as many bytes.
    std::int64_t replyBytes = 0;
    f.client->channel->onProgress = [&replyBytes](const remoting::TransferProgress& p) {
        if (!p.sending && p.total > 0) replyBytes = p.total;
    };
    benchmark::DoNotOptimize(rsvr->SqlLookup(kLookupSql, 0));
    f.client->channel->onProgress = nullptr;
    std::vector<double> p50, p99;
    constexpr std::size_t calls = 1000;
    for (auto _ : state) {
        std::vector<double> us;
        us.reserve(calls);
        for (std::size_t k = 0; k < calls; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(rsvr->SqlLookup(kLookupSql, 0));
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        p50.push_back(percentile(us, 50));
        p99.push_back(percentile(us, 99));
    }
    state.counters["p50_us"] = medianOf(p50);
    state.counters["p50_min_us"] = minOf(p50);
    state.counters["p99_us"] = medianOf(p99);
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
GUARDED_BENCHMARK(BM_SqlLookupRoundTrip)->Iterations(benchRounds(5))->UseRealTime()->Unit(benchmark::kMicrosecond);

// The clients at once, each a thread with its own session and channel, each making `calls` calls
// after a common start: calls per second of all together, and the p50 and p99 of the calls.
struct Concurrent {
    double perS = 0, p50 = 0, p99 = 0;
};
template <class MakeCall>
Concurrent concurrently(std::vector<std::unique_ptr<Client>>& clients, int calls, MakeCall makeCall) {
    const int n = static_cast<int>(clients.size());
    std::vector<std::vector<double>> us(static_cast<std::size_t>(n));
    std::barrier start(n + 1);
    std::vector<std::thread> threads;
    std::mutex failedLock;
    std::string failed;
    auto fail = [&](const char* what) {
        std::lock_guard<std::mutex> hold(failedLock);
        if (failed.empty()) failed = what;
    };
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            std::function<void(int)> call;
            try {
                call = makeCall(*clients[static_cast<std::size_t>(i)], i);
                call(0);  // the connection made, as a logged-in client's
            } catch (const std::exception& e) {
                fail(e.what());
            }
            start.arrive_and_wait();
            if (!call) return;
            for (int k = 0; k < calls; ++k) {
                const auto t0 = std::chrono::steady_clock::now();
                try {
                    call(k + 1);
                } catch (const std::exception& e) {
                    fail(e.what());
                    return;
                }
                us[static_cast<std::size_t>(i)].push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            }
        });
    start.arrive_and_wait();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& t : threads) t.join();
    const double seconds = msSince(t0) / 1000;
    if (!failed.empty()) throw std::runtime_error(failed);
    std::vector<double> all;
    for (auto& v : us) all.insert(all.end(), v.begin(), v.end());
    return {static_cast<double>(all.size()) / seconds, percentile(all, 50), percentile(all, 99)};
}

// The calls each client makes in a round: about 4,000 look-ups (600 pages) in all, at least 20 (5) each.
int lookupCalls(int clients) { return std::max(20, 4000 / clients); }
// n clients logged in (once for all the rounds of a benchmark).
std::vector<std::unique_ptr<Client>> loggedIn(int n) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < n; ++i) clients.push_back(std::make_unique<Client>(fixture().port()));
    return clients;
}
int pageCalls(int clients) { return std::max(5, 600 / clients); }

void reportConcurrent(benchmark::State& state, const std::vector<Concurrent>& rounds, const char* rate) {
    std::vector<double> perS, p50, p99;
    for (const Concurrent& c : rounds) perS.push_back(c.perS), p50.push_back(c.p50), p99.push_back(c.p99);
    state.counters[std::string(rate) + "_per_s"] = medianOf(perS);
    state.counters[std::string(rate) + "_per_s_max"] = *std::max_element(perS.begin(), perS.end());
    state.counters["p50_us"] = medianOf(p50);
    state.counters["p99_us"] = medianOf(p99);
    state.counters["p99_min_us"] = minOf(p99);
}

void BM_SqlLookupConcurrent(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Concurrent> rounds;
    try {
        auto clients = loggedIn(n);
        for (auto _ : state) {
            rounds.push_back(concurrently(clients, lookupCalls(n), [](Client& c, int) {
                auto rsvr = services::CoRSVRService::Create(c.message, c.channel);
                return std::function<void(int)>([rsvr](int) { benchmark::DoNotOptimize(rsvr->SqlLookup(kLookupSql, 0)); });
            }));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "BM_SqlLookupConcurrent/%d: %s\n", n, e.what());
        return state.SkipWithError("a call failed (the message is on stderr)");
    }
    state.counters["calls_per_client"] = lookupCalls(n);
    reportConcurrent(state, rounds, "calls");
}
GUARDED_BENCHMARK(BM_SqlLookupConcurrent)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(benchRounds(5))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One page of 150 rows through SPService.GetRecordFromPage into a dataset, as a paged list reads it.
int readPage(services::ISPService& sp, const QString& sql, int index, int rows) {
    std::int32_t total = 0;
    const remoting::Binary b = sp.GetRecordFromPage(os::toGbk(sql), 150, index, total);
    dataset::ClientDataSet ds;
    ds.setData(remoting::variantFromStream(*b).bytes());
    if (total != rows || ds.recordCount() != std::min(150, rows - (index - 1) * 150)) throw std::runtime_error("wrong page");
    return ds.recordCount();
}

// Clients paging the 100,000-row table's list at once, each a page drawn at random every call.
void BM_PagingConcurrent(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.has(kRows)) return state.SkipWithError("no table of 100,000 rows (VELTRANE_BENCH_ROWS)");
    const int n = static_cast<int>(state.range(0));
    const QString sql = QString::fromStdString(pageSql(kRows));
    const int pages = (kRows + 149) / 150;
    std::vector<Concurrent> rounds;
    try {
        auto clients = loggedIn(n);
        for (auto _ : state) {
            rounds.push_back(concurrently(clients, pageCalls(n), [&](Client& c, int i) {
                auto sp = remoting::TRORemoteService(c.message, c.channel, "SPService").as<services::ISPService>();
                auto random = std::make_shared<std::mt19937>(static_cast<unsigned>(i * 7919 + 1));
                return std::function<void(int)>(
                    [sp, random, sql, pages](int) { readPage(*sp, sql, 1 + static_cast<int>((*random)() % pages), kRows); });
            }));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "BM_PagingConcurrent/%d: %s\n", n, e.what());
        return state.SkipWithError("a call failed (the message is on stderr)");
    }
    state.counters["calls_per_client"] = pageCalls(n);
    state.counters["pages"] = pages;
    reportConcurrent(state, rounds, "pages");
}
GUARDED_BENCHMARK(BM_PagingConcurrent)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Iterations(benchRounds(5))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Opens the table through a data connection; the dataset is handed back so that it lives on.
std::unique_ptr<dataset::ClientDataSet> openDataSet(services::DataSnapRemoteServer& provider, const std::string& sql) {
    auto ds = std::make_unique<dataset::ClientDataSet>();
    ds->setRemoteServer(&provider);
    ds->setProviderName("DSP_PickData");
    ds->setCommandText(QString::fromStdString(sql));
    ds->open();
    return ds;
}

void BM_OpenRows(benchmark::State& state) {
    Fixture& f = fixture();
    const int rows = static_cast<int>(state.range(0));
    if (!f.has(rows)) return state.SkipWithError("no table of this size (VELTRANE_BENCH_ROWS)");
    const std::string sql = openSql(rows);
    const std::size_t kBigAllocation = std::size_t(8 << 20) * std::size_t(rows) / std::size_t(kRows);
    remoting::TRODataSnapConnection connection(f.client->message, f.client->channel, "RSVRService");
    services::DataSnapRemoteServer provider(connection);
    // First, before this process held any large block: the client's allocations and its peak
    // resident size while it opens the rows, and the size of the packet.
    std::int64_t packetBytes = 0;
    f.client->channel->onProgress = [&packetBytes](const remoting::TransferProgress& p) {
        if (!p.sending && p.total > 0) packetBytes = p.total;
    };
    {
        const long baselineKb = statusKb("VmRSS");
        resetPeakRss();
        std::unique_ptr<dataset::ClientDataSet> ds;
        {
            AllocationWatch watch(kBigAllocation);
            ds = openDataSet(provider, sql);
            state.counters["big_allocs_client"] = watch.count();
        }
        const double aboveMb = double(statusKb("VmHWM") - baselineKb) / 1024.0;
        state.counters["rss_baseline_mb"] = double(baselineKb) / 1024.0;
        state.counters["rss_peak_above_mb"] = aboveMb;
        if (ds->recordCount() != rows) state.SkipWithError("wrong row count");
    }
    f.client->channel->onProgress = nullptr;
    state.counters["reply_mb"] = double(packetBytes) / (1 << 20);
    std::vector<double> ms;
    const int rounds = benchRounds(9);
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            if (openDataSet(provider, sql)->recordCount() != rows) state.SkipWithError("wrong row count");
            ms.push_back(msSince(t0));
        }
    }
    state.counters["open_ms"] = medianOf(ms);
    state.counters["open_min_ms"] = minOf(ms);
}
GUARDED_BENCHMARK(BM_OpenRows)->Apply(applySizes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One page of 150 rows, the first and the last: of a query paged before (its count known), and of
// queries never paged before (each a new text over the same rows); as the administrator, or as the
// plain user of company 01, whose rows they all are.
void pageOf150FirstAndLast(benchmark::State& state, bool plainUser) {
    Fixture& f = fixture();
    const int rows = static_cast<int>(state.range(0));
    if (!f.has(rows)) return state.SkipWithError("no table of this size (VELTRANE_BENCH_ROWS)");
    const QString sql = QString::fromStdString(pageSql(rows));
    static std::unique_ptr<Client> plain;
    if (plainUser && !plain) plain = std::make_unique<Client>(f.server->port(), true);
    Client& client = plainUser ? *plain : *f.client;
    auto sp = remoting::TRORemoteService(client.message, client.channel, "SPService").as<services::ISPService>();
    const int last = (rows + 149) / 150;
    auto timed = [&](const QString& text, int index) {
        const auto t0 = std::chrono::steady_clock::now();
        readPage(*sp, text, index, rows);
        return msSince(t0);
    };
    const int fresh = std::max(3, benchRounds(9));
    std::vector<double> firstNew, lastNew;
    static int variant = 0;  // never the same text twice in the server's life
    for (int k = 0; k < fresh; ++k) {
        ++variant;
        firstNew.push_back(timed(QString(sql).replace("'01'", QString("'01' and %1=%1 and 0=0").arg(variant)), 1));
        lastNew.push_back(timed(QString(sql).replace("'01'", QString("'01' and %1=%1 and 1=1").arg(variant)), last));
    }
    std::vector<double> first, lastMs;
    for (auto _ : state) {
        first.push_back(timed(sql, 1));
        lastMs.push_back(timed(sql, last));
    }
    state.counters["first_page_ms"] = medianOf(first);
    state.counters["first_page_min_ms"] = minOf(first);
    state.counters["last_page_ms"] = medianOf(lastMs);
    state.counters["last_page_min_ms"] = minOf(lastMs);
    state.counters["first_page_new_query_ms"] = medianOf(firstNew);
    state.counters["first_page_new_query_min_ms"] = minOf(firstNew);
    state.counters["last_page_new_query_ms"] = medianOf(lastNew);
    state.counters["last_page_new_query_min_ms"] = minOf(lastNew);
}
void BM_PageOf150FirstAndLast(benchmark::State& state) { pageOf150FirstAndLast(state, false); }
void BM_PlainUserPageOf150FirstAndLast(benchmark::State& state) { pageOf150FirstAndLast(state, true); }
GUARDED_BENCHMARK(BM_PageOf150FirstAndLast)->Apply(applySizes)->Iterations(benchRounds(30))->UseRealTime()->Unit(benchmark::kMillisecond);
GUARDED_BENCHMARK(BM_PlainUserPageOf150FirstAndLast)->Arg(kRows)->Iterations(benchRounds(30))->UseRealTime()->Unit(benchmark::kMillisecond);

// The re-query of a grid-menu sort over HTTP: the dataset opened again with the ORDER BY the menu
// writes, alternating a number and a text column, both descending and ascending (the grid and
// the SQL rewrite are timed by bench_grid).
void BM_SortReopenThroughHttp(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.has(kRows)) return state.SkipWithError("no table of 100,000 rows (VELTRANE_BENCH_ROWS)");
    remoting::TRODataSnapConnection connection(f.client->message, f.client->channel, "RSVRService");
    services::DataSnapRemoteServer provider(connection);
    const char* orders[] = {"Total desc", "MaterialName", "Total", "MaterialName desc"};
    std::vector<double> ms;
    int k = 0;
    for (auto _ : state) {
        const QString sql = QString("select * from BenchRows order by %1").arg(QString::fromLatin1(orders[k++ % 4]));
        dataset::ClientDataSet ds;
        ds.setRemoteServer(&provider);
        ds.setProviderName("DSP_PickData");
        ds.setCommandText(sql);
        const auto t0 = std::chrono::steady_clock::now();
        ds.open();
        ms.push_back(msSince(t0));
        if (ds.recordCount() != kRows) state.SkipWithError("wrong row count");
    }
    state.counters["sort_reopen_ms"] = medianOf(ms);
    state.counters["sort_reopen_min_ms"] = minOf(ms);
}
GUARDED_BENCHMARK(BM_SortReopenThroughHttp)->Iterations(benchRounds(8))->UseRealTime()->Unit(benchmark::kMillisecond);

// The materials stock report of 2025 for the demo project (GetClTotal from 2025-01-01 to
// 2025-12-31, as the report window asks for a range of dates): the summary (mode 2, a row per
// material) and the detail (mode 0, with every movement), read into a dataset as the window reads it.
void BM_YearReport(benchmark::State& state) {
    Fixture& f = fixture();
    const int mode = static_cast<int>(state.range(0));
    auto sp = remoting::TRORemoteService(f.client->message, f.client->channel, "SPService").as<services::ISPService>();
    std::vector<double> ms;
    int shown = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const remoting::Binary b = sp->GetClTotal("01", "01001G", "", "", "", "2025-01-01", "2025-12-31", mode);
        dataset::ClientDataSet ds;
        ds.setData(remoting::variantFromStream(*b).bytes());
        ms.push_back(msSince(t0));
        shown = ds.recordCount();
    }
    if (shown < 2000) state.SkipWithError("the report shows too few rows");
    state.counters["report_ms"] = medianOf(ms);
    state.counters["report_min_ms"] = minOf(ms);
    state.counters["report_rows"] = shown;
    state.counters["lines"] = reportLines();
}
GUARDED_BENCHMARK(BM_YearReport)->Arg(2)->Arg(0)->Iterations(benchRounds(5))->UseRealTime()->Unit(benchmark::kMillisecond);

// Saving a receipt bill of 2,000 lines as a bill window saves it: the change packets of the bill
// and of its lines written from datasets opened empty on the bill providers, and sent in one
// OperService.SaveMasterDetail. Timed: writing the packets and the call. Each bill is deleted
// again afterwards (not timed).
void BM_SaveBill2000(benchmark::State& state) {
    Fixture& f = fixture();
    constexpr int kLines = 2000;
    remoting::TRODataSnapConnection connection(f.client->message, f.client->channel, "OperService");
    services::DataSnapRemoteServer provider(connection);
    auto oper = services::CoOperService::Create(f.client->message, f.client->channel);
    auto rsvr = services::CoRSVRService::Create(f.client->message, f.client->channel);
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        const QString machId = QString("BENCH-BILL-%1").arg(++round);
        dataset::ClientDataSet bill, lines;
        bill.setRemoteServer(&provider);
        bill.setProviderName("DSP_MaterialOper");
        bill.setCommandText("select * from Oper002 where 1=0");
        bill.open();
        lines.setRemoteServer(&provider);
        lines.setProviderName("DSP_MaterialOperDetail");
        lines.setCommandText("select * from Oper0021 where 1=0");
        lines.open();
        bill.append();
        bill.fieldByName("MachID").setAsString(machId);
        bill.fieldByName("BillNO").setAsString("RK-BENCH");
        bill.fieldByName("ComID").setAsString("01");
        bill.fieldByName("ProjID").setAsString("01001G");
        bill.fieldByName("OperType").setAsInteger(0);
        bill.fieldByName("itype").setAsInteger(0);
        bill.fieldByName("JSYear").setAsInteger(2025);
        bill.fieldByName("JSMonth").setAsInteger(6);
        bill.fieldByName("JSDate").setAsString("2025-06-15 00:00:00");
        bill.fieldByName("CGComID").setAsString("S001");
        bill.fieldByName("CGComName").setAsString("供应商1");
        bill.fieldByName("OperaterID").setAsString("Admin");
        bill.fieldByName("UpdateTime").setAsString("2025-06-15 08:00:00");
        bill.fieldByName("IsAudi").setAsBoolean(false);
        bill.fieldByName("isDelete").setAsBoolean(false);
        bill.post();
        for (int i = 0; i < kLines; ++i) {
            lines.append();
            lines.fieldByName("PKID").setAsString(machId + "-" + QString::number(i));
            lines.fieldByName("MachID").setAsString(machId);
            lines.fieldByName("ComID").setAsString("01");
            lines.fieldByName("ProjID").setAsString("01001G");
            lines.fieldByName("OperType").setAsInteger(0);
            lines.fieldByName("CGComID").setAsString("S001");
            lines.fieldByName("MaterialID").setAsString(QString::asprintf("M%05d", i % 500));
            lines.fieldByName("sName").setAsString(QString("螺纹钢 HRB400 %1").arg(i % 500));
            lines.fieldByName("TheType").setAsString(QString("Φ%1mm").arg(6 + i % 32));
            lines.fieldByName("TheUnit").setAsString("吨");
            lines.fieldByName("Price").setAsFloat(3850.5);
            lines.fieldByName("Total").setAsFloat(1 + i % 7);
            lines.fieldByName("TotalMoney").setAsFloat(3850.5 * (1 + i % 7));
            lines.fieldByName("SycTotal").setAsFloat(1 + i % 7);
            lines.fieldByName("OperaterID").setAsString("Admin");
            lines.fieldByName("UpdateTime").setAsString("2025-06-15 08:00:00");
            lines.post();
        }
        const auto t0 = std::chrono::steady_clock::now();
        const bool saved = oper->SaveMasterDetail("DSP_MaterialOper", remoting::Variant::fromBytes(bill.delta()), "DSP_MaterialOperDetail",
                                                  remoting::Variant::fromBytes(lines.delta()));
        ms.push_back(msSince(t0));
        if (!saved) state.SkipWithError("the bill was not saved");
        const QString count = rsvr->SqlLookup(os::toGbk("select count(*) from Oper0021 where MachID='" + machId + "'"), 0).toString();
        if (count.toInt() != kLines) state.SkipWithError("the saved bill does not hold its 2,000 lines");
        rsvr->ExecSQL(os::toGbk("delete from Oper0021 where MachID='" + machId + "'; delete from Oper002 where MachID='" + machId + "'"),
                      0);
    }
    state.counters["save_ms"] = medianOf(ms);
    state.counters["save_min_ms"] = minOf(ms);
}
GUARDED_BENCHMARK(BM_SaveBill2000)->Iterations(benchRounds(5))->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
