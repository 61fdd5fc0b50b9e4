// The server end to end over loopback, with the server in a process of its own (so that the
// client's memory is measured alone):
// - a small SqlLookup round trip (p50 and p99 of 1,000 calls a round);
//   beside its floor, a bare HTTP round trip over loopback (curl to cpp-httplib);
// - opening the benchmark table through a data connection, beside the floor of every library the
//   open passes through, timed in the same run on the same rows: SQLite stepping the rows, deflate,
//   the envelope's seal, HTTP over loopback, the envelope's open, inflate and the dataset's load.
//   It prints their sum, the end-to-end time and the ratio (aim: at most 1.3), the allocations of
//   a third of the packet or more on each side (aim: at most two), and the client's peak resident
//   size above its baseline against the packet's size (aim: at most 2);
// - one page of 150 rows of the same table, the first and the last (aim: under 10 ms each);
// - the re-query of a grid-menu sort, beside SQLite's own sort of the same rows.
// The open and the pages run at 100,000, 300,000 and 1,000,000 rows (the benchmark's argument),
// each size a table of its own; VELTRANE_BENCH_ROWS (say "100000,1000000") picks the sizes made,
// VELTRANE_BENCH_ROUNDS the rounds of every figure (the open 9, the look-up 5, the pages 30, the
// sort 8). Counters are medians of the rounds; those named *_min_* the fastest round.

#include "../../server/tests/admin_login.h"
#include "../../server/tests/bench_rows.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/envelope.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/sql_dialect.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <libdeflate.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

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

// The benchmark table in a data folder; the server runs in a child process on it, the client here.
struct Fixture {
    std::filesystem::path dir;
    pid_t child = -1;
    int keepAlive = -1;  // the child serves until this pipe closes
    std::unique_ptr<server::AppServer> inProcess;
    std::shared_ptr<remoting::TROHttpChannel> channel;
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();

    Fixture() {
        services::registerAllLibraries();
        dir = std::filesystem::temp_directory_path() / ("veltrane-bench-" + std::to_string(getpid()));
        server::BootstrapOptions boot;
        boot.dataDir = dir;
        boot.fresh = true;
        dbFile = server::bootstrapDatabase(boot).file.string();
        {
            server::Database db(dbFile);
            for (int rows : benchSizes()) {
                db.execScript(scriptFor(rows));
                sizes.push_back(rows);
            }
        }
        if (qEnvironmentVariableIntValue("VELTRANE_BENCH_SERVER_IN_PROCESS") == 1) {
            // For comparison: the server on threads of this process (the memory figures then count both).
            server::ServerOptions options;
            options.keys = remoting::ChannelKeys();  // the clients here use the default keys
            options.port = 0;
            options.dataDir = dir;
            options.log = [](const std::string& line) { benchmark::DoNotOptimize(line.size()); };
            inProcess = std::make_unique<server::AppServer>(options);
            const int port = inProcess->start();
            channel = std::make_shared<remoting::TROHttpChannel>();
            channel->setTargetUrl(QString("http://127.0.0.1:%1/BIN").arg(port));
            login(message, channel);
            return;
        }
        int serve[2], ready[2];
        if (pipe(serve) != 0 || pipe(ready) != 0) throw std::runtime_error("no pipe");
        child = fork();
        if (child == 0) {
            close(serve[1]);
            close(ready[0]);
            server::ServerOptions options;
            options.keys = remoting::ChannelKeys();  // the clients here use the default keys
            options.port = 0;
            options.dataDir = dir;
            options.log = [](const std::string& line) { benchmark::DoNotOptimize(line.size()); };
            server::AppServer app(options);
            const int port = app.start();
            if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
            char c;
            while (read(serve[0], &c, 1) > 0) {
            }
            app.stop();
            _exit(0);
        }
        close(serve[0]);
        close(ready[1]);
        keepAlive = serve[1];
        int port = 0;
        if (read(ready[0], &port, sizeof port) != sizeof port) throw std::runtime_error("the server did not start");
        close(ready[0]);
        channel = std::make_shared<remoting::TROHttpChannel>();
        channel->setTargetUrl(QString("http://127.0.0.1:%1/BIN").arg(port));
        login(message, channel);
    }
    ~Fixture() {
        if (inProcess) inProcess->stop();
        if (child > 0) {
            close(keepAlive);
            int status = 0;
            waitpid(child, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void login(const std::shared_ptr<remoting::BinMessage>& m, const std::shared_ptr<remoting::TROTransportChannel>& c) {
        server::testdata::loginAsAdmin(m, c);
    }
    std::string databaseFile() const { return dbFile; }
    bool has(int rows) const { return std::find(sizes.begin(), sizes.end(), rows) != sizes.end(); }
    std::string dbFile;
    std::vector<int> sizes;
};

void applySizes(benchmark::internal::Benchmark* b) {
    for (int rows : benchSizes()) b->Arg(rows);
}

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::vector<double> bareLoopbackRoundTrips(std::size_t n);

void BM_SqlLookupRoundTrip(benchmark::State& state) {
    Fixture& f = fixture();
    auto rsvr = services::CoRSVRService::Create(f.message, f.channel);
    // Round after round, the look-ups and then their floor, a bare HTTP round trip of the same
    // sizes over loopback (curl to cpp-httplib), so that the load of the machine weighs on both
    // alike: the p50 and p99 of each round; the counters are the minimum and the median of the rounds'.
    std::vector<double> p50, p99, floorP50, floorP99, ratios;
    auto percentile = [](std::vector<double>& v, int pc) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(pc) / 100)];
    };
    constexpr std::size_t calls = 1000;
    for (auto _ : state) {
        std::vector<double> us;
        us.reserve(calls);
        for (std::size_t k = 0; k < calls; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(rsvr->SqlLookup("select ComName from base001 where ComID='01'", 0));
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        std::vector<double> floorUs = bareLoopbackRoundTrips(calls);
        p50.push_back(percentile(us, 50));
        p99.push_back(percentile(us, 99));
        floorP50.push_back(percentile(floorUs, 50));
        floorP99.push_back(percentile(floorUs, 99));
        ratios.push_back(p50.back() / floorP50.back());
    }
    state.counters["p50_us"] = medianOf(p50);
    state.counters["p50_min_us"] = minOf(p50);
    state.counters["p99_us"] = medianOf(p99);
    state.counters["floor_http_p50_us"] = medianOf(floorP50);
    state.counters["floor_http_p50_min_us"] = minOf(floorP50);
    state.counters["floor_http_p99_us"] = medianOf(floorP99);
    state.counters["p50_per_floor"] = medianOf(ratios);
}
BENCHMARK(BM_SqlLookupRoundTrip)->Iterations(benchRounds(5))->UseRealTime()->Unit(benchmark::kMicrosecond);

// Opens the table through a data connection; the dataset is handed back so that it lives on.
std::unique_ptr<dataset::ClientDataSet> openDataSet(services::DataSnapRemoteServer& provider, const std::string& sql) {
    auto ds = std::make_unique<dataset::ClientDataSet>();
    ds->setRemoteServer(&provider);
    ds->setProviderName("DSP_PickData");
    ds->setCommandText(QString::fromStdString(sql));
    ds->open();
    return ds;
}

// A loopback HTTP server that answers every GET with the same bytes, for the HTTP floor.
struct BlobServer {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    explicit BlobServer(std::shared_ptr<const QByteArray> blob) {
        http.Get("/blob", [blob](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                static_cast<size_t>(blob->size()), "application/binary",
                [blob](size_t offset, size_t length, httplib::DataSink& sink) { return sink.write(blob->constData() + offset, length); });
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BlobServer() {
        http.stop();
        thread.join();
    }
};

size_t appendTo(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// n round trips of a small POST (a look-up's size) to a loopback cpp-httplib server that answers
// with a small body, through one kept-alive curl handle; microseconds each, sorted.
std::vector<double> bareLoopbackRoundTrips(std::size_t n) {
    httplib::Server http;
    const std::string answer(160, 'a');
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // as the server's sockets
    });
    http.Post("/BIN", [&answer](const httplib::Request&, httplib::Response& res) { res.set_content(answer, "application/binary"); });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread thread([&http] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CURL* h = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/BIN";
    const std::string body(200, 'q');
    std::string received;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    std::vector<double> us;
    for (std::size_t k = 0; k < n + 50; ++k) {
        received.clear();
        const auto t0 = std::chrono::steady_clock::now();
        curl_easy_perform(h);
        if (k >= 50) us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    curl_easy_cleanup(h);
    http.stop();
    thread.join();
    std::sort(us.begin(), us.end());
    return us;
}

void BM_OpenRowsStages(benchmark::State& state) {
    Fixture& f = fixture();
    const int kRows = static_cast<int>(state.range(0));
    if (!f.has(kRows)) return state.SkipWithError("no table of this size (VELTRANE_BENCH_ROWS)");
    const std::string kOpenSql = openSql(kRows);
    const std::size_t kBigAllocation = std::size_t(8 << 20) * std::size_t(kRows) / std::size_t(server::testdata::kBenchRows);
    remoting::TRODataSnapConnection connection(f.message, f.channel, "RSVRService");
    services::DataSnapRemoteServer provider(connection);
    // First, before this process held any large block: the client's allocations and its peak
    // resident size while it opens the rows (the packet's size is known once they are there).
    int clientAllocs = 0, serverAllocs = 0;
    double rssAboveMb = 0;
    {
        const long baselineKb = statusKb("VmRSS");
        resetPeakRss();
        std::unique_ptr<dataset::ClientDataSet> ds;
        {
            AllocationWatch watch(kBigAllocation);
            ds = openDataSet(provider, kOpenSql);
            clientAllocs = watch.count();
        }
        rssAboveMb = double(statusKb("VmHWM") - baselineKb) / 1024.0;
        state.counters["rss_baseline_mb"] = double(baselineKb) / 1024.0;
    }
    // What the server sends for the open: the packet in its travelling form, the body compressed
    // at the server's level, sealed with the channel's key.
    server::Database db(f.databaseFile());
    const QByteArray stream = server::queryPacketStream(db, kOpenSql);
    const QByteArray packet = remoting::sharedSlice(stream, 8, stream.size() - 8);
    libdeflate_compressor* packer = libdeflate_alloc_compressor(1);
    QByteArray packed(static_cast<qsizetype>(libdeflate_zlib_compress_bound(packer, stream.size())), Qt::Uninitialized);
    packed.truncate(
        static_cast<qsizetype>(libdeflate_zlib_compress(packer, stream.constData(), stream.size(), packed.data(), packed.size())));
    const QByteArray message = QByteArray(remoting::BinMessage::kHeaderSize, '\0') + packed;
    const remoting::ChannelKeys keys;
    const remoting::Envelope sealer(keys.receiveKey.toStdString());
    const auto sealed = std::make_shared<const QByteArray>(sealer.seal(message));

    // Every floor once and the end-to-end open once, round after round, so that the load of the
    // machine weighs on both alike; medians of each, and the median of the rounds' ratios.
    const int kRounds = benchRounds(9);
    std::vector<double> sqliteMs, deflateMs, sealMs, httpMs, openMs, inflateMs, loadMs, e2eMs, ratios;
    auto once = [](std::vector<double>& into, auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        into.push_back(msSince(t0));
        return into.back();
    };
    const auto median = medianOf;
    for (auto _ : state) {
        BlobServer blob(sealed);
        CURL* h = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(blob.port) + "/blob";
        std::string received;
        received.reserve(static_cast<size_t>(sealed->size()));
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendTo);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
        const remoting::Envelope opener(keys.receiveKey.toStdString());
        libdeflate_decompressor* unpacker = libdeflate_alloc_decompressor();
        QByteArray inflated(stream.size(), Qt::Uninitialized);
        QByteArray scratch(packed.size() + 4096, Qt::Uninitialized);
        for (int round = 0; round < kRounds; ++round) {
            double floors = once(sqliteMs, [&] {
                server::Statement st(db.handle(), kOpenSql.c_str());
                sqlite3_stmt* s = st.get();
                const int n = sqlite3_column_count(s);
                std::size_t touched = 0;
                while (sqlite3_step(s) == SQLITE_ROW)
                    for (int i = 0; i < n; ++i) {
                        switch (sqlite3_column_type(s, i)) {
                            case SQLITE_INTEGER:
                                touched += static_cast<std::size_t>(sqlite3_column_int64(s, i));
                                break;
                            case SQLITE_FLOAT:
                                touched += static_cast<std::size_t>(sqlite3_column_double(s, i));
                                break;
                            case SQLITE_TEXT:
                                touched += static_cast<std::size_t>(sqlite3_column_text(s, i)[0]);
                                break;
                            default:
                                break;
                        }
                    }
                benchmark::DoNotOptimize(touched);
            });
            floors += once(deflateMs, [&] {
                benchmark::DoNotOptimize(
                    libdeflate_zlib_compress(packer, stream.constData(), stream.size(), scratch.data(), scratch.size()));
            });
            floors += once(sealMs, [&] { benchmark::DoNotOptimize(sealer.seal(message)); });
            floors += once(httpMs, [&] {
                received.clear();
                curl_easy_perform(h);
            });
            if (received.size() != static_cast<size_t>(sealed->size())) state.SkipWithError("the HTTP floor lost bytes");
            QByteArray copy = *sealed;
            copy.detach();
            floors += once(openMs, [&] { benchmark::DoNotOptimize(opener.open(std::move(copy))); });
            floors += once(inflateMs, [&] {
                libdeflate_zlib_decompress(unpacker, packed.constData(), packed.size(), inflated.data(), inflated.size(), nullptr);
            });
            floors += once(loadMs, [&] {
                dataset::ClientDataSet ds;
                ds.setData(packet);
                benchmark::DoNotOptimize(ds.recordCount());
            });
            // End to end, against the server in its own process.
            const double e2e = once(e2eMs, [&] {
                if (openDataSet(provider, kOpenSql)->recordCount() != kRows) state.SkipWithError("wrong row count");
            });
            ratios.push_back(e2e / floors);
        }
        libdeflate_free_decompressor(unpacker);
        curl_easy_cleanup(h);
        {
            // The server's allocations for the same request, through its whole pipeline (envelope,
            // dispatch, query, packet, compression, seal) in this process.
            server::ServerOptions options;
            options.keys = remoting::ChannelKeys();  // the clients here use the default keys
            options.dataDir = f.dir;
            options.log = [](const std::string&) {};
            server::AppServer app(options);
            const remoting::Envelope clientSeal(keys.sendKey.toStdString()), clientOpen(keys.receiveKey.toStdString());
            bool watch = false;
            auto local = std::make_shared<remoting::TROLocalChannel>([&](const QByteArray& request) {
                const QByteArray in = clientSeal.seal(request);
                QByteArray out;
                if (watch) {
                    AllocationWatch w(kBigAllocation);
                    out = app.handle(in, "bench");
                    serverAllocs = w.count();
                } else {
                    out = app.handle(in, "bench");
                }
                return clientOpen.open(std::move(out));
            });
            auto m = std::make_shared<remoting::BinMessage>();
            Fixture::login(m, local);
            remoting::TRODataSnapConnection inProcess(m, local, "RSVRService");
            services::DataSnapRemoteServer inProcessProvider(inProcess);
            watch = true;
            openDataSet(inProcessProvider, kOpenSql);
        }
    }
    libdeflate_free_compressor(packer);
    const double floors = median(sqliteMs) + median(deflateMs) + median(sealMs) + median(httpMs) + median(openMs) + median(inflateMs) +
                          median(loadMs);
    state.counters["floor_sqlite_ms"] = median(sqliteMs);
    state.counters["floor_deflate_ms"] = median(deflateMs);
    state.counters["floor_seal_ms"] = median(sealMs);
    state.counters["floor_http_ms"] = median(httpMs);
    state.counters["floor_open_ms"] = median(openMs);
    state.counters["floor_inflate_ms"] = median(inflateMs);
    state.counters["floor_load_ms"] = median(loadMs);
    state.counters["floors_ms"] = floors;
    state.counters["floors_min_ms"] = minOf(sqliteMs) + minOf(deflateMs) + minOf(sealMs) + minOf(httpMs) + minOf(openMs) +
                                      minOf(inflateMs) + minOf(loadMs);
    state.counters["e2e_ms"] = median(e2eMs);
    state.counters["e2e_min_ms"] = minOf(e2eMs);
    state.counters["ratio"] = median(ratios);
    state.counters["packet_mb"] = double(packet.size()) / (1 << 20);
    state.counters["sealed_mb"] = double(sealed->size()) / (1 << 20);
    state.counters["big_allocs_client"] = clientAllocs;
    state.counters["big_allocs_server"] = serverAllocs;
    state.counters["rss_peak_above_mb"] = rssAboveMb;
    state.counters["rss_per_packet"] = rssAboveMb / (double(packet.size()) / (1 << 20));
}
BENCHMARK(BM_OpenRowsStages)->Apply(applySizes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One page of 150 rows through SPService.GetRecordFromPage into a dataset, as a paged list does:
// the first page and the last.
void BM_PageOf150FirstAndLast(benchmark::State& state) {
    Fixture& f = fixture();
    const int kRows = static_cast<int>(state.range(0));
    if (!f.has(kRows)) return state.SkipWithError("no table of this size (VELTRANE_BENCH_ROWS)");
    const QString kPageSql = QString::fromStdString(pageSql(kRows));
    auto sp = remoting::TRORemoteService(f.message, f.channel, "SPService").as<services::ISPService>();
    auto page = [&](const QString& sql, int index) {
        std::int32_t total = 0;
        const remoting::Binary b = sp->GetRecordFromPage(os::toGbk(sql), 150, index, total);
        dataset::ClientDataSet ds;
        ds.setData(remoting::variantFromStream(*b).bytes());
        if (total != kRows || ds.recordCount() != std::min(150, kRows - (index - 1) * 150)) throw std::runtime_error("wrong page");
    };
    const int kLast = (kRows + 149) / 150;
    auto timed = [&](const QString& sql, int index) {
        const auto t0 = std::chrono::steady_clock::now();
        page(sql, index);
        return msSince(t0);
    };
    // A query seen for the first time counts its rows (unless its page holds the last rows); its
    // next pages reuse the count. Medians over a few queries of the same rows, each new.
    std::vector<double> firstNew, lastNew;
    for (int k = 1; k <= 9; ++k) {
        const QString variant = QString(" and %1=%1").arg(k);
        firstNew.push_back(timed(QString(kPageSql).replace("'01'", "'01'" + variant + " and 0=0"), 1));
        lastNew.push_back(timed(QString(kPageSql).replace("'01'", "'01'" + variant + " and 1=1"), kLast));
    }
    std::sort(firstNew.begin(), firstNew.end());
    std::sort(lastNew.begin(), lastNew.end());
    const double firstCold = firstNew[firstNew.size() / 2], lastCold = lastNew[lastNew.size() / 2];
    std::vector<double> first, last;
    for (auto _ : state) {
        first.push_back(timed(QString(kPageSql), 1));
        last.push_back(timed(QString(kPageSql), kLast));
    }
    state.counters["first_page_ms"] = medianOf(first);
    state.counters["first_page_min_ms"] = minOf(first);
    state.counters["last_page_ms"] = medianOf(last);
    state.counters["last_page_min_ms"] = minOf(last);
    state.counters["first_page_new_query_ms"] = firstCold;
    state.counters["last_page_new_query_ms"] = lastCold;
}
BENCHMARK(BM_PageOf150FirstAndLast)->Apply(applySizes)->Iterations(benchRounds(30))->UseRealTime()->Unit(benchmark::kMillisecond);

// The re-query of a grid-menu sort over HTTP: the dataset opened again with the ORDER BY the menu
// writes, alternating a number and a text column, both descending and ascending (the grid and
// the SQL rewrite are timed by bench_grid).
void BM_SortReopenThroughHttp(benchmark::State& state) {
    Fixture& f = fixture();
    remoting::TRODataSnapConnection connection(f.message, f.channel, "RSVRService");
    services::DataSnapRemoteServer provider(connection);
    const char* orders[] = {"Total desc", "MaterialName", "Total", "MaterialName desc"};
    // The floor: SQLite's own sort of the same rows, as the server translates the text, on a
    // connection with the server's settings, every column of every row read.
    server::Database db(f.databaseFile());
    std::vector<double> ms, floorMs;
    int k = 0;
    for (auto _ : state) {
        const QString sql = QString("select * from BenchRows order by %1").arg(QString::fromLatin1(orders[k++ % 4]));
        {
            const auto t0 = std::chrono::steady_clock::now();
            server::Statement st(db.handle(), server::translateStatement(sql.toStdString(), &db).sql);
            sqlite3_stmt* s = st.get();
            const int n = sqlite3_column_count(s);
            std::size_t touched = 0;
            while (sqlite3_step(s) == SQLITE_ROW)
                for (int i = 0; i < n; ++i)
                    if (sqlite3_column_type(s, i) == SQLITE_TEXT) touched += static_cast<std::size_t>(sqlite3_column_bytes(s, i));
            benchmark::DoNotOptimize(touched);
            floorMs.push_back(msSince(t0));
        }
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
    state.counters["floor_sqlite_sort_ms"] = medianOf(floorMs);
    state.counters["floor_sqlite_sort_min_ms"] = minOf(floorMs);
}
BENCHMARK(BM_SortReopenThroughHttp)->Iterations(benchRounds(8))->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
