// Pictures of the cost-control windows with the demo data, for anyone to look at: starts the
// stand-in server on a free port with its demo database, logs in as the demo administrator in a
// fresh program folder, opens each window as its action would and saves
//   cost-accounts.png, stage-nodes.png, material-targets.png, labour-targets.png,
//   stage-targets.png, total-targets.png, total-targets-expense.png, actual-cost.png, class-targets.png,
//   quota-output.png, quota-output-qyde.png, bill-output.png, target-links.png
// into the folder given as the first argument. tools/screenshot-costcontrol.sh runs it under Xvfb.
// With "charts" as the second argument it saves only the charts of the monthly total cost
// ("综合月结成本" of 01001G): monthly-cost.png (the month's cost by class as bars) and
// running-total.png (the chart "累进图表" opens); client/costcontrol/tools/screenshot-charts.sh.
#include "accounts/financelogic.h"
#include "actual/totalcost.h"
#include "clearing/clearing_sheet.h"
#include "costforms.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "server_process.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/costcontrol/register.h"
#include "veltrane/framework/context/module_context.h"
#include "veltrane/os/gbk.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace veltrane;

namespace {

// Keeps the event loop turning for at least the given milliseconds, so that paints, timers and
// queued calls of the open windows go on. A plain sleep would leave the window undrawn when it is
// grabbed. The short sleep in each round keeps the loop from using a whole processor core.
void wait(int ms) {
    QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// One picture: the file to write, the registered window class to create and the texts of its run
// descriptor. The rows are filled by position, so a field added or moved here shifts the tables in
// main. The descriptor texts are UTF-8 and shoot turns them into GBK, while file and cls are read
// as Latin-1 and must stay plain ASCII.
struct Shot {
    const char* file;
    const char* cls;
    const char* caption;
    const char* form;
    const char* theType;
    const char* table;
    const char* val1;
    const char* val2;
    const char* sqlVar;
};

// Opens one window from its descriptor, grabs it and deletes it again. A tab below 0 leaves the
// window on the tab it opened with, and before is a hook for clicks or input that the picture
// needs. The result is false when the image could not be written.
bool shoot(const Shot& s, const QString& out, int tab = -1, const std::function<void(QWidget*)>& before = {}) {
    services::TRunVarStruct rv;
    rv.CaptionName = rv.ModuleName = os::toGbk(QString::fromUtf8(s.caption));
    rv.CellFileName = os::toGbk(QString::fromUtf8(s.form));
    rv.TheType = os::toGbk(QString::fromUtf8(s.theType));
    rv.MasterTableName = os::toGbk(QString::fromUtf8(s.table));
    rv.Val1 = os::toGbk(QString::fromUtf8(s.val1));
    rv.Val2 = os::toGbk(QString::fromUtf8(s.val2));
    rv.SqlVar = os::toGbk(QString::fromUtf8(s.sqlVar));
    QWidget* w = core::CreateWindowOfClass(QString::fromLatin1(s.cls), rv);
    // The window is deleted by hand below, so a close from within the hook must not delete it as
    // well.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1240, 720);
    w->show();
    if (tab >= 0)
        if (auto* bar = w->findChild<QTabBar*>(QStringLiteral("TBCList"))) bar->setCurrentIndex(tab);
    // The hook runs after the show and the tab change but before the wait, so what it changes is
    // painted by the time of the grab.
    if (before) before(w);
    wait(500);
    const QString file = out + QLatin1Char('/') + QString::fromLatin1(s.file);
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    delete w;
    return ok;
}

// Saves a widget that the caller goes on owning; unlike shoot it neither creates nor deletes
// anything.
bool saveGrab(QWidget* w, const QString& out, const char* name) {
    const QString file = out + QLatin1Char('/') + QString::fromLatin1(name);
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    return ok;
}

// The monthly total cost of the current project: its months' cost by class as bars, then the
// running total through the window's own "累进图表".
bool shootCharts(const QString& out) {
    services::TRunVarStruct rv;
    rv.CaptionName = rv.ModuleName = os::toGbk(QStringLiteral("综合月结成本"));
    QWidget* w = core::CreateWindowOfClass(QStringLiteral("TFrmRepTotalCost"), rv);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    wait(300);
    auto* a = qobject_cast<framework::AncestorWindow*>(w);
    auto& r = a->FormAs<costcontrol::TFrmRepTotalCost>();
    dataset::ClientDataSet& ds = r.CdsMaster;
    core::ChartData monthly;
    monthly.title2 = QStringLiteral("%1 月度成本").arg(r.Session().ProjName);
    monthly.labelTitle = QStringLiteral("月份");
    monthly.valueTitle = QStringLiteral("金额(元)");
    // the classes of GetCostMonth; the last sums the rest, the other direct and the indirect cost
    const struct {
        // Data fields whose values are added up into this class, so that one bar can stand for
        // several columns.
        QStringList fields;
        const char* name;
        QColor colour;
    } classes[] = {{{QStringLiteral("a")}, "人工费", QColor(0x4e, 0x79, 0xa7)},
                   {{QStringLiteral("b")}, "材料费", QColor(0xf2, 0x8e, 0x2b)},
                   {{QStringLiteral("c")}, "机械费", QColor(0x59, 0xa1, 0x4f)},
                   {{QStringLiteral("f")}, "周转材料费", QColor(0xed, 0xc9, 0x48)},
                   {{QStringLiteral("d")}, "分包费", QColor(0xe1, 0x57, 0x59)},
                   {{QStringLiteral("e"), QStringLiteral("zjf"), QStringLiteral("jjf")}, "其它费用", QColor(0x76, 0xb7, 0xb2)}};
    // One series per class in the order of classes, because the row loop below pairs series[k]
    // with classes[k]. Each starts without values.
    for (const auto& c : classes) monthly.series.push_back({{}, c.colour, QString::fromUtf8(c.name)});
    // Each row adds one legend and one value to each series, which keeps the legends and the
    // values equally long. For the last class a row with e = 100, zjf = 20 and jjf = 5 gives a bar
    // of 125.
    for (ds.first(); !ds.eof(); ds.next()) {
        monthly.legends << ds.fieldByName(QStringLiteral("NY")).asString();
        for (std::size_t k = 0; k < std::size(classes); ++k) {
            double v = 0;
            for (const QString& field : classes[k].fields) v += ds.fieldByName(field).asFloat();
            monthly.series[k].values.push_back(v);
        }
    }
    // Without rows the result is a failure, yet the empty chart is still drawn and saved.
    bool ok = ds.recordCount() > 0;
    if (!ok) std::fprintf(stderr, "no months of cost\n");
    {
        core::TFrmChartWiz chart;
        chart.chart()->setData(monthly);
        chart.resize(960, 600);
        chart.show();
        wait(300);
        ok &= saveGrab(&chart, out, "monthly-cost.png");
    }
    // Set by the hook; it tells a click that opened no dialog apart from one whose picture could
    // not be saved.
    bool shown = false;
    // Hands the dialog opened by the click to this code, which sizes, grabs and closes it with
    // nobody at the screen. The wait after the resize lets the chart be laid out at its new size
    // first.
    core::SetModalShowHook([&](QWidget* dialog) {
        shown = true;
        dialog->resize(960, 600);
        wait(300);
        ok &= saveGrab(dialog, out, "running-total.png");
        dialog->close();
    });
    // The common window layout uses the name BtnRoll for its cancel button; here its click is
    // expected to bring up the chart, and shown stays false if it does not.
    a->Click(QStringLiteral("BtnRoll"));
    // The hook refers to local variables of this function, so it has to be taken out before they
    // go.
    core::SetModalShowHook(nullptr);
    if (!shown) std::fprintf(stderr, "\"累进图表\" showed no chart\n");
    delete w;
    return ok && shown;
}

}  // namespace

// Sets up server, folder, settings and templates in that order, then logs in and takes the
// pictures. The exit code is 0 only if each picture asked for was saved, so a calling script can
// rely on it.
int main(int argc, char** argv) {
    core::ClientApplication app(argc, argv);
    core::RecordingMessageBoxes boxes;  // every question answered with its first button, nothing blocks
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // Creates the folder with its parents; image saving does not create missing folders itself.
    QDir().mkpath(out);
    testserver::ServerProcess server;
    QTemporaryDir folder;
    // Points the program at the temporary folder before any settings are touched, so the run
    // neither reads nor changes the settings of an installed client.
    core::SetAppPath(folder.path());
    // The port is known only once the server object exists, so the settings are written after it
    // and before StartUp.
    core::ClientSettings(folder.filePath(QStringLiteral("Client.ini")))
        .setServer(QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("30"));
    QString error;
    // The windows below name their templates (such as "CB材料指标.cll") in the descriptor, so the
    // templates are written before any window opens.
    costcontrol::forms::WriteForms(folder.filePath(QStringLiteral("FormList")), &error);
    core::ClientAppContext context({});
    context.StartUp();
    core::TFrmLoginModel& m = context.loginWindow().model();
    // The login is driven through its model: the fields are set and Login called directly, and
    // modalResult then tells whether it went through.
    m.FormShow();
    m.userId = QStringLiteral("Admin");
    m.password = QStringLiteral("admin888");
    m.Login();
    if (m.modalResult != core::TFrmLoginModel::ModalResult::Ok) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    // the logged-in client's session
    const framework::ModuleContext& client = framework::InstallRunningClient().Context();
    core::SessionStore& session = client.Store();
    // The windows work on the session's current project, so it is chosen before the first one is
    // created.
    session.ChooseProject(QStringLiteral("01001G"));
    // Windows are created by class name, so the classes have to be registered before the first
    // shoot or shootCharts.
    costcontrol::RegisterCostControlWindows();
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("charts")) return shootCharts(out) ? 0 : 1;
    // The pictures that need no clicks. The last text of a row is a piece of SQL condition handed
    // over as SqlVar, with its own leading "and".
    const Shot shots[] = {
        {"cost-accounts.png", "TfrmFinanceLogic", "成本科目", "", "99", "", "", "", ""},
        {"stage-nodes.png", "TFrmJDInfo", "阶段节点", "", "99", "", "", "", ""},
        {"material-targets.png", "TFrmMaterialCtlTarget", "材料费指标", "CB材料指标.cll", "材料", "Ctl0011", "002", "",
         "  and CostID = '002' and JSType='材料' "},
        {"labour-targets.png", "TFrmMaterialCtlTarget", "人工费指标", "CB人工指标.cll", "人工", "Ctl0011", "001", "0",
         "   and CostID = '001'  "},
        {"stage-targets.png", "TFrmPlanCtlTarget", "阶段材料", "CB材料指标jd.cll", "材料", "ctl911jd", "002", "2",
         "  and CostID like '002%' "},
        {"total-targets.png", "TFrmTotalCtlTarget", "措施费指标", "CB措施费指标.cll", "3", "", "", "",
         " and ACType=0  and (costid like '006%'   or  costid like '70%' or  costid like '0030%') order by  costid "},
        {"total-targets-expense.png", "TFrmTotalCtlTarget", "成本预算支出", "CB总指标2.cll", "2", "", "", "",
         " and ACType=0 and (SUBSTRING(RepSet,2,1)>='1' or sLevel='一级') order by costid"},
        {"actual-cost.png", "TFrmFactCost", "实际成本明细", "", "", "", "", "", ""},
    };
    bool ok = true;
    // The &= calls shoot whatever ok holds, so one failed picture does not stop the rest; with &&
    // the later ones would be skipped.
    for (const Shot& s : shots) ok &= shoot(s, out);
    // the accounts window adding a child account, its input panel shown
    ok &= shoot({"cost-accounts-add.png", "TfrmFinanceLogic", "成本科目", "", "99", "", "", "", ""}, out, -1, [](QWidget* w) {
        auto* a = qobject_cast<framework::AncestorWindow*>(w);
        auto& r = a->FormAs<costcontrol::TfrmFinanceLogic>();
        // Moves to account 002002 first, since the child is added under the current row.
        r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002"));
        a->Click(QStringLiteral("ToolBtnAddChild"));
    });
    // the measured output of January on the first unit work, by quota and by the owner's bill
    auto january = [](QWidget* w) {
        auto* a = qobject_cast<framework::AncestorWindow*>(w);
        auto& r = a->FormAs<costcontrol::TProjClearingSheet>();
        // The tree click is run only when the row is found; otherwise the window is photographed
        // as it opened.
        if (r.dsProjList.locate(QStringLiteral("ProjID"), QStringLiteral("01001G001P202601"))) a->Run([&] { r.TreeClicked(); });
    };
    ok &= shoot({"quota-output.png", "TFrmProjClearingWork", "月定额工程量", "CB工程收方.cll", "1", "", "", "", ""}, out, -1, january);
    ok &= shoot({"bill-output.png", "TFrmProjClearingWorkEx", "月工程量清单", "CB甲方清单收方.cll", "0", "", "", "", ""}, out, -1, january);
    ok &= shoot({"quota-output-qyde.png", "TFrmProjClearingWorkQYDE", "月定额工程量", "CB企业定额收方.cll", "1", "", "", "", ""}, out, -1,
                [](QWidget* w) {
                    auto* a = qobject_cast<framework::AncestorWindow*>(w);
                    auto& r = a->FormAs<costcontrol::TProjClearingSheet>();
                    // This window gets year and month through its boxes, so they are filled before
                    // the project click that uses them; the january hook finds the month in the
                    // ProjID instead.
                    r.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
                    r.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("1"));
                    a->Run([&] { r.ProjectClicked(QStringLiteral("01"), QStringLiteral("01001G002P"), QStringLiteral("裙楼")); });
                });
    ok &= shoot({"target-links.png", "TFrmlctlLinkSet2", "", "", "", "", "15", "QDBH-003", ""}, out);
    // the class window of the control-mode company
    session.ChooseProject(QStringLiteral("0101C"), QStringLiteral("0101C001G"));
    // Taken last because the session now stands on another project; pictures meant for 01001G
    // belong above the switch.
    ok &= shoot({"class-targets.png", "TFrmMaterialCtlTargetEx", "材料费指标", "CB材料指标A.cll", "材料", "", "002", "",
                 "  and CostID = '002' and JSType='材料' "},
                out);
    return ok ? 0 : 1;
}
