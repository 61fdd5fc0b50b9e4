// The server end to end over loopback: a small SqlLookup round trip (p50 and p99) and opening a
// 100,000-row dataset through a data connection (call, SQL, packet, envelope, HTTP, dataset).

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/services/datasnapserver.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace veltrane;

namespace {

constexpr int kRows = 100000;

// One server with a table of 100,000 rows, and a logged-in client.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<server::AppServer> app;
    std::shared_ptr<remoting::TROHttpChannel> channel = std::make_shared<remoting::TROHttpChannel>();
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();

    Fixture() {
        services::registerAllLibraries();
        dir = std::filesystem::temp_directory_path() / ("veltrane-bench-" + std::to_string(getpid()));
        server::BootstrapOptions boot;
        boot.dataDir = dir;
        boot.fresh = true;
        {
            server::Database db(server::bootstrapDatabase(boot).file.string());
            db.execScript(R"(
CREATE TABLE BenchRows (
  AID INTEGER PRIMARY KEY AUTOINCREMENT, MachID VARCHAR(50) COLLATE NOCASE, ComID VARCHAR(20) COLLATE NOCASE,
  ProjID VARCHAR(50) COLLATE NOCASE, MaterialID VARCHAR(30) COLLATE NOCASE, MaterialName VARCHAR(100) COLLATE NOCASE,
  Unit VARCHAR(10) COLLATE NOCASE, Total DECIMAL(18,4), Price DECIMAL(18,4), TotalMoney DECIMAL(18,2),
  JSDate DATETIME, JSYear INTEGER, JSMonth INTEGER, IsAudi BIT DEFAULT 0, OperaterID VARCHAR(20) COLLATE NOCASE,
  UpdateTime DATETIME);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO BenchRows (MachID, ComID, ProjID, MaterialID, MaterialName, Unit, Total, Price, TotalMoney, JSDate, JSYear,
                       JSMonth, IsAudi, OperaterID, UpdateTime)
SELECT printf('%d$@%08X-1F2E-4D3C-8B7A-%012d', i, i * 2654435761 % 4294967296, i), '01', '01001G',
       printf('M%06d', i % 5000), '螺纹钢 HRB400 Φ' || (i % 32 + 6) || 'mm', '吨', (i % 997) * 0.125, 3850.5 + i % 100,
       round(((i % 997) * 0.125) * (3850.5 + i % 100), 2), date('2024-01-01', '+' || (i % 365) || ' days'), 2024,
       1 + i % 12, i % 2, '系统管理员', datetime('2024-06-01 08:30:00', '+' || i || ' seconds')
FROM n;)");
        }
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = dir;
        options.keys = remoting::ChannelKeys();  // the client channel below uses the default keys
        options.log = [](const std::string& line) { benchmark::DoNotOptimize(line.size()); };
        app = std::make_unique<server::AppServer>(options);
        const int port = app->start();
        channel->setTargetUrl(QString("http://127.0.0.1:%1/BIN").arg(port));
        services::TLoginInfo info;
        auto ret = std::make_unique<services::TLoginReturn>();
        bool moveOne = false;
        remoting::TRORemoteService(message, channel, "LoginService")
            .as<services::ILoginService>()
            ->Login("Admin", "admin888", 2, &info, ret, moveOne);
        message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
    }
    ~Fixture() {
        app->stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SqlLookupRoundTrip(benchmark::State& state) {
    Fixture& f = fixture();
    auto rsvr = services::CoRSVRService::Create(f.message, f.channel);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(rsvr->SqlLookup("select ComName from base001 where ComID='01'", 0));
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}
BENCHMARK(BM_SqlLookupRoundTrip)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Open100kRowDataset(benchmark::State& state) {
    Fixture& f = fixture();
    remoting::TRODataSnapConnection connection(f.message, f.channel, "RSVRService");
    services::DataSnapRemoteServer provider(connection);
    double lastMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        dataset::ClientDataSet ds;
        ds.setRemoteServer(&provider);
        ds.setProviderName("DSP_PickData");
        ds.setCommandText("select * from BenchRows order by AID");
        ds.open();
        if (ds.recordCount() != kRows) state.SkipWithError("wrong row count");
        lastMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["open_ms"] = lastMs;
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_Open100kRowDataset)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
