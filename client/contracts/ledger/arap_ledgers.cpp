/*
 * Loads receivable and payable figures by counterparty and leads from a summary row to its
 * business lines, and from a line to its bill. The boxes of the query panel become a stored
 * procedure call or a server request, and the answer fills CdsMaster, whose current row the later
 * steps read. In the summaries LocateRow first moves CdsMaster to the chosen sheet row; the detail
 * form is then created, filled from that row, queried and shown, in that order. The total and the
 * month summary share this path and differ in their server request and in how they fill the detail
 * form. The drill-down also writes the counterparty into the shared session.
 */
#include "ledger/arap_ledgers.h"

#include "finance/finance_rules.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

#include <QDate>
#include <QPointer>

namespace veltrane::contracts {

using core::QuotedStr;
using dataset::ClientDataSet;
using dataset::Field;
using framework::ControlKind;

namespace {

const QString kQ = QStringLiteral("pnlQuery");

// The dates of a ticked range, each checked ("日期不正确,请检查!").
void checkedRange(const framework::ControlSet& c, QString* begin, QString* end) {
    *begin = c.text(QStringLiteral("medtBegin")).trimmed();
    *end = c.text(QStringLiteral("medtEnd")).trimmed();
    core::CheckDateText(*begin);
    core::CheckDateText(*end);
}

}  // namespace

// ================================================================================================
// TFrmCGComARAPDetail

TFrmCGComARAPDetail::TFrmCGComARAPDetail(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    Caption = QStringLiteral("应收应付明细");
    framework::ControlSet& c = Controls;
    c.add(QStringLiteral("lblTitle"), ControlKind::Label, QString(), QStringLiteral("应收应付明细一览表"));
    c.setVisible(kQ, true);
    c.add(QStringLiteral("EdtCGComName"), ControlKind::Combo, kQ, QStringLiteral("往来单位"));
    c.add(QStringLiteral("btnCGCom"), ControlKind::Button, kQ, QStringLiteral("..")).onClick = [this] { btnCGComClick(); };
    c.add(QStringLiteral("edtProjID"), ControlKind::Edit, kQ, QStringLiteral("项目编号"));
    c.add(QStringLiteral("edt5"), ControlKind::Edit, kQ, QStringLiteral("项目名称"));
    c.add(QStringLiteral("btnProj"), ControlKind::Button, kQ, QStringLiteral("..")).onClick = [this] { btnProjClick(); };
    // These three controls are not added here, just made visible, so they must already exist when
    // this constructor body runs.
    for (const char* name : {"EdtYear", "EdtMonth", "ChkNy"}) c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("ChkNy"), QStringLiteral("年月"));
    c.add(QStringLiteral("chk3"), ControlKind::Check, kQ, QStringLiteral("日期从"));
    c.add(QStringLiteral("medtBegin"), ControlKind::Date, kQ);
    c.add(QStringLiteral("medtEnd"), ControlKind::Date, kQ, QStringLiteral("到"));
    c.add(QStringLiteral("BtnLookDetail"), ControlKind::Button, kQ, QStringLiteral("查看明细")).onClick = [this] { BtnLookDetailClick(); };
    // the query button of the panel runs btn1Click
    c[QStringLiteral("btnQryEx")].onClick = [this] { btn1Click(); };
    c.setVisible(QStringLiteral("btnQryEx"), true);
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    // "序号": the line's position; the grid shows the lines' fields in this order: what a line is and its
    // four amounts first, so that 已收 and 已付 are in view on a 1280 pixel screen, the codes after them
    framework::NumberRows(CdsMaster, QStringLiteral("RecNo"), framework::RowNumbering::Record);
    // The list mixes Latin and Chinese field names, so it is read as UTF-8; fromLatin1, as used
    // for the control names above, would garble 应付 and the other amounts and they would match no
    // field.
    for (const char* f : {"RecNo", "JSDate", "CGComName", "sType", "应付", "应收", "已收", "已付", "Billno", "JSYear", "JSMonth", "CGComID",
                          "ComID", "ProjID", "OperType", "MachID"})
        GridColumnOrder << QString::fromUtf8(f);
}

// The ancestor's creation runs first, then the session's period and project are written into the
// boxes. Whoever wants other values, as the drill-down does, must set them after this call or they
// are overwritten.
void TFrmCGComARAPDetail::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    const core::TGVar& g = Session();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(g.ACYear));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(g.ACMonth));
    // Env.now replaces the clock when it is set. The range starts on 1 January of that day's year:
    // on 2024-05-17 medtBegin becomes 2024-01-01.
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    // The range ends with the session's period, not today; without a valid period end the box
    // stays empty, which matters once chk3 is ticked and the dates are checked.
    Controls.setText(QStringLiteral("medtEnd"), g.PeriodEnd.isValid() ? g.PeriodEnd.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    Controls.setText(QStringLiteral("edtProjID"), g.GetProjID());
    Controls.setText(QStringLiteral("edt5"), g.ProjName);
    // the bill's key (MachID) stays in the data to open the bill, out of sight
    framework::KeepFieldTitles(CdsMaster,
                               {{"ComID", "公司编号"},
                                {"ProjID", "工程编号"},
                                {"JSYear", "年"},
                                {"JSMonth", "月"},
                                {"JSDate", "系统结算日"},
                                {"CGComID", "往来单位编号"},
                                {"CGComName", "往来单位"},
                                {"RecNo", "序号"},
                                {"sType", "业务类别"},
                                {"应付", "应付/费用(元)"},
                                {"应收", "应收(元)"},
                                {"已收", "已收(元)"},
                                {"已付", "已付(元)"},
                                {"OperType", "标识"},
                                {"Billno", "单据号"}},
                               true);
    // the counterparty box offers what earlier queries asked for (each query adds to that list)
    LoadComboHistory();
}

// The arguments are positional: company, project, counterparty name, year, month, begin, end, and
// the type 3 that asks for single lines. The counterparty goes by the name in the box; its ID is
// not sent.
QString TFrmCGComARAPDetail::QuerySql() const {
    const bool range = Controls.checked(QStringLiteral("chk3"));
    QString begin, end;
    // Dates are read and checked just for a ticked range. Unticked, both stay empty and are still
    // sent, because the procedure's later argument must keep its place.
    if (range) checkedRange(Controls, &begin, &end);
    const bool ym = Controls.checked(QStringLiteral("ChkNy"));
    const int year = finance::YearMonthArgument(ym, Controls.text(QStringLiteral("EdtYear")));
    const int month = finance::YearMonthArgument(ym, Controls.text(QStringLiteral("EdtMonth")));
    // Texts reach the procedure quoted; year and month as whole numbers.
    return QStringLiteral("exec GetCGComARAPTotal ") + QuotedStr(GetComID()) + QStringLiteral(", ") +
           QuotedStr(Controls.text(QStringLiteral("edtProjID")).trimmed()) + QStringLiteral(", ") +
           QuotedStr(Controls.text(QStringLiteral("EdtCGComName")).trimmed()) + QStringLiteral(", ") + QString::number(year) +
           QStringLiteral(", ") + QString::number(month) + QStringLiteral(", ") + QuotedStr(begin) + QStringLiteral(", ") + QuotedStr(end) +
           QStringLiteral(", 3");
}

void TFrmCGComARAPDetail::btn1Click() {
    // The text is kept before it is sent, so LastSql shows the failing query when the server call
    // throws. If the building of the text throws, LastSql keeps the previous query.
    LastSql = QuerySql();
    {
        // The inner block ends the progress display before the history is saved. An exception from
        // the server call leaves through here too, so the box texts of a failed query do not reach
        // the history.
        framework::ProgressScope progress(Env);
        CdsMaster.setData(Ctx().Server().sqlPacket(LastSql));
    }
    SaveComboHistory();
}

void TFrmCGComARAPDetail::BtnLookDetailClick() {
    // An unopened or empty list has no line to open. The active test comes first, so isEmpty is
    // not asked of a closed dataset.
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    core::BillRow row;
    row.sType = core::FieldText(CdsMaster, "sType");
    row.machId = core::FieldText(CdsMaster, "MachID");
    // A blank or non-numeric OperType becomes 0.
    row.operType = core::FieldText(CdsMaster, "OperType").toInt();
    Ctx().Opener().openBill(row);
}

void TFrmCGComARAPDetail::btnCGComClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    // A cancelled pick leaves both boxes as they were.
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtCGComID"), picked->value(0));
    Controls.setText(QStringLiteral("EdtCGComName"), picked->value(1));
}

void TFrmCGComARAPDetail::btnProjClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmPickProj"), {QStringLiteral("ProjName"), QStringLiteral("ProjID")});
    if (!picked) return;
    // Values come back in the order the fields were asked for. Here the name is first and the
    // number second, the reverse of btnCGComClick, so the field list and these indexes must change
    // together.
    Controls.setText(QStringLiteral("edt5"), picked->value(0));
    Controls.setText(QStringLiteral("edtProjID"), picked->value(1));
}

// Just fills the boxes; the caller runs btn1Click afterwards. The dates are written even when
// range is false, so they are ready if the user ticks the range later.
void TFrmCGComARAPDetail::SetQuery(const QString& cgComName, bool range, const QString& begin, const QString& end) {
    Controls.setText(QStringLiteral("EdtCGComName"), cgComName);
    Controls.setChecked(QStringLiteral("chk3"), range);
    Controls.setText(QStringLiteral("medtBegin"), begin);
    Controls.setText(QStringLiteral("medtEnd"), end);
}

// Ticks ChkNy as well, because QuerySql passes that tick along with the year and month texts.
void TFrmCGComARAPDetail::SetYearMonth(int year, int month) {
    Controls.setChecked(QStringLiteral("ChkNy"), true);
    Controls.setText(QStringLiteral("EdtYear"), QString::number(year));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(month));
}

TFrmQryCGComARAPDetail::TFrmQryCGComARAPDetail(const framework::AncestorEnvironment& env) : TFrmCGComARAPDetail(env) {}

// The summary creates this form itself and then fills it. A second creation would put the
// session's dates, year and month back over the values handed over, so repeated calls return at
// once.
void TFrmQryCGComARAPDetail::FormCreate() {
    if (Created) return;
    // Set before the ancestor's work, so a nested call during creation returns as well.
    Created = true;
    TFrmCGComARAPDetail::FormCreate();
}

// ================================================================================================
// ArapSummary

ArapSummary::ArapSummary(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile)
    : SettlementReport(env, caption, templateFile) {
    Caption = caption;
    // Hides inherited boxes these summaries do not use. EdtType is among them, and
    // TFrmCGComARAPTotal has to show it again for its category.
    for (const char* name : {"EdtMaterialName", "btnCLPick", "EdtType", "edtKF", "EdtSubName", "chkIndex"})
        Controls.setVisible(QString::fromLatin1(name), false);
    Controls.add(QStringLiteral("chkProj"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("本项目")).checked = true;
    // Above level 87 the user may untick the project: 88 sees the box, 87 does not. Args reads
    // this visibility as the permission, so hiding the box for another reason would force the
    // project condition.
    Controls.setVisible(QStringLiteral("chkProj"), Session().UserProjLevel > 87);
    Controls.add(QStringLiteral("BtnLookDetail"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("查看明细")).onClick =
        [this] { BtnLookDetailClick(); };
    ShowDetail = [](std::unique_ptr<TFrmQryCGComARAPDetail> detail) {
        // The window takes over the form. The QPointer turns null if the window is destroyed
        // during the modal loop, so the delete below runs only for one that still exists and never
        // twice.
        QPointer<QWidget> w = new framework::AncestorWindow(std::move(detail));
        core::ExecModal(w);
        if (w) delete w.data();
    };
}

bool ArapSummary::yearMonthTicked() const { return Controls.checked(QStringLiteral("ChkNY")); }

framework::ArapArgs ArapSummary::Args() const {
    framework::ArapArgs a;
    a.comId = GetComID();
    // A user of project level 87 or below always sends the project.
    const bool proj = !Controls.visible(QStringLiteral("chkProj")) || Controls.checked(QStringLiteral("chkProj"));
    // An empty project stands for no project condition. At level 90 with chkProj unticked projId
    // is empty; at level 87 the box is hidden and the project is sent whatever its tick says.
    a.projId = proj ? Controls.text(QStringLiteral("edtProjID")).trimmed() : QString();
    a.cgCom = Controls.text(QStringLiteral("edtCGComName")).trimmed();
    // Year and month are not filled here; the month summary adds them in its Query.
    if (Controls.checked(QStringLiteral("chk3"))) checkedRange(Controls, &a.begin, &a.end);
    return a;
}

void ArapSummary::btnQryExClick() {
    // The arguments are collected before the progress display starts, so a date complaint comes
    // before anything is sent or shown as running.
    const framework::ArapArgs args = Args();
    {
        framework::ProgressScope progress(Env);
        // Query is the step the derived summaries supply. ShowRows has to follow setData, since it
        // puts the fresh rows on the sheet.
        CdsMaster.setData(Query(args));
        ShowRows();
    }
    Sheet().CellEx().redraw();
}

// Links a sheet row to its data through the row key, matched against MachID. A row with a blank
// key gives false. On success CdsMaster stays on the found row, and callers rely on this side
// effect when they read fields afterwards.
bool ArapSummary::LocateRow(int row) {
    const QString key = Sheet().RowKey(row).trimmed();
    return !key.isEmpty() && CdsMaster.active() && !CdsMaster.isEmpty() && CdsMaster.locate(QStringLiteral("MachID"), key);
}

// Reads the current row of CdsMaster, so LocateRow must have succeeded before.
void ArapSummary::FillDetail(TFrmQryCGComARAPDetail& detail) const {
    detail.SetQuery(core::FieldText(CdsMaster, "CGComName"), Controls.checked(QStringLiteral("chk3")),
                    Controls.text(QStringLiteral("medtBegin")), Controls.text(QStringLiteral("medtEnd")));
}

void ArapSummary::BtnLookDetailClick(int row) {
    if (!LocateRow(row)) return;
    Session().CGComID = core::FieldText(CdsMaster, "CGComID");
    // Held until this method returns, and so also while ShowDetail runs its modal window.
    std::lock_guard<core::ModalLock> guard(core::AppModalLock());
    auto detail = std::make_unique<TFrmQryCGComARAPDetail>(Env);
    // Creation must precede FillDetail, because it writes default dates, year and month into the
    // same boxes.
    detail->FormCreate();
    // The creation clears the session's counterparty: the row's stays current.
    Session().CGComID = core::FieldText(CdsMaster, "CGComID");
    FillDetail(*detail);
    // The query runs before the window opens, so the lines are already loaded when it appears.
    detail->btn1Click();
    if (ShowDetail) ShowDetail(std::move(detail));
}

// ================================================================================================
// TFrmCGComARAPTotal

TFrmCGComARAPTotal::TFrmCGComARAPTotal(const framework::AncestorEnvironment& env)
    : ArapSummary(env, QStringLiteral("应收应付总帐"), QStringLiteral("ZJ应收应付总帐.cll")) {
    framework::ControlState& type = Controls.add(QStringLiteral("EdtType"), ControlKind::Combo, QStringLiteral("pnlQuery"),
                                                 QStringLiteral("类别"));
    // Needed because the ArapSummary constructor has hidden a control of this name.
    Controls.setVisible(QStringLiteral("EdtType"), true);
    FormName = QStringLiteral("FrmCGComARAPTotal");
    type.tag = 99;  // a fixed choice, no history
    // The order carries meaning: CategoryType passes on the position of the chosen text, so a new
    // entry in the middle would shift the categories after it.
    type.items = {QStringLiteral("全部"),     QStringLiteral("劳务单位"), QStringLiteral("材料供应"), QStringLiteral("材料租赁"),
                  QStringLiteral("机械租赁"), QStringLiteral("分包单位"), QStringLiteral("其他")};
    type.text = type.items.first();
    Controls.add(QStringLiteral("BtnROpen2"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("同名单位合并(&N)")).onClick =
        [this] { BtnROpenClick(); };
    Controls.add(QStringLiteral("BtnInsert2"), ControlKind::Button, QStringLiteral("pnlQuery"), QStringLiteral("变更往来单位(&B)"))
        .onClick = [this] { BtnInsertClick(); };
    // Hiding the button is not the sole guard; BtnInsertClick tests the level again, since it can
    // be called without this button.
    Controls.setVisible(QStringLiteral("BtnInsert2"), Session().UserDataLevel >= 9);
    // Both outputs are written only when something was picked; on false they keep the caller's
    // values.
    PickTarget = [this](QString* id, QString* name) {
        if (!Env.pick) return false;
        const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
        if (!picked) return false;
        *id = picked->value(0);
        *name = picked->value(1);
        return true;
    };
}

// Turns the text into its position and lets the finance rules map that to the server's type. 材料租赁
// gives position 3; a text not in the list gives -1.
int TFrmCGComARAPTotal::CategoryType() const {
    const framework::ControlState& c = Controls[QStringLiteral("EdtType")];
    return finance::CategoryType(c.items.indexOf(c.text.trimmed()));
}

// Year and month play no part in the totals: the panel's values for them are not copied into args.
QByteArray TFrmCGComARAPTotal::Query(const framework::ArapArgs& args) const { return Ctx().Server().arapTotal(args, CategoryType()); }

void TFrmCGComARAPTotal::BtnROpenClick() {
    // The row is located before the question, so the name shown and the values sent come from the
    // same record.
    if (!LocateRow(Sheet().CellEx().currentRow())) return;
    const QString id = core::FieldText(CdsMaster, "CGComID"), name = core::FieldText(CdsMaster, "CGComName");
    if (Ask(QStringLiteral("确定要合并同名为【") + name + QStringLiteral("】的所有往来单位吗？！"), core::BoxButtons::YesNo) != core::IDYES)
        return;
    // Mode 1 merges under the same counterparty, so its ID is passed as both source and target and
    // the new name is empty. For C01 named 甲 the call ends in 'C01','甲','C01','',1.
    Ctx().Server().exec(QStringLiteral("Exec BGCGComName ") + QuotedStr(Controls.text(QStringLiteral("EdtComID"))) + QStringLiteral(", ") +
                        QuotedStr(Controls.text(QStringLiteral("edtProjID"))) + QLatin1Char(',') + QuotedStr(id) + QLatin1Char(',') +
                        QuotedStr(name) + QLatin1Char(',') + QuotedStr(id) + QStringLiteral(",'',1"));
    // The sheet still shows the old rows at this point; the message therefore asks for a new
    // query.
    WarnMsgTo(QStringLiteral("名为【") + name + QStringLiteral("】的单位合并成功！请重新查询刷新数据！"));
}

void TFrmCGComARAPTotal::BtnInsertClick() {
    if (Session().UserDataLevel < 9) return;
    if (!LocateRow(Sheet().CellEx().currentRow())) return;
    const QString id = core::FieldText(CdsMaster, "CGComID"), name = core::FieldText(CdsMaster, "CGComName");
    if (Ask(QStringLiteral("危险操作,需9级权限,确定要变更名为【") + name + QStringLiteral("】的所有往来单位吗？！"),
            core::BoxButtons::YesNo) != core::IDYES)
        return;
    // The target is chosen after the confirmation. A cancelled pick or an empty ID ends here,
    // before anything is sent.
    QString newId, newName;
    if (!PickTarget || !PickTarget(&newId, &newName) || newId.isEmpty()) return;
    // Mode 2 moves the old counterparty to another one. Changing C01 named 甲 to C02 named 乙 ends
    // the call in 'C01','甲','C02','乙',2.
    Ctx().Server().exec(QStringLiteral("Exec BGCGComName ") + QuotedStr(Controls.text(QStringLiteral("EdtComID"))) + QStringLiteral(", ") +
                        QuotedStr(Controls.text(QStringLiteral("edtProjID"))) + QLatin1Char(',') + QuotedStr(id) + QLatin1Char(',') +
                        QuotedStr(name) + QLatin1Char(',') + QuotedStr(newId) + QLatin1Char(',') + QuotedStr(newName) +
                        QStringLiteral(",2"));
    WarnMsgTo(QStringLiteral("名为【") + name + QStringLiteral("】的单位变更成功！请重新查询刷新数据！"));
}

// ================================================================================================
// TFrmCGComARAPMonthTotal

TFrmCGComARAPMonthTotal::TFrmCGComARAPMonthTotal(const framework::AncestorEnvironment& env)
    : ArapSummary(env, QStringLiteral("应收应付月报"), QStringLiteral("ZJ应收应付帐款.cll")) {
    FormName = QStringLiteral("FrmCGComARAPMonthTotal");
}

QByteArray TFrmCGComARAPMonthTotal::Query(const framework::ArapArgs& in) const {
    // The shared arguments arrive const, so year and month are added to a copy.
    framework::ArapArgs args = in;
    const bool ym = yearMonthTicked();
    args.year = finance::YearMonthArgument(ym, Controls.text(QStringLiteral("EdtYear")));
    args.month = finance::YearMonthArgument(ym, Controls.text(QStringLiteral("EdtMonth")));
    return Ctx().Server().arapDetail(args);
}

// Narrows the detail to the row's own month, whether or not the summary was queried by month: a
// row with JSYear 2024 and JSMonth 5 opens with the tick set, 2024 and 5. The base call still
// supplies the counterparty and date range.
void TFrmCGComARAPMonthTotal::FillDetail(TFrmQryCGComARAPDetail& detail) const {
    ArapSummary::FillDetail(detail);
    detail.SetYearMonth(core::FieldText(CdsMaster, "JSYear").toInt(), core::FieldText(CdsMaster, "JSMonth").toInt());
}

}  // namespace veltrane::contracts
