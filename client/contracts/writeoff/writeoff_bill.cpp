/*
 * Lists the bill lines that can be paid, with the sum already written off against them, and stores
 * new write-offs. The query panel becomes a WriteOffQuery, WriteOffSql turns that into one union
 * over the bill tables, and the result fills the sheet. Changed rows are marked in their row
 * state; saving appends one Fina0012 record for each marked row with a line key and queries again.
 * The confirmation step then locks or unlocks records held since the window opened. The sheet is
 * the working copy: the listed lines themselves are not written back.
 */
#include "writeoff/writeoff_bill.h"

#include "common/contract_common.h"
#include "finance/finance_rules.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/tcellga.h"

#include <QDate>

#include <optional>

namespace veltrane::contracts {

using core::Abort;
using core::QuotedLike;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::kStateBrowse;
using framework::kStateEdit;
using framework::kStateInsert;
using framework::SheetBinder;

namespace {

// One source of payable lines. These texts are put into the SQL unquoted or between plain quotes,
// so they must stay fixed literals and never take input.
struct LineKind {
    // Shown as the kind of the line and stored as CredenceType of its write-offs; the join on it
    // ties the paid sums to the line.
    const char* sType;
    // First sort key of the list, compared as text; kinds with the same value are mixed together
    // by the next keys.
    const char* sIndex;
    const char* master;
    const char* detail;
    const char* condition;  // on the bill header; empty: none
    // Has to yield a column named MaterialID, by alias where the table calls it otherwise, so that
    // the parts of the union match.
    const char* item;
    const char* amount;
    // True puts constant zeros in place of b.Total and b.Price, which keeps the column count of
    // the union equal.
    bool expense;  // quantity and price 0
};

// Changing an sType here would separate the lines of that kind from the write-offs already stored
// under the old text, and they would show as unpaid.
const LineKind kKinds[] = {
    {"收料", "002", "Oper002", "Oper0021", "a.OperType=0", "b.MaterialID", "b.TotalMoney", false},
    {"收料(直)", "0021", "Oper002", "Oper0021", "a.OperType=2", "b.MaterialID", "b.TotalMoney", false},
    {"劳务费用", "001", "oper001", "Oper0011", "", "b.SubProjID as MaterialID", "b.RealyPay", false},
    {"分包支出", "001", "Oper008", "Oper0081", "", "b.SubProjID as MaterialID", "b.RealyPay", false},
    {"周材还租", "003", "Oper002", "Oper0021", "a.OperType=5", "b.MaterialID", "b.TotalMoney", false},
    {"周材月结", "003", "Oper002", "Oper0021", "a.OperType=6", "b.MaterialID", "b.TotalMoney", false},
    {"设备租赁", "004", "Oper003", "Oper0031", "a.Opertype=1", "b.FacilityID as MaterialID", "b.TotalMoney", false},
    {"设备月结", "004", "Oper003", "Oper0031", "a.Opertype=3", "b.FacilityID as MaterialID", "b.TotalMoney", false},
    {"设备采购", "0041", "Oper003", "Oper0031", "a.Opertype=2", "b.FacilityID as MaterialID", "b.TotalMoney", false},
    {"其它费用", "008", "Oper004", "Oper0041", "a.theType='费用'", "b.CostID as MaterialID", "b.TotalMoney", true},
    // the invoices as the invoice bill stores them
    {"发票信息", "009", "FP001", "FP0011", "a.theType='发票'", "b.CostID as MaterialID", "b.TotalMoney", true},
};

// The literals in the table are UTF-8; reading them as Latin-1 would spoil the Chinese kinds.
QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace

QString WriteOffSql(const WriteOffQuery& q) {
    // 1. the filter of the lines and of the write-off records
    QString f = QStringLiteral(" and a.Comid = ") + QuotedStr(q.comId) + QLatin1Char(' ');
    // Blank filters are left out, not compared with an empty text. The company filter above is the
    // one that always applies.
    if (!q.cgComId.trimmed().isEmpty()) f += QStringLiteral(" and a.CGComID = ") + QuotedStr(q.cgComId.trimmed());
    if (!q.cgComName.trimmed().isEmpty()) f += QStringLiteral(" and a.CGComName like ") + QuotedLike(q.cgComName.trimmed());
    // A prefix match: project 0101 also brings 010102, so the subprojects of a project are listed
    // with it.
    if (!q.projId.trimmed().isEmpty()) f += QStringLiteral(" and a.ProjID like ") + QuotedStr(q.projId.trimmed() + QLatin1Char('%'));
    const QString join = QStringLiteral(" and a.ProjID=b.ProjID");
    // 2. the dates, by day with both ends included
    QString dateColumns, dates;
    if (q.range) {
        // Both texts are checked before any of them is used. The end date must read yyyy-MM-dd,
        // because the next day is calculated from it below.
        core::CheckDateText(q.begin);
        core::CheckDateText(q.end);
        if (!q.begin.trimmed().isEmpty()) {
            // This text is placed inside the select list, so each piece has to end with its comma;
            // sIndex follows it.
            dateColumns += QStringLiteral(" cast(") + QuotedStr(q.begin.trimmed()) + QStringLiteral(" as datetime) as begintime,");
            dates += QStringLiteral(" and a.JSDate>=") + QuotedStr(q.begin.trimmed()) + QStringLiteral("  ");
        }
        if (!q.end.trimmed().isEmpty()) {
            // The limit is the following day, exclusive: an end of 2024-03-31 becomes
            // a.JSDate<'2024-04-01', so a line at 15:00 on the 31st still counts.
            const QDate next = QDate::fromString(q.end.trimmed(), QStringLiteral("yyyy-MM-dd")).addDays(1);
            dateColumns += QStringLiteral(" cast(") + QuotedStr(q.end.trimmed()) + QStringLiteral(" as datetime) as endtime,");
            dates += QStringLiteral(" and a.JSDate<") + QuotedStr(next.toString(QStringLiteral("yyyy-MM-dd"))) + QLatin1Char(' ');
        }
    } else {
        // Without a period the columns begintime and endtime are still delivered, with fixed wide
        // limits, and the same limits filter the lines.
        dateColumns = QStringLiteral(" cast('2099-1-1' as datetime) as endtime , cast('1900-1-1' as datetime) as begintime ,");
        dates = QStringLiteral(" and a.JSDate>'1900-01-01'   and a.JSDate<'2099-01-01'  ");
    }
    // 3. the eleven kinds of lines
    QStringList parts;
    // Each kind gives one select with the same columns in the same order, as the union requires. A
    // new column has to be added for all kinds at once.
    for (const LineKind& k : kKinds) {
        QString s = QStringLiteral(
            "select a.opertype,a.CGComID,a.CGComName,b.pkid,a.machid,b.AID,a.jsyear,a.jsmonth,a.jsDate,a.comid,a.projid,a.billNO,");
        s += k.expense ? QStringLiteral("0 as Total,0 as Price") : QStringLiteral("b.Total,b.Price");
        s += QLatin1Char(',') + u(k.item) + QStringLiteral(",b.sName,'") + u(k.sType) + QStringLiteral("' as sType,") + u(k.amount) +
             QStringLiteral(" as TotalMoney,") + dateColumns + QLatin1Char('\'') + u(k.sIndex) + QStringLiteral("' as sIndex from ") +
             u(k.master) + QStringLiteral(" a,") + u(k.detail) + QStringLiteral(" b");
        // With a condition on the header, the line must also share the header's operation type;
        // without one, company, project and key alone tie the two together.
        s += *k.condition ? QStringLiteral(" where ") + u(k.condition) + QStringLiteral(" and a.opertype=b.opertype and a.ComID=b.ComID ")
                          : QStringLiteral(" where a.ComID=b.ComID ");
        // The filter names the alias "a", which stands for the header here and for the write-off
        // table in the sum below, so both selects must keep that alias.
        s += join + QStringLiteral(" and a.machid=b.MachID  ") + f + dates;
        parts << s;
    }
    // 4. each line once, with the sum of its write-offs
    const QString written =
        QStringLiteral("select a.MachID,a.CredenceType,a.ComID,a.ProjID,sum(isnull(a.PayMoney,0)) as xx from Fina0012 a where 1=1 ") + f +
        QStringLiteral(" group by a.MachID,a.CredenceType,a.ComID,a.ProjID");
    // The left join keeps lines nobody has paid yet, with xx null. Joining by kind as well as by
    // key keeps the sum with its own kind of line.
    QString sql = QStringLiteral("select m.* from (select x.*,y.xx as HavePay,y.xx from (") + parts.join(QStringLiteral(" union all ")) +
                  QStringLiteral(") as x left join (") + written +
                  QStringLiteral(") y on x.PKID=y.MachID and x.sType=y.CredenceType  and x.ComID=y.comID and x.ProjID=y.ProjID) as m");
    // 5.
    if (q.written == 1) sql += QStringLiteral(" where m.totalMoney=m.xx ");
    else if (q.written == 2) sql += QStringLiteral(" where (m.totalMoney>m.xx or m.xx is null) ");
    sql += q.byDate ? QStringLiteral(" order by sIndex, ComID,ProjID,JSYear,JSMonth,jsDate")
                    : QStringLiteral(" order by sIndex,ComID,ProjID,CGComID");
    return sql;
}

// ================================================================================================
// TFrmWriteOffBill

TFrmWriteOffBill::TFrmWriteOffBill(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMD(env) {
    // The voucher's counterparty, before the creation clears the session's.
    CounterpartyFilter = Session().CGComID;
    const services::TRunVarStruct& run = RunDescriptor();
    Caption = os::fromGbk(run.CaptionName).trimmed();
    if (Caption.isEmpty()) Caption = QStringLiteral("单据核销");
    SetTemplateFile(QStringLiteral("ZJ核销帐单.cll"));
    ARAPBillExec.setName(QStringLiteral("ARAPBillExec"));
    ARAPBillExec.setProviderName(QStringLiteral("DSP_ARAPBillExec"));
    OperBill.setName(QStringLiteral("OperBill"));
    OperBill.setProviderName(QStringLiteral("DSP_CGComAPARDetail"));
    // The window's main dataset is that of the new write-off records, not that of the listed lines
    // in OperBill.
    DSMaster = MainDataSet = &ARAPBillExec;
    Sheet().ShowByName = true;
    KeyFieldName = QStringLiteral("MachID");
    framework::ControlSet& c = Controls;
    const QString q = QStringLiteral("pnlQuery");
    c.add(q, ControlKind::Panel, QString());
    c.add(QStringLiteral("edt3"), ControlKind::Combo, q, QStringLiteral("往来单位"));
    c.add(QStringLiteral("btnCGCom"), ControlKind::Button, q, QStringLiteral("..")).onClick = [this] {
        if (!Env.pick) return;
        // A cancelled pick leaves the name typed before.
        if (const auto p = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComName")}))
            Controls.setText(QStringLiteral("edt3"), p->value(0));
    };
    c.add(QStringLiteral("edt4"), ControlKind::Edit, q, QStringLiteral("项目编号"));
    c.add(QStringLiteral("edt5"), ControlKind::Edit, q, QStringLiteral("项目名称"));
    c.add(QStringLiteral("chk3"), ControlKind::Check, q, QStringLiteral("日期从")).checked = true;
    c.add(QStringLiteral("medtBegin"), ControlKind::Date, q);
    c.add(QStringLiteral("medtEnd"), ControlKind::Date, q, QStringLiteral("到"));
    c.add(QStringLiteral("chk2"), ControlKind::Check, q, QStringLiteral("日期排序"));
    // This box and the next exclude each other, yet both may be off, which lists settled and open
    // lines together. The handlers act only on a box that was ticked, so clearing the other starts
    // no further change.
    c.add(QStringLiteral("chkHaveWriteOff"), ControlKind::Check, q, QStringLiteral("已核销")).onClick = [this] {
        if (Controls.checked(QStringLiteral("chkHaveWriteOff"))) Controls.setChecked(QStringLiteral("chkNoWriteOff"), false);
    };
    c.add(QStringLiteral("chkNoWriteOff"), ControlKind::Check, q, QStringLiteral("未核销")).onClick = [this] {
        if (Controls.checked(QStringLiteral("chkNoWriteOff"))) Controls.setChecked(QStringLiteral("chkHaveWriteOff"), false);
    };
    c.add(QStringLiteral("btnQryEx"), ControlKind::Button, q, QStringLiteral("查询(&Q)")).onClick = [this] { btnQryExClick(); };
    // "清空(&R)": the texts of the query's combo boxes
    c.add(QStringLiteral("BtnClearQryInfo"), ControlKind::Button, q, QStringLiteral("清空(&R)")).onClick = [this] {
        // Only combo boxes of the query panel with a tag below 1 are emptied; the project, the
        // dates and the ticks stay.
        for (ControlState& box : Controls.all())
            if (box.kind == ControlKind::Combo && box.parent == QLatin1String("pnlQuery") && box.tag < 1) box.text.clear();
    };
    c.add(QStringLiteral("BtnLookDetail"), ControlKind::Button, q, QStringLiteral("查看明细")).onClick = [this] {
        // Uses the double-click's path for the current cell, so the button and the double-click
        // open the same bill.
        CellExMouseDClick(Sheet().CellEx().currentCol(), Sheet().CellEx().currentRow());
    };
    c.add(QStringLiteral("ToolBtnQuery"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("校核数据")).onClick = [this] {
        ToolBtnQueryClick();
    };
    c.add(QStringLiteral("ToolBtnUnApplu"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("确认校核")).onClick = [this] {
        ToolBtnUnAppluClick();
    };
    // Confirming becomes possible once ToolBtnQueryClick has shown the confirmation column.
    c.setEnabled(QStringLiteral("ToolBtnUnApplu"), false);
}

void TFrmWriteOffBill::FormCreate() {
    UseConnection(ARAPBillExec, QStringLiteral("RODSOper"));
    UseConnection(OperBill, QStringLiteral("RODSRep"));
    framework::ProgressScope progress(Env);
    ARAPBillExec.close();
    // The condition is never true, so the dataset opens with its columns and no rows. What it
    // holds later are records written by this window.
    ARAPBillExec.setCommandText(QStringLiteral("select * from Fina0012 where 1=2"));
    ARAPBillExec.open();
    const core::TGVar& g = Session();
    const QDate today = Env.now ? Env.now().date() : core::Today();
    // The period runs from 1 January of the current year to the end of the session's period.
    // Without a valid period end the text stays blank, which means no upper limit in the query.
    Controls.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setText(QStringLiteral("medtEnd"), g.PeriodEnd.isValid() ? g.PeriodEnd.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    TFrmAncestorExCellMD::FormCreate();
    KeyFieldName = QStringLiteral("MachID");
    SyncBinder();
    // Checking is for users with the audit right; without it the confirmation column cannot be
    // shown, and so the confirm button stays disabled.
    Controls.setEnabled(QStringLiteral("ToolBtnQuery"), CanAudit);
    LoadComboHistory();
    // the confirmation column starts hidden
    if (const int col = ConfirmColumn(); col > 0) Sheet().CellEx().setColWidth(0, 0, col, Sheet().ActiveSheet);
    // The name is for display: Query reads the project from edt4 alone, so changing this text does
    // not change the list.
    Controls.setText(QStringLiteral("edt5"), g.ProjName);
    Controls.setText(QStringLiteral("edt4"), g.GetProjID());
    // Attached after creation and before the user can save; it gives the appended records the
    // fields that the sheet does not carry.
    ARAPBillExec.beforePost = [this](ClientDataSet& ds) { ARAPBillExecBeforePost(ds); };
    AfterCellSignal(&Sheet().CellEx(), &sheet::TCellGA::OnCheckCellChanged, [this](int col, int row) { CellExCheckCellChanged(col, row); });
    AfterCellSignal(&Sheet().CellEx(), &sheet::TCellGA::OnButtonCellClicked,
                    [this](int col, int row) { CellExButtonCellClicked(col, row); });
}

WriteOffQuery TFrmWriteOffBill::Query() const {
    WriteOffQuery q;
    q.comId = GetComID();
    // The voucher's counterparty id stays in force for all queries of this window, and the name in
    // edt3 narrows the list further.
    q.cgComId = CounterpartyFilter;
    q.cgComName = Controls.text(QStringLiteral("edt3"));
    q.projId = Controls.text(QStringLiteral("edt4"));
    q.range = Controls.checked(QStringLiteral("chk3"));
    q.begin = Controls.text(QStringLiteral("medtBegin")).trimmed();
    q.end = Controls.text(QStringLiteral("medtEnd")).trimmed();
    q.byDate = Controls.checked(QStringLiteral("chk2"));
    q.written = Controls.checked(QStringLiteral("chkHaveWriteOff")) ? 1 : Controls.checked(QStringLiteral("chkNoWriteOff")) ? 2 : 0;
    return q;
}

void TFrmWriteOffBill::btnQryExClick() {
    // The text is kept in LastSql, and the dataset runs exactly that text.
    LastSql = WriteOffSql(Query());
    framework::ProgressScope progress(Env);
    OperBill.close();
    OperBill.setCommandText(LastSql);
    OperBill.open();
    // Draws the rows in the browse state, so marks from earlier typing are gone and a second save
    // does not write the same amounts again.
    Sheet().ShowDetailRows(OperBill, kStateBrowse);
    SaveComboHistory();
}

int TFrmWriteOffBill::PayColumn() const { return Sheet().NameColumn(QStringLiteral("N_PayMoney")); }
int TFrmWriteOffBill::TotalColumn() const { return Sheet().NameColumn(QStringLiteral("N_TotalMoney")); }
// The column has no name of its own and is found as the right neighbour of N_Notes: notes in 20
// give 21. A template without notes gives 0, and callers treat that as "no such column".
int TFrmWriteOffBill::ConfirmColumn() const {
    const int notes = Sheet().NameColumn(QStringLiteral("N_Notes"));
    return notes > 0 ? notes + 1 : 0;
}

double TFrmWriteOffBill::cellNumber(int col, int row) const {
    const SheetBinder& b = Sheet();
    return col > 0 ? b.CellEx().getCellString(col, row, b.ActiveSheet).trimmed().toDouble() : 0.0;
}

QString TFrmWriteOffBill::cellText(const char* name, int row) const {
    return Sheet().GetColumnCellText(QString::fromLatin1(name), row).trimmed();
}

void TFrmWriteOffBill::CellExChangeCell(int col, int row) {
    SheetBinder& b = Sheet();
    // Marks the row for BtnApplyClick. The row at LastRecordRow is outside the records here and in
    // the loops below, and the confirmation column is left out because a tick there is no new
    // payment.
    if (row > b.FieldRow && row < b.LastRecordRow && col != ConfirmColumn()) b.SetRowState(row, kStateInsert);
}

void TFrmWriteOffBill::CellExCheckCellChanged(int col, int row) {
    SheetBinder& b = Sheet();
    // Ticks in the confirmation column wait for ToolBtnUnAppluClick and must not change the
    // amount.
    if (col == ConfirmColumn() || row <= b.FieldRow || row >= b.LastRecordRow) return;
    const int pay = PayColumn(), total = TotalColumn();
    if (pay <= 0 || total <= 0) return;
    const bool ticked = b.CellEx().getCellString(col, row, b.ActiveSheet).trimmed() == QLatin1String("1");
    // The proposal is worked out from the total and from the cell to its right, so these two
    // columns must stay neighbours in the template. It overwrites an amount typed before.
    b.CellEx().setCellDouble(pay, row, b.ActiveSheet,
                             finance::WriteOffProposal(ticked, cellNumber(total, row), cellNumber(total + 1, row)));
    // Set by hand, so that the row is saved even though the user typed no amount.
    b.SetRowState(row, kStateInsert);
}

void TFrmWriteOffBill::BtnApplyClick() {
    SheetBinder& b = Sheet();
    // Ends the open edit first, so that the amount still being typed is in its cell when the rows
    // are read.
    b.CellEx().endEdit();
    // 1. the stamp of this save (never the same twice)
    const QDateTime now = Env.now ? Env.now() : core::Now();
    // The time as days since 1899-12-30, the part of the day as a fraction: 1900-01-01 06:00 gives
    // 2.25. It must be set before the first post, which builds the bill number from it; all
    // records of one save share it.
    stamp_ = finance::NextSaveStamp(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).secsTo(now) / 86400.0);
    // 2. each changed row becomes a new write-off record
    try {
        for (int row = b.FieldRow + 1; row < b.LastRecordRow; ++row) {
            const QString state = b.RowState(row);
            if (state != kStateInsert && state != kStateEdit) continue;
            const QString pkid = cellText("N_pkid", row);
            // A row without a line key has nothing to write off against and is passed over, even
            // when marked.
            if (pkid.isEmpty()) continue;
            ARAPBillExec.append();
            // A blank cell becomes null instead of an empty text, so that number fields accept it
            // and the required-field checks see it as missing.
            auto set = [&](const char* field, const QString& value) {
                if (Field* f = ARAPBillExec.findField(QString::fromLatin1(field))) {
                    if (value.isEmpty()) f->clear();
                    else f->setAsString(value);
                }
            };
            set("MachID", pkid);
            set("CredenceType", cellText("N_sType", row));
            // The cells are named after the fields with "N_" in front; a field added here needs
            // such a column in the template.
            for (const char* name :
                 {"CGComID", "CGComName", "sName", "ContractID", "ContractNO", "Notes", "TotalMoney", "HavePay", "PayMoney"})
                set(name, cellText((QByteArray("N_") + name).constData(), row));
            // the line's date (the cell may show a time too)
            const QDate day = QDate::fromString(cellText("N_jsDate", row).left(10), QStringLiteral("yyyy-MM-dd"));
            // A cell "2024-03-05 10:20" gives 2024-03-05 by its first ten characters. If no date
            // can be read, the field stays empty and the post fills in the current time.
            if (day.isValid()) ARAPBillExec.fieldByName(QStringLiteral("JSDate")).setAsDateTime(QDateTime(day, QTime(0, 0)));
            // Runs ARAPBillExecBeforePost, which completes the record and may abort it.
            ARAPBillExec.post();
        }
    } catch (...) {
        // The record being edited is given up first, then those already posted in this save: one
        // refused row means none is stored. The sheet keeps its amounts and marks, and the
        // exception goes on to the caller.
        if (ARAPBillExec.state() != dataset::DataSetState::Browse) ARAPBillExec.cancel();
        ARAPBillExec.cancelUpdates();
        throw;
    }
    if (ARAPBillExec.changeCount() > 0) {
        // After a failure the list is not queried again, since that would wipe the amounts the
        // user still has to correct.
        if (!applyRecords()) return;
        WarnMsgTo(QStringLiteral("保存成功！"));
    }
    // 3. the lines again
    btnQryExClick();
}

bool TFrmWriteOffBill::applyRecords() {
    framework::ProgressScope progress(Env);
    // Zero errors are tolerated, and a result of 0 means that all went through.
    if (ARAPBillExec.applyUpdates(0) == 0) return true;
    // Drops the rejected changes, so that they do not go out again with the next save.
    ARAPBillExec.cancelUpdates();
    WarnMsgTo(QStringLiteral("-----保存失败-------！"));
    return false;
}

// Runs for new write-offs and again when the confirmation edits them, so its defaults fill blanks
// only and do not replace the number or date of a stored record.
void TFrmWriteOffBill::ARAPBillExecBeforePost(ClientDataSet& ds) {
    // 1.
    FillComProjFields(ds);
    if (Field* f = ds.findField(QStringLiteral("OperaterID"))) f->setAsString(Session().UserName);
    StampRecord(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(3);
    // 2.
    Field& billNo = ds.fieldByName(QStringLiteral("BillNO"));
    // The number stands on the stamp of the save, so a record posted outside BtnApplyClick must
    // already carry one.
    if (billNo.asString().trimmed().isEmpty()) billNo.setAsString(QStringLiteral("NO.") + QString::number(stamp_));
    Field& date = ds.fieldByName(QStringLiteral("JSDate"));
    if (date.isNull() || date.asString().trimmed().isEmpty()) date.setAsDateTime(Env.now ? Env.now() : core::Now());
    // 3.
    ds.fieldByName(QStringLiteral("Quote")).setAsString(ds.fieldByName(QStringLiteral("sName")).asString());
    // 4.
    RequireFieldAs(date, QStringLiteral("核算日期"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("CGComID")), QStringLiteral("往来单位"));
    // 5.
    const QDate d = date.asDateTime().date();
    // The three parts come from the final date, after the default above: 2024-03-05 gives 2024, 3
    // and 5.
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(d.year());
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(d.month());
    ds.fieldByName(QStringLiteral("JSDay")).setAsInteger(d.day());
    // 6.
    if (finance::OverPaid(ds.fieldByName(QStringLiteral("TotalMoney")).asFloat(), ds.fieldByName(QStringLiteral("PayMoney")).asFloat(),
                          ds.fieldByName(QStringLiteral("HavePay")).asFloat())) {
        // The check uses the paid sum as the sheet showed it at the last query. Abort here reaches
        // the catch in BtnApplyClick, which drops the whole save.
        WarnMessageBox(QStringLiteral("系统提示:总支付金额已经超出应付金额,请填写正确的支付金额!"));
        Abort();
    }
}

void TFrmWriteOffBill::CellExButtonCellClicked(int col, int row) {
    SheetBinder& b = Sheet();
    if (row > b.LastRecordRow || !Env.pick) return;
    std::optional<QStringList> picked;
    if (col == b.NameColumn(QStringLiteral("N_CGComName"))) {
        // the name into the cell, the id into the cell on its left
        picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    } else if (col == b.NameColumn(QStringLiteral("N_ContractNO"))) {
        // Asks for the id first and the number second, the same order as the counterparty pick, so
        // the two writes below serve both.
        picked = Env.pick(QStringLiteral("TfrmPickContract"), {QStringLiteral("ContractID"), QStringLiteral("ContractNO")});
    } else {
        return;
    }
    if (!picked) return;
    // The id cell must be the left neighbour of the clicked one in the template.
    b.CellEx().setCellString(col - 1, row, b.ActiveSheet, picked->value(0));
    b.CellEx().setCellString(col, row, b.ActiveSheet, picked->value(1));
    // Marked as an insert, so the next save writes a record for this row.
    b.MarkRowChanged(row, kStateInsert);
}

void TFrmWriteOffBill::CellExMouseDClick(int, int row) {
    // Cleared before the row is looked up, so the session's contract is gone even when the click
    // hits no line.
    Session().ContractID.clear();
    // the row's bill key (column 1) and its line's PKID (column 10)
    if (!Sheet().RowKeyValueExists(OperBill, row, 10, QStringLiteral("PKID"))) return;
    // Kind, key and operation type are read from the current record of OperBill, so the lookup
    // above has to leave the cursor on the clicked line.
    core::BillRow bill;
    bill.sType = OperBill.fieldByName(QStringLiteral("sType")).asString();
    bill.machId = OperBill.fieldByName(QStringLiteral("machid")).asString();
    bill.operType = OperBill.fieldByName(QStringLiteral("opertype")).asInteger();
    Ctx().Opener().openBill(bill);
}

void TFrmWriteOffBill::ToolBtnQueryClick() {
    SheetBinder& b = Sheet();
    const int col = ConfirmColumn();
    if (col <= 0) return;
    sheet::TCellGA& ga = b.CellEx();
    // A width of 0 is the hidden state, so the same button shows the column and hides it again,
    // and the confirm button follows.
    const bool hidden = ga.getColWidth(0, col, b.ActiveSheet) <= 0;
    ga.setColWidth(0, hidden ? 60 : 0, col, b.ActiveSheet);
    Controls.setEnabled(QStringLiteral("ToolBtnUnApplu"), hidden);
    // Ticks all rows that have a line, on hiding as well as on showing, so ticks the user removed
    // come back with the next press.
    for (int row = b.FieldRow + 1; row < b.LastRecordRow; ++row)
        if (!cellText("N_pkid", row).isEmpty()) ga.setCellDouble(col, row, b.ActiveSheet, 1);
}

void TFrmWriteOffBill::ToolBtnUnAppluClick() {
    SheetBinder& b = Sheet();
    b.CellEx().endEdit();
    const int col = ConfirmColumn();
    // Walks the rows with the same limits as the save; without a confirmation column the loop does
    // not start.
    for (int row = b.FieldRow + 1; row < b.LastRecordRow && col > 0; ++row) {
        const QString pkid = cellText("N_pkid", row);
        if (pkid.isEmpty()) continue;
        const bool ticked = cellNumber(col, row) == 1;
        // the records this window wrote for the line
        for (ARAPBillExec.first(); !ARAPBillExec.eof(); ARAPBillExec.next()) {
            if (ARAPBillExec.fieldByName(QStringLiteral("MachID")).asString() != pkid) continue;
            ARAPBillExec.edit();
            // An unticked row sets the lock to false, so confirming can also release a record. The
            // inner loop runs on after a match because one line may have several write-offs.
            ARAPBillExec.fieldByName(QStringLiteral("IsLock")).setAsBoolean(ticked);
            ARAPBillExec.post();
        }
    }
    // With no record of this window for the rows shown, nothing is sent and no message appears.
    if (ARAPBillExec.changeCount() > 0) {
        if (!applyRecords()) return;
        btnQryExClick();
        WarnMsgTo(QStringLiteral("校核完成，保存成功！"));
    }
}

}  // namespace veltrane::contracts
