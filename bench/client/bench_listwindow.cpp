// The material bills' list window ("收发单据列表") over 100,000 bills, from the menu to its first
// page painted, in the client as a user meets it: the shipped server program in a process of its
// own with its demo database, 100,000 bills of the demo project (dated this year, two lines each)
// written into its database file, a login through the real login window, and then, round after
// round, the menu's action run and the message loop turned until the list's grid has painted rows;
// the window is closed before the next round. Then as many rounds, each after a save elsewhere (a
// row the list does not read, written through the server).
//
// It prints one JSON object: the first opening (first_ms), the minimum and the median of the
// openings after it (min_ms, median_ms) and of those after a save (after_save_min_ms,
// after_save_median_ms), the rows of the first page and the bills the list counts.
//   BENCH_LIST_RUNS   the openings after the first (5 by default)
//   BENCH_LIST_BILLS  the bills written (100,000 by default)
//   QT_QPA_PLATFORM   offscreen unless set (bench/run_table.sh runs it under Xvfb)
#include "../../client/app/modules.h"
#include "../../client/app/tools/demo_session.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/materials/bill_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace veltrane;

namespace {

// Tells when a grid of the list window has painted with rows.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted && watched->isWidgetType()) {
            auto* view = qobject_cast<QAbstractItemView*>(static_cast<QWidget*>(watched)->parentWidget());
            // a grid of the list window, with rows
            QWidget* list = core::FormRef(QStringLiteral("TFrmMaterialList")).data();
            if (view && view->viewport() == watched && view->model() && view->model()->rowCount() > 0 && list && list->isAncestorOf(view))
                painted = true;
        }
        return false;
    }
};

void writeBills(const std::filesystem::path& file, int bills) {
    const int year = QDate::currentDate().year();
    const std::string y = std::to_string(year);
    const std::string script =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(bills) +
        ")\n"
        "INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName,"
        " OperaterID, UpdateTime, IsAudi, isDelete)\n"
        "SELECT 'LB-' || i, printf('LB%06d', i), '01', '01001G', i % 3, 0, '材料', " +
        y + ", CAST(strftime('%m', date('" + y + "-01-01', '+' || (i % 365) || ' days')) AS INTEGER), date('" + y +
        "-01-01', '+' || (i % 365) || ' days') || ' 00:00:00', printf('S%03d', i % 50), '供应商' || (i % 50), 'Admin',"
        " '" +
        y +
        "-01-01 08:00:00', 0, 0 FROM n;\n"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(2 * bills - 1) +
        ")\n"
        "INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, TheUnit, Price, Total, TotalMoney, SycTotal)\n"
        "SELECT 'LBL-' || i, 'LB-' || (1 + i / 2), '01', '01001G', (1 + i / 2) % 3, printf('M%05d', i % 500), '螺纹钢', '吨', 3850.5,"
        " 1 + i % 7, round(3850.5 * (1 + i % 7), 2), 1 + i % 7 FROM n;"
        "COMMIT;";
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
    sqlite3_busy_timeout(db, 60000);
    char* err = nullptr;
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string why = err ? err : "";
        sqlite3_close(db);
        throw std::runtime_error("the bills: " + why);
    }
    sqlite3_close(db);
}

int envOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    core::ClientApplication app(argc, argv);
    const int runs = envOr("BENCH_LIST_RUNS", 5), bills = envOr("BENCH_LIST_BILLS", 100000);
    try {
        app::DemoSession session(false);
        app::RegisterAllWindows();
        writeBills(session.server().dataDir() / "veltrane.db", bills);
        core::TFrmClientMain* main = session.login();
        if (!main) return 1;
        main->resize(1280, 800);
        main->show();
        app::wait(200);
        // Message boxes that come up are answered (none should).
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
                box->reject();
            }
        });
        boxes.start(100);
        PaintWatch watch;
        app.installEventFilter(&watch);
        int rows = 0, total = 0;
        // One opening of the list from the menu to its first page painted, in milliseconds (-1: it did not paint).
        auto openList = [&]() -> double {
            watch.painted = false;
            const auto t0 = std::chrono::steady_clock::now();
            core::DMC_Operation()->execute(QStringLiteral("actMaterialList"));
            QDeadlineTimer limit(60000);
            while (!watch.painted && !limit.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (!watch.painted) return -1;
            QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmMaterialList"));
            if (auto* w = qobject_cast<materials::TabbedListWindow*>(ref.data())) {
                auto& r = dynamic_cast<materials::TFrmMaterialList&>(w->Rules());
                rows = r.CdsMaster.recordCount();
                total = r.TotalRecordCount;
            }
            main->CloseAllChildren();
            app::wait(100);
            return ms;
        };
        std::vector<double> ms, afterSave;
        for (int round = 0; round <= runs; ++round) {
            ms.push_back(openList());
            if (ms.back() < 0) {
                std::fprintf(stderr, "the list did not paint its rows within a minute\n");
                return 1;
            }
        }
        // Reopened after a save elsewhere: a row of the attachments' read log written through the
        // server (as opening a bill's attachment writes one), a table the list does not read.
        for (int round = 0; round < runs; ++round) {
            core::RemoteExecSql(
                QStringLiteral("insert into Readlog(comid,projid,machid,billID,billNO,UserID,opertime) values('01','01001G',"
                               "newid(),'bench','bench','Admin',getdate())"));
            afterSave.push_back(openList());
            if (afterSave.back() < 0) {
                std::fprintf(stderr, "the list did not paint its rows within a minute after a save\n");
                return 1;
            }
        }
        const double first = ms.front();
        std::vector<double> after(ms.begin() + 1, ms.end());
        std::sort(after.begin(), after.end());
        std::sort(afterSave.begin(), afterSave.end());
        std::printf(
            "{\"first_ms\": %.3f, \"min_ms\": %.3f, \"median_ms\": %.3f, \"after_save_min_ms\": %.3f, \"after_save_median_ms\": %.3f, "
            "\"rows\": %d, \"bills_listed\": %d, \"runs\": %d}\n",
            first, after.empty() ? first : after.front(), after.empty() ? first : after[after.size() / 2],
            afterSave.empty() ? -1.0 : afterSave.front(), afterSave.empty() ? -1.0 : afterSave[afterSave.size() / 2], rows, total, runs);
        std::fflush(stdout);
        core::Shutdown().showCloseWindow = [](core::TFrmCloseSys&) { return int(QDialog::Accepted); };
        core::QueryMainWindowClose(main);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listwindow: %s\n", e.what());
        return 1;
    }
    return 0;
}
