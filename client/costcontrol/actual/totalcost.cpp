/*
 * Shows monthly cost figures in a read-only cell sheet and leads on to their details and charts.
 * Arguments turns the query boxes into a checked CostMonthArgs, btnQryExClick sends it through
 * GetCostMonth and loads the returned packet into CdsMaster, which the sheet, the detail button
 * and both charts then share. The server call, the detail dialog and the charts are function
 * members filled in the constructor, so a replacement has to be in place before FormCreate, which
 * already runs the first query.
 */
#include "actual/totalcost.h"
#include "veltrane/framework/server/server.h"

#include "actual/factcost.h"
#include "common/opensql.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/types.h"
#include "veltrane/services/services.h"

#include <QApplication>

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

namespace {

// Empty text fails the conversion and is refused like a negative number; 0 passes. The label in
// what opens the message, so the user sees which box is meant.
int wholeNumber(const QString& text, const QString& what) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 0) throw core::Error(what + QStringLiteral("必须是整数!"));
    return v;
}

QDate dateOf(const QString& text) {
    core::CheckDateText(text.trimmed());
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

void ShowRunningTotal(ClientDataSet& ds) {
    // The chart window lives on the stack and works on the caller's dataset, so the modal run has
    // to end before either goes away.
    core::TFrmChartWiz chart;
    chart.ShowCostTrendChart(ds, QStringLiteral("z"), QStringLiteral("NY"));
    core::ExecModal(&chart);
}

void ShowMonthlyCost(ClientDataSet& ds) {
    core::TFrmChartWiz chart;
    chart.ShowMonthlyCostChart(ds, QStringLiteral("z"), QStringLiteral("NY"));
    core::ExecModal(&chart);
}

CostMonthArgs CostMonthArguments(const QString& comId, const QString& projId, bool chkProj, bool yearMonth, const QString& year,
                                 const QString& month, bool dateRange, const QString& begin, const QString& end) {
    CostMonthArgs a;
    a.comId = comId;
    a.projId = chkProj ? projId.trimmed() : QString();
    // Boxes are parsed only under their tick: unreadable text in an unticked box raises no message
    // and the defaults stand.
    if (yearMonth) {
        a.year = wholeNumber(year, QStringLiteral("年份"));
        a.month = wholeNumber(month, QStringLiteral("月份"));
    }
    if (dateRange) {
        a.begin = dateOf(begin);
        a.end = dateOf(end);
    } else {
        a.begin = QDate(1900, 1, 1);
        a.end = QDate(2099, 1, 1);
    }
    return a;
}

TFrmRepTotalCost::TFrmRepTotalCost(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRep(env) {
    Caption = QStringLiteral("综合成本");
    SetTemplateFile(QStringLiteral("Rep综合月结成本.cll"));
    const QString caption = os::fromGbk(RunDescriptor().CaptionName).trimmed();
    if (!caption.isEmpty()) Caption = caption;
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    MainDataSet = &CdsMaster;
    framework::ControlSet& c = Controls;
    for (const char* name : {"EdtComID", "edtProjID", "edtProjName", "EdtYear", "EdtMonth", "ChkNY", "chk3", "medtBegin", "medtEnd",
                             "BtnLookDetail", "btnUnApply", "BtnRoll"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("ChkNY"), QStringLiteral("年月"));
    c.setCaption(QStringLiteral("chk3"), QStringLiteral("日期从"));
    c.setCaption(QStringLiteral("btnUnApply"), QStringLiteral("图表"));
    c.setCaption(QStringLiteral("BtnRoll"), QStringLiteral("累进图表"));
    c.setCaption(QStringLiteral("BtnLookDetail"), QStringLiteral("查看明细"));
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { AdvGlowButton1Click(); };
    framework::ControlState& proj = c.add(QStringLiteral("chkProj"), framework::ControlKind::Check, QStringLiteral("pnlQuery"),
                                          QStringLiteral("本项目"));
    // Ticked although hidden: a user who never gets to see the box always queries with the project
    // from edtProjID.
    proj.checked = true;
    proj.visible = false;

    GetCostMonth = [this](const CostMonthArgs& a) { return Ctx().Server().costMonth(a.comId, a.projId, a.year, a.month, a.begin, a.end); };
    OpenDetail = [](bool ny, int year, int month, bool dated, const QString& begin, const QString& end) {
        QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmFactCostSingle"));
        core::ModalLock& lock = core::AppModalLock();
        // The lock is held from the lookup of the shared window reference until the window is
        // deleted, so the modal run falls inside it.
        std::lock_guard guard(lock);
        if (!ref) ref = core::CreateWindowOfClass(QStringLiteral("TFrmFactCostSingle"));
        auto* w = qobject_cast<framework::AncestorWindow*>(ref.data());
        if (!w) return;
        // The presets go in before Run starts the query, because that query reads the boxes they
        // fill.
        w->FormAs<TFrmFactCost>().Preset(ny, year, month, dated, begin, end);
        w->Run([w] { w->FormAs<TFrmFactCost>().btnQryExClick(); });
        core::ExecModal(w);
        // Deleting the window also nulls the QPointer behind ref, so the next call builds a fresh
        // window instead of reusing this one.
        delete ref.data();
    };
    // the family library draws the chart where it is installed; without it the window draws its own
    ShowChartTotal = [](QObject* app, void* ds) {
        // The dataset travels as an untyped pointer and the fallback casts it back, so callers
        // must pass a ClientDataSet and nothing else.
        return core::FamilyShowChartTotal(app, ds, [ds] { ShowMonthlyCost(*static_cast<ClientDataSet*>(ds)); });
    };
    ShowTrend = ShowRunningTotal;
}

void TFrmRepTotalCost::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    MainDataSet = &CdsMaster;
    SyncBinder();
    Controls.setVisible(QStringLiteral("chkProj"), Session().UserProjLevel > 87);
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    // Loaded before the first query, because btnQryExClick ends by saving the history again.
    LoadComboHistory();
    btnQryExClick();
}

CostMonthArgs TFrmRepTotalCost::Arguments() const {
    return CostMonthArguments(
        Controls.text(QStringLiteral("EdtComID")), Controls.text(QStringLiteral("edtProjID")), Controls.checked(QStringLiteral("chkProj")),
        Controls.checked(QStringLiteral("ChkNY")), Controls.text(QStringLiteral("EdtYear")), Controls.text(QStringLiteral("EdtMonth")),
        Controls.checked(QStringLiteral("chk3")), Controls.text(QStringLiteral("medtBegin")), Controls.text(QStringLiteral("medtEnd")));
}

void TFrmRepTotalCost::btnQryExClick() {
    const CostMonthArgs args = Arguments();
    LastArgs = args;
    framework::ProgressScope progress(Env);
    // The packet is fetched before the dataset is closed: if the arguments or the call throw, the
    // rows already shown stay, and the history is not saved.
    const QByteArray packet = GetCostMonth(args);
    CdsMaster.close();
    CdsMaster.setData(packet);
    Sheet().ShowDetailRows(CdsMaster, framework::kStateReadOnly);
    Sheet().CellEx().redraw();
    SaveComboHistory();
}

void TFrmRepTotalCost::AdvGlowButton1Click() {
    if (!CdsMaster.active() || CdsMaster.isEmpty() || !OpenDetail) return;
    const QString key = Sheet().RowKey(Sheet().CellEx().currentRow()).trimmed();
    // locate also moves the cursor, and the year and month below are read from that record. A row
    // without a key, or with one not in the data, opens nothing.
    if (key.isEmpty() || !CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    OpenDetail(true, CdsMaster.fieldByName(QStringLiteral("JSYear")).asInteger(),
               CdsMaster.fieldByName(QStringLiteral("JSMonth")).asInteger(), Controls.checked(QStringLiteral("chk3")),
               Controls.text(QStringLiteral("medtBegin")), Controls.text(QStringLiteral("medtEnd")));
}

void TFrmRepTotalCost::btnUnApplyClick() {
    if (ShowChartTotal) ShowChartTotal(qApp, &CdsMaster);
}

void TFrmRepTotalCost::BtnRollClick() {
    if (ShowTrend && CdsMaster.active()) ShowTrend(CdsMaster);
}

}  // namespace veltrane::costcontrol
