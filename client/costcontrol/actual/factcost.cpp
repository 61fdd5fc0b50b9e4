/*
 * Lists the single cost lines behind a project's actual cost. The constructor sets up the query
 * boxes and the grid, FormCreate fills in defaults, Query collects the boxes and CostDetailSql
 * turns them into the procedure call that btnQryExClick opens. A double click passes the current
 * line on to OpenBill. An opener that uses Preset has to call it after FormCreate, which writes
 * the date boxes itself.
 */
#include "actual/factcost.h"

#include "common/opensql.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"

#include <QDate>

namespace veltrane::costcontrol {

using core::QuotedStr;
using dataset::ClientDataSet;
using framework::ControlKind;

namespace {

const QString kQuery = QStringLiteral("pnlQuery");

// A year or month box: "0" when unticked or empty, else its whole number.
QString wholeNumber(bool ticked, const QString& text, const QString& what) {
    // Without the tick the text is not looked at, so even letters give "0". With it, " 07 " gives
    // "7", while "3.5", "-3" or a number too large for an int is refused with the box's name in
    // the message. As the result is rebuilt from an int, it can stand unquoted in the SQL.
    const QString t = text.trimmed();
    if (!ticked || t.isEmpty()) return QStringLiteral("0");
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < 0) throw core::Error(what + QStringLiteral("必须是整数!"));
    return QString::number(v);
}

}  // namespace

// Throws before any text is put together if a ticked year or month is not a whole number.
QString CostDetailSql(const CostDetailQuery& q) {
    const QString y = wholeNumber(q.yearMonth, q.year, QStringLiteral("年份"));
    const QString m = wholeNumber(q.yearMonth, q.month, QStringLiteral("月份"));
    QString begin, end;
    // The dates are checked only when their tick is set. Without it both stay empty and are sent
    // as empty strings, whatever the boxes hold.
    if (q.dateRange) {
        core::CheckDateText(q.begin.trimmed());
        core::CheckDateText(q.end.trimmed());
        begin = q.begin.trimmed();
        end = q.end.trimmed();
    }
    // The arguments go by position, so their order must match the procedure. Company C1, project
    // P1 and a ticked 2024 and 3 with the rest empty give: exec GetCostDetail 'C1', 'P1', '',
    // 2024, 3, '', '', 0,''. Text that comes from a box has to pass through QuotedStr here.
    return QStringLiteral("exec GetCostDetail ") + QuotedStr(q.comId) + QStringLiteral(", ") + QuotedStr(q.projId.trimmed()) +
           QStringLiteral(", ") + QuotedStr(q.counterparty.trimmed()) + QStringLiteral(", ") + y + QStringLiteral(", ") + m +
           QStringLiteral(", ") + QuotedStr(begin) + QStringLiteral(", ") + QuotedStr(end) + QStringLiteral(", 0,") +
           QuotedStr(q.kind.trimmed());
}

TFrmFactCost::TFrmFactCost(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    Caption = QStringLiteral("实际成本明细");
    bbmc = QStringLiteral("实际成本明细一览表");
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("实际成本明细一览表"));
    // Read only because Query sends this number to the procedure: FormCreate and btnProjClick fill
    // it together with the name, and the name itself is not sent.
    c.add(QStringLiteral("edtProjID"), K::Edit, kQuery, QStringLiteral("工程编号")).readOnly = true;
    c.add(QStringLiteral("edtProjName"), K::Edit, kQuery, QStringLiteral("工程项目"));
    c.add(QStringLiteral("btnProj"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnProjClick(); };
    c.add(QStringLiteral("EdtCGComName"), K::Combo, kQuery, QStringLiteral("往来单位"));
    c.add(QStringLiteral("btnCGCom"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnCGComClick(); };
    c.setVisible(QStringLiteral("ChkNy"), true);
    c.setCaption(QStringLiteral("ChkNy"), QStringLiteral("年月"));
    // the year and month the tick sends
    for (const auto& [name, caption] : {std::pair{"EdtYear", "年份"}, std::pair{"EdtMonth", "月份"}}) {
        // The captions are Chinese and need fromUtf8; fromLatin1 would turn each of their bytes
        // into a character of its own. The control names are plain ASCII.
        c.setCaption(QString::fromLatin1(name), QString::fromUtf8(caption));
        c.setVisible(QString::fromLatin1(name), true);
    }
    c.add(QStringLiteral("chk3"), K::Check, kQuery, QStringLiteral("日期从"));
    c.add(QStringLiteral("medtBegin"), K::Date, kQuery);
    c.add(QStringLiteral("medtEnd"), K::Date, kQuery, QStringLiteral("到"));
    c.add(QStringLiteral("cbbType"), K::Combo, kQuery, QStringLiteral("成本类别"));
    c.add(QStringLiteral("chk2"), K::Check, kQuery, QStringLiteral("日期排序"));
    for (const char* name : {"btnQryEx", "BtnClearQryInfo", "lblTotal"}) c.setVisible(QString::fromLatin1(name), true);
    // two rows: the project and the counterparty; the year and month, the dates, the kind and the order
    c[kQuery].rows = {
        {QStringLiteral("BtnClearQryInfo"), QStringLiteral("btnQryEx"), QStringLiteral("edtProjID"), QStringLiteral("edtProjName"),
         QStringLiteral("btnProj"), QStringLiteral("EdtCGComName"), QStringLiteral("btnCGCom")},
        {QStringLiteral("EdtYear"), QStringLiteral("EdtMonth"), QStringLiteral("ChkNy"), QStringLiteral("chk3"),
         QStringLiteral("medtBegin"), QStringLiteral("medtEnd"), QStringLiteral("cbbType"), QStringLiteral("chk2"),
         QStringLiteral("lblTotal")}};
    // a list of the bills' lines, read only: nothing to add, change, delete, save or audit here
    for (const char* name : {"TlbtnAdd", "TlbtnEdit", "TlbtnDel", "TlbtnRoll", "TlbtnSave", "btnAudi", "BtnReAudi"})
        c.setVisible(QString::fromLatin1(name), false);
    // MachID is not among the grid's columns below, but the rows must carry it, since
    // DBGEHMasterDblClick reads it to name the bill.
    KeyFieldName = QStringLiteral("MachID");
    framework::NumberRows(CdsMaster, QStringLiteral("RecNo"), framework::RowNumbering::Record);
    // the grid's columns in their order, "合计" under the counterparty and the sums of quantity and amount
    GridColumnOrder = {QStringLiteral("RecNo"),     QStringLiteral("JSYear"), QStringLiteral("JSMonth"),    QStringLiteral("JSDate"),
                       QStringLiteral("CGComName"), QStringLiteral("SName"),  QStringLiteral("theType"),    QStringLiteral("theUnit"),
                       QStringLiteral("Total"),     QStringLiteral("Price"),  QStringLiteral("TotalMoney"), QStringLiteral("BeginTime"),
                       QStringLiteral("EndTime"),   QStringLiteral("sType"),  QStringLiteral("JSType")};
    GridFooterTexts = {{QStringLiteral("CGComName"), QStringLiteral("合计")}};
    GridFooterSums = {QStringLiteral("Total"), QStringLiteral("TotalMoney")};
    // A price of 1234.5 shows as 1,234.50, a quantity of 1234.5 as 1234.500 without the thousands
    // separator.
    GridDisplayFormats = {{QStringLiteral("Price"), QStringLiteral("#,##0.00")},
                          {QStringLiteral("Total"), QStringLiteral("###0.000")},
                          {QStringLiteral("TotalMoney"), QStringLiteral("#,##0.00")}};
    // Only a default: it can be replaced after construction, and the opener is fetched at the time
    // of the call.
    OpenBill = [this](const core::BillRow& row) { Ctx().Opener().openBill(row); };
}

void TFrmFactCost::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    const QString year = QString::number(core::Today().year());
    // The range starts as the whole current year, in 2024 from 2024-01-01 to 2024-12-31. It
    // filters nothing until chk3 is ticked.
    Controls.setText(QStringLiteral("medtBegin"), year + QStringLiteral("-01-01"));
    Controls.setText(QStringLiteral("medtEnd"), year + QStringLiteral("-12-31"));
    const core::TGVar& g = Session();
    // The project of the session is the starting filter until another one is picked.
    Controls.setText(QStringLiteral("edtProjName"), g.ProjName);
    Controls.setText(QStringLiteral("edtProjID"), g.ProjID);
    LoadComboHistory();
    // the grid's columns and their titles
    framework::KeepFieldTitles(CdsMaster,
                               {{"RecNo", "序号"},
                                {"JSYear", "年"},
                                {"JSMonth", "月"},
                                {"JSDate", "系统结算日"},
                                {"CGComName", "往来单位"},
                                {"SName", "成本资源名称"},
                                {"theType", "规格型号"},
                                {"theUnit", "单位"},
                                {"Total", "数量"},
                                {"Price", "单价"},
                                {"TotalMoney", "成本金额"},
                                {"BeginTime", "开始日期"},
                                {"EndTime", "结束日期"},
                                {"sType", "业务类别"},
                                {"JSType", "成本分类"}},
                               true);
}

// Copies the boxes as they are; trimming and checking are left to CostDetailSql. The company is
// the one value that comes from GetComID and not from a box.
CostDetailQuery TFrmFactCost::Query() const {
    CostDetailQuery q;
    q.comId = GetComID();
    q.projId = Controls.text(QStringLiteral("edtProjID"));
    q.counterparty = Controls.text(QStringLiteral("EdtCGComName"));
    q.kind = Controls.text(QStringLiteral("cbbType"));
    q.yearMonth = Controls.checked(QStringLiteral("ChkNy"));
    q.year = Controls.text(QStringLiteral("EdtYear"));
    q.month = Controls.text(QStringLiteral("EdtMonth"));
    q.dateRange = Controls.checked(QStringLiteral("chk3"));
    q.begin = Controls.text(QStringLiteral("medtBegin"));
    q.end = Controls.text(QStringLiteral("medtEnd"));
    return q;
}

void TFrmFactCost::btnQryExClick() {
    // The SQL is built before the progress display starts and before the dataset is touched, so a
    // refused year or date leaves both the old list and the old LastSql in place.
    LastSql = CostDetailSql(Query());
    framework::ProgressScope progress(Env);
    OpenSql(CdsMaster, LastSql);
    // A dataset that did not open counts as 0 rows, so the label then reads 共0条.
    const int rows = CdsMaster.active() ? CdsMaster.recordCount() : 0;
    Controls.setCaption(QStringLiteral("lblTotal"), QStringLiteral("共") + QString::number(rows) + QStringLiteral("条"));
    DSMasterDataChange();
    // Saved last, so a query that throws adds nothing to the history.
    SaveComboHistory();
}

// Fills the boxes without running the query. Year and month are written even when their tick is
// off: with false, 2024 and 3 the boxes show the numbers, but CostDetailSql sends 0 and 0.
void TFrmFactCost::Preset(bool yearMonth, int year, int month, bool dateRange, const QString& begin, const QString& end) {
    Controls.setChecked(QStringLiteral("ChkNy"), yearMonth);
    Controls.setText(QStringLiteral("EdtYear"), QString::number(year));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(month));
    Controls.setChecked(QStringLiteral("chk3"), dateRange);
    Controls.setText(QStringLiteral("medtBegin"), begin);
    Controls.setText(QStringLiteral("medtEnd"), end);
}

void TFrmFactCost::DBGEHMasterDblClick() {
    // With no rows there is no current record to read, and OpenBill may have been set to nothing.
    if (!CdsMaster.active() || CdsMaster.isEmpty() || !OpenBill) return;
    core::BillRow row;
    row.sType = core::CurrentFieldText(CdsMaster, QStringLiteral("sType"));
    row.machId = core::CurrentFieldText(CdsMaster, QStringLiteral("MachID"));
    // An empty or non-numeric OperType becomes 0.
    row.operType = core::CurrentFieldText(CdsMaster, QStringLiteral("OperType")).toInt();
    OpenBill(row);
}

void TFrmFactCost::btnProjClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmPickProj"), {QStringLiteral("ProjID"), QStringLiteral("ProjName")});
    if (!picked) return;
    // The picked values come in the order of the field names asked for, so the two lists must
    // change together. A cancelled pick has already returned and leaves both boxes as they were.
    Controls.setText(QStringLiteral("edtProjID"), picked->value(0));
    Controls.setText(QStringLiteral("edtProjName"), picked->value(1));
}

void TFrmFactCost::btnCGComClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComName")});
    if (picked) Controls.setText(QStringLiteral("EdtCGComName"), picked->value(0));
}

// Runs after the base constructor, so these captions replace the list's own. Query, grid and
// clicks are inherited unchanged.
TFrmFactCostSingle::TFrmFactCostSingle(const framework::AncestorEnvironment& env) : TFrmFactCost(env) {
    Caption = QStringLiteral("分项查看");
    bbmc = QStringLiteral("分项实际成本明细一览表");
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("分项实际成本明细一览表"));
}

}  // namespace veltrane::costcontrol
