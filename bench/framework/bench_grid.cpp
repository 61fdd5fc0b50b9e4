// The enhanced grid over a 100,000-row dataset: scrolling a page, and sorting through the grid menu
// (the SELECT text rewritten, the rows read again from the server's database and loaded into the
// dataset; aim: under 300 ms); and importing a 20,000-row .xlsx through the import wizard's engine
// (aim: under 2 s). The server's part runs in process over the stand-in's database and packets,
// without the HTTP hop.

#include "../common/bill_workbook.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/query/conditions.h"
#include "veltrane/remoting/buffers.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"
#include "veltrane/spreadsheet/workbook.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace veltrane;

namespace {

constexpr int kGridRows = 100000;
constexpr int kImportRows = 20000;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_grid";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// The provider of the stand-in server, in process: the command text through the SQL dialect, the
// rows as a data packet.
class InProcessServer : public dataset::RemoteServer {
public:
    InProcessServer() : db_(server::openDemoDatabase()) {
        server::loadScripts(*db_,
                            {{"big.sql",
                              "DROP TABLE IF EXISTS oper0021; CREATE TABLE oper0021 (PKID VARCHAR(40) COLLATE NOCASE PRIMARY KEY, MachID "
                              "VARCHAR(40) COLLATE NOCASE,"
                              " ComID VARCHAR(20) COLLATE NOCASE, ProjID VARCHAR(20) COLLATE NOCASE, MaterialID VARCHAR(40) COLLATE NOCASE,"
                              " SName VARCHAR(100) COLLATE NOCASE, TheType VARCHAR(100) COLLATE NOCASE, TheUnit VARCHAR(20) COLLATE NOCASE,"
                              " Total FLOAT, Price DECIMAL(18,4), TotalMoney DECIMAL(18,2), JSDate DATETIME);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                              " INSERT INTO oper0021 SELECT 'PK' || i, 'M' || (i / 10), '01', '01001G', 'MAT' || (i % 500),"
                              " '螺纹钢筋' || (i % 37), 'HRB400 Φ' || (i % 30), '吨', (i * 7919) % 100003 * 0.5, 4200.5,"
                              " i * 2100.25, '2024-0' || (1 + i % 9) || '-1' || (i % 10) FROM n;"}});
    }
    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override {
        const auto start = std::chrono::steady_clock::now();
        std::int64_t rows = 0;
        const QByteArray stream = server::queryPacketStream(*db_, r.commandText.toStdString(), &rows);
        dataset::GetRecordsReply reply;
        reply.packet = remoting::sharedSlice(stream, 8, stream.size() - 8);  // the packet inside its Variant
        reply.recordsOut = static_cast<int>(rows);
        serverMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return reply;
    }
    double serverMs = 0;  // time spent in the server's query and packet
    dataset::ApplyUpdatesReply applyUpdates(const QString&, const QByteArray&, int) override { return {}; }

private:
    std::unique_ptr<server::Database> db_;
};

struct GridFixture {
    GridFixture() {
        ds.setName(QStringLiteral("CdsMaster"));
        ds.setRemoteServer(&server);
        ds.setProviderName(QStringLiteral("DSP_PickData"));
        ds.setCommandText(QStringLiteral("select * from oper0021 where ComID='01'"));
        ds.open();
        grid.setObjectName(QStringLiteral("DBGEHMaster"));
        grid.resize(1200, 800);
        grid.setDataSet(&ds);
        grid.setFooterRowCount(1);
        grid.setColumnFooter(QStringLiteral("TotalMoney"), {framework::FooterValueType::Sum, {}});
        grid.setFrozenCols(2);
        grid.show();
        QApplication::processEvents();
    }
    ~GridFixture() { grid.setDataSet(nullptr); }
    InProcessServer server;
    dataset::ClientDataSet ds;
    framework::TDBGridEhEx grid;
};

GridFixture& fixture() {
    app();  // before the fixture's widgets
    static GridFixture* f = new GridFixture;
    return *f;
}

double ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_GridOpen100kRows(benchmark::State& state) {
    GridFixture& f = fixture();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        framework::ReopenWithSql(f.ds, f.ds.commandText());
        f.grid.viewport()->repaint();
        total += ms(start);
    }
    state.counters["rows"] = f.ds.recordCount();
    state.counters["ms_per_open"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridOpen100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridScrollPage(benchmark::State& state) {
    GridFixture& f = fixture();
    QScrollBar* bar = f.grid.verticalScrollBar();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int v = bar->value() + bar->pageStep() * 97;  // jump through the whole list
        if (v > bar->maximum()) v -= bar->maximum();
        bar->setValue(v);
        f.grid.viewport()->repaint();
        f.grid.footerBar()->repaint();
        total += ms(start);
    }
    state.counters["rows"] = f.ds.recordCount();
    state.counters["ms_per_page"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMillisecond)->Iterations(200);

// The grid menu's sort: ORDER BY rewritten, the dataset read again through its server, the grid
// repainted. Alternates descending and ascending on a number and a text column.
void BM_GridMenuSort(benchmark::State& state) {
    GridFixture& f = fixture();
    const char* fields[] = {"Total", "SName"};
    int k = 0;
    double total = 0, server = 0;
    for (auto _ : state) {
        dataset::Field& field = f.ds.fieldByName(QString::fromLatin1(fields[(k / 2) % 2]));
        const int tag = k % 2 == 0 ? framework::SortDescending : framework::SortAscending;
        f.server.serverMs = 0;
        const auto start = std::chrono::steady_clock::now();
        framework::SortDataSet(f.ds, field, tag);
        f.grid.viewport()->repaint();
        QApplication::processEvents();  // the footer sums follow
        total += ms(start);
        server += f.server.serverMs;
        ++k;
        framework::ReopenWithSql(f.ds, *framework::SortSelectSql(f.ds.commandText(), {}, framework::SortRemove));
    }
    state.counters["rows"] = f.ds.recordCount();
    state.counters["ms_per_sort"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    // the server's SQLite query and data packet, and what the client does: the text, the packet
    // read into the dataset, the grid and its footer
    state.counters["ms_server_part"] = benchmark::Counter(server, benchmark::Counter::kAvgIterations);
    state.counters["ms_client_part"] = benchmark::Counter(total - server, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridMenuSort)->Unit(benchmark::kMillisecond)->Iterations(8);

// Sorting the rows already loaded by a column (the dataset's own index), for comparison.
void BM_GridLocalSort(benchmark::State& state) {
    GridFixture& f = fixture();
    const char* orders[] = {"Total", "SName;Total", "PKID"};
    int k = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.ds.setIndexFieldNames(QString::fromLatin1(orders[k++ % 3]));
        f.ds.first();
        f.grid.viewport()->repaint();
        QApplication::processEvents();
        total += ms(start);
    }
    f.ds.setIndexFieldNames(QString());
    state.counters["ms_per_sort"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridLocalSort)->Unit(benchmark::kMillisecond)->Iterations(6);

// ---------------------------------------------------------------- import

const QString& importFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bill.xlsx"));
        veltrane::bench::WriteBillWorkbook(p, kImportRows, false);
        return p;
    }();
    return path;
}

void BM_ImportXlsx20000Rows(benchmark::State& state) {
    app();
    const QString& path = importFile();
    double total = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        framework::ImportWizard w;
        w.SetImportMode(1);
        w.OpenFile(path);
        const char* fields[] = {"AID", "StandardNO", "SubProjName", "SubProjUnit", "BudTotal", "zhdj", "BudMoney", "smemo1", "BZ"};
        for (int c = 0; c < 9; ++c) {
            w.CellWebFieldMapping().moveToCell(c + 1, 1);
            w.MapCurrentColumn(QString::fromLatin1(fields[c]), QString::fromLatin1(fields[c]));
        }
        w.SetBeginRow(2);
        w.Finish(false, QStringLiteral("2024"), QStringLiteral("5"));
        total += ms(start);
        rows = w.CdsBudgetMaterial().recordCount();
    }
    state.counters["rows"] = rows;
    state.counters["ms_per_import"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["pct_of_2s_aim"] = benchmark::Counter(total / 20.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportXlsx20000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 50,000-row workbook read into the import wizard's grid (ImportWizard::OpenFile), beside the
// same cells read with the spreadsheet reader alone into a plain vector of their texts,
// BENCH_IMPORT_RUNS rounds of each in turn (5 by default): the minimum and the median. The file is
// kept at BENCH_IMPORT_FILE when given (bench/run_table.sh reads it there with floor_xlsx).
void BM_ImportOpen50000Rows(benchmark::State& state) {
    app();
    constexpr int kRows = 50000;
    static QTemporaryDir dir;
    const QByteArray kept = qgetenv("BENCH_IMPORT_FILE");
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("bill50000.xlsx")) : QString::fromLocal8Bit(kept);
    veltrane::bench::WriteBillWorkbook(path, kRows, true);
    const int asked = qEnvironmentVariableIntValue("BENCH_IMPORT_RUNS");
    const int runs = asked > 0 ? asked : 5;
    std::vector<double> wizard, reader;
    std::size_t cells = 0;
    for (auto _ : state) {
        for (int r = 0; r < runs; ++r) {
            auto start = std::chrono::steady_clock::now();
            {
                framework::ImportWizard w;
                w.SetImportMode(1);
                w.OpenFile(path);
                wizard.push_back(ms(start));
            }
            start = std::chrono::steady_clock::now();
            const spreadsheet::Sheet sheet = spreadsheet::Workbook::open(path).sheet(0);
            std::vector<QString> texts;
            texts.reserve(sheet.cells().size());
            for (const spreadsheet::CellEntry& e : sheet.cells()) texts.push_back(e.cell.displayText());
            reader.push_back(ms(start));
            cells = texts.size();
        }
    }
    std::sort(wizard.begin(), wizard.end());
    std::sort(reader.begin(), reader.end());
    state.counters["rows"] = kRows;
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["wizard_min_ms"] = wizard.front();
    state.counters["wizard_ms"] = wizard[wizard.size() / 2];
    state.counters["reader_min_ms"] = reader.front();
    state.counters["reader_ms"] = reader[reader.size() / 2];
}
BENCHMARK(BM_ImportOpen50000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
