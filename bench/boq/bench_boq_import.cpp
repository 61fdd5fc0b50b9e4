// The exchange-file import of the valuation window: 20,000 materials under one quota line read from
// an exchange file and appended through the posting rules (aim: under 5 s), over the stand-in's
// demo database in process.
#include "veltrane/boq/imports.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

using namespace veltrane;

namespace {

// The query in writeExchange carries its own literal 20000, and this constant only feeds the
// printed line, so a change of size has to be made in both places.
constexpr int kMaterials = 20000;

// Builds the one QApplication on first use and returns the same object afterwards. argc and argv
// are static because Qt keeps references to them for as long as the application lives. The object
// is never deleted, so no widget teardown runs during static destruction.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_boq_import";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        // The platform plugin is chosen in the QApplication constructor, so the variable has to be
        // set before it; a value from the caller's environment is overwritten.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// Writes one list line (xh 1, qdbh filled), one quota line (xh 2, debh filled) and the materials
// (xh 3 to 20002, clbh filled); gfb stays empty. Codes repeat after 15,000 materials: i = 1 and i
// = 15001 both give C1, but with the names 材料1 and 材料15001 and the specifications 规格1 and 规格0. The
// import therefore meets 5,000 codes a second time under another name and specification. Each
// material's total agrees with its quantity and price, 1.5 * 10 = 15.
void writeExchange(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "create table jjb(xh int PRIMARY KEY,dwgc varchar(250),qdbh varchar(50),debh varchar(50),clbh varchar(50),mc "
                 "varchar(250),dw varchar(10),gcl varchar(100),zhdj decimal(18,5),zhhj decimal(18,5),ggxh varchar(250),fl varchar(100),"
                 "xz varchar(10),cllb varchar(50));"
                 "create table gfb(xh int PRIMARY KEY, dwgc varchar(250),fybh varchar(50),mc varchar(250),fl decimal(18,4),je "
                 "decimal(18,4),tag varchar(2),jsgs varchar(250));"
                 "begin;"
                 "insert into jjb(xh,dwgc,qdbh,mc,dw,gcl,zhdj,zhhj,fl,xz) "
                 "values(1,'主楼','010101001','平整场地','m2','100',2,200,'分部分项清单','x*m');"
                 "insert into jjb(xh,dwgc,debh,mc,dw,gcl,zhdj,zhhj,fl,xz) "
                 "values(2,'主楼','A1-1','人工平整','100m2','1',200,200,'分部分项清单','d*e');"
                 "with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                 "insert into jjb(xh,dwgc,clbh,mc,ggxh,dw,gcl,zhdj,zhhj,xz) "
                 "select i+2,'主楼','C'||(i%15000),'材料'||i,'规格'||(i%7),'t','1.5',10,15,'c*l' from n;"
                 "commit;",
                 nullptr, nullptr, nullptr);
    // Closing releases the file before the importLibrary hook copies it.
    sqlite3_close(db);
}

void BM_ExchangeImport20000Materials(benchmark::State& state) {
    app();
    QTemporaryDir dir;
    // The application path points into the temporary directory, which is deleted with dir; it is
    // reset at the end while the directory still exists.
    core::SetAppPath(dir.path());
    const QString source = dir.filePath(QStringLiteral("source.db"));
    writeExchange(source);
    std::unique_ptr<server::Database> db = server::openDemoDatabase();
    core::TGVar& g = core::GVar();
    g.UserID = QStringLiteral("Admin");
    g.UserName = QStringLiteral("系统管理员");
    g.ComID = QStringLiteral("01");
    g.ProjID = QStringLiteral("01001G001P");
    core::RunVars().TheType = "0";
    core::RecordingMessageBoxes boxes;
    const framework::RunningClient running;
    // The overrides go into a local copy of the environment, which takes effect with Install
    // below.
    framework::AncestorEnvironment env = running.Environment();
    env.channelBusy = [] { return false; };
    env.now = [] { return QDateTime::currentDateTime(); };
    env.newGuid = [] { return QUuid::createUuid().toString(); };
    env.beginProgress = [] {};
    env.endProgress = [] {};
    // The model reaches the server through its context's facade: batches and opens answered from
    // the database in process, no data connections.
    framework::ServerFacade srv = running.Context().Server();
    srv.connection = [](const QString&) -> dataset::RemoteServer* { return nullptr; };
    // The answer holds one packet per item, in the order of the items.
    srv.batch = [&](framework::BatchService, const std::vector<framework::ProviderSql>& items) {
        std::vector<QByteArray> out;
        for (const auto& it : items) out.push_back(server::buildDataPacket(*db, server::openQuery(*db, it.sql.toStdString())));
        return out;
    };
    // The dataset is closed before its command text and data are replaced; the open mode makes no
    // difference here.
    srv.open = [&](dataset::ClientDataSet& ds, const QString& sql, framework::OpenMode) {
        ds.close();
        ds.setCommandText(sql);
        ds.setData(server::buildDataPacket(*db, server::openQuery(*db, sql.toStdString())));
    };
    // srv is handed over by address and its lambdas hold db by reference, so both must outlive the
    // installed environment, which Remove() ends.
    env.context.SetServer(&srv);
    framework::RunningClient::Install(env);
    for (auto _ : state) {
        state.PauseTiming();
        boq::ValuationImportModel m;
        // The script's GetCostID returns an empty string for whatever it is given.
        m.Hooks.readCostScript = [] {
            return std::string("function GetCostID(s: string): string;\nbegin\n  Result := '';\nend;\nbegin end.\n");
        };
        // QFile::copy does not overwrite: it returns false when the target path already exists.
        m.Hooks.importLibrary = [&](int, const QString& path) { return QFile::copy(source, path); };
        m.FormCreate();
        state.ResumeTiming();
        // A clock of its own beside the benchmark's, so the printed seconds cover the menu action
        // alone. The benchmark's figure also takes in the destruction of m, which happens at the
        // end of the loop body, after timing has resumed.
        const auto start = std::chrono::steady_clock::now();
        boq::MenuItem1Click(m, 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        std::printf("exchange import of %d materials: %.2f s (aim: under 5 s), %d material rows\n", kMaterials, seconds,
                    m.Materials.recordCount());
        state.ResumeTiming();
    }
    framework::RunningClient::Remove();
    core::SetAppPath(QString());
}
// The iteration count is fixed at one, so the library does not repeat the import to gather more
// time.
BENCHMARK(BM_ExchangeImport20000Materials)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
