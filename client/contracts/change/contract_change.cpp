/*
 * Turns the query panel's boxes into one select on FinaChg, shows the result as rows of a cell
 * sheet and writes changed rows back. One client dataset plays both master and detail, and its
 * records are matched to sheet rows by MachID. A save fetches its document number first; the
 * beforePost handler then fills missing and derived fields of the records being posted. Checking
 * takes two steps: one button shows and fills a tick column, the other carries the ticks into
 * isLock, sends them and queries again.
 */
#include "contract_change.h"

#include "common/contract_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"

#include <optional>

namespace veltrane::contracts {

using core::QuotedLike;
using core::QuotedStr;
using dataset::Field;
using framework::ControlSet;
using framework::SheetBinder;

namespace {
const QString kCaption = QStringLiteral("变更汇总");

// A date box's text as the day it names ("日期不正确,请检查!" when it is none).
QDate checkedDate(const framework::TFrmAncestor& form, const QString& text) {
    // The check's own error becomes a message on the form followed by Abort, so a bad date stops
    // QuerySql before any statement is run.
    try {
        core::CheckDateText(text);
    } catch (const core::Error& e) {
        form.WarnMsgTo(e.message());
        core::Abort();
    }
    // MM and dd insist on two digits, so the format is loosened: yyyy-MM-dd becomes yyyy-M-d,
    // which also reads 2024-3-5. QuerySql needs a real QDate because it adds a day to the upper
    // bound.
    QString format = core::GetSysDateFormat();
    format.replace(QLatin1String("MM"), QLatin1String("M")).replace(QLatin1String("dd"), QLatin1String("d"));
    return QDate::fromString(text.trimmed(), format);
}

// A whole number of a box within [low, high]; nothing otherwise.
std::optional<int> boxNumber(const QString& text, int low, int high) {
    // toInt fails on blank text, "3.5", letters and overflow. These, like month 13, yield nothing,
    // and QuerySql then drops the condition instead of refusing the query.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high) return std::nullopt;
    return v;
}
}  // namespace

TFrmFinaChgTotal::TFrmFinaChgTotal(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRow(env) {
    Caption = kCaption;
    FormName = QStringLiteral("FrmFinaChgTotal");
    FinaChg.setName(QStringLiteral("FinaChg"));
    FinaChg.setProviderName(QStringLiteral("DSP_FinaChg"));
    FinaChg.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    FinaChg.onCalcFields = [](ClientDataSet& ds) {
        // A record position below zero is shown as 0.
        if (Field* f = ds.findField(QStringLiteral("RecNO"))) f->setAsInteger(std::max(ds.recNo(), 0));
    };
    DSMaster = MainDataSet = MasterDataSet = DetailDataSet = &FinaChg;
    KeyFieldName = QStringLiteral("MachID");
    SetKeyFieldName(KeyFieldName);
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("Brenmark变更汇总.cll"));
    ControlSet& c = Controls;
    for (const char* name : {"EdtYear", "EdtMonth", "edtCGComName", "btnCGCom", "edtProjID", "edtProjName", "btnProj", "chk3", "medtBegin",
                             "medtEnd", "chkIndex"})
        c.setVisible(QString::fromLatin1(name), true);
    QStringList years;
    for (int y = 2018; y <= 2026; ++y) years << QString::number(y);
    c[QStringLiteral("EdtYear")].items = years;
    // Ticked from the start, so the first query in FormCreate is already bounded by the date
    // boxes.
    c.setChecked(QStringLiteral("chk3"), true);
    c.setVisible(QStringLiteral("btnQryEx"), true);
    framework::ControlState& check = c.add(QStringLiteral("ToolBtnQuery"), framework::ControlKind::ToolButton,
                                           QStringLiteral("ToolBarCell"), QStringLiteral("校核数据"));
    check.onClick = [this] { ToolBtnQueryClick(); };
    framework::ControlState& confirm = c.add(QStringLiteral("ToolBtnUnApplu"), framework::ControlKind::ToolButton,
                                             QStringLiteral("ToolBarCell"), QStringLiteral("确认校核"));
    confirm.onClick = [this] { ToolBtnUnAppluClick(); };
    // Confirming stays disabled until ToolBtnQueryClick has shown the tick column.
    confirm.enabled = false;
}

void TFrmFinaChgTotal::FormCreate() {
    UseConnection(FinaChg, QStringLiteral("GclService"));
    TFrmAncestorExCellRow::FormCreate();
    const QDate today = Env.now ? Env.now().date() : core::Today();
    // The conditions of these boxes are joined by "and". Opened on 2024-03-15 they ask for year
    // 2024, month 3 and days from 2024-01-01 to 2024-03-15, so the first list holds March only;
    // blanking the month widens it to the year so far.
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    Controls.setText(QStringLiteral("medtBegin"), QString::number(today.year()) + QStringLiteral("-01-01"));
    Controls.setText(QStringLiteral("medtEnd"), today.toString(QStringLiteral("yyyy-MM-dd")));
    Sheet().ShowByName = true;
    FinaChg.beforePost = [this](ClientDataSet& ds) { FinaChgBeforePost(ds); };
    FinaChg.onReconcileError = [this](ClientDataSet& ds, const dataset::ReconcileError& e) { return ReconcileError(ds, e); };
    sheet::TCellGA* ga = &Sheet().CellEx();
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int c, int r) {
        // An exception must not leave a slot and travel through Qt's signal delivery, so it ends
        // here: a silent abort is dropped, anything else goes to the common handler.
        try {
            CellExButtonCellClicked(c, r);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    Controls.setEnabled(QStringLiteral("ToolBtnQuery"), CanAudit);
    SyncBinder();
    // The first query comes last because it reads the boxes filled above and draws through the
    // binder.
    btnQryExClick();
}

QString TFrmFinaChgTotal::QuerySql() {
    const ControlSet& c = Controls;
    QString where = QStringLiteral(" where a.Comid = ") + QuotedStr(GetComID()) + QLatin1Char(' ');
    if (const auto year = boxNumber(c.text(QStringLiteral("EdtYear")), 1900, 2100))
        where += QStringLiteral(" and a.JSYear= ") + QString::number(*year);
    if (const auto month = boxNumber(c.text(QStringLiteral("EdtMonth")), 1, 12))
        where += QStringLiteral(" and a.JSMonth=") + QString::number(*month);
    const QString company = c.text(QStringLiteral("edtCGComName")).trimmed();
    if (!company.isEmpty()) where += QStringLiteral(" and a.CGComName like ") + QuotedLike(company);
    const QString project = c.text(QStringLiteral("edtProjID")).trimmed();
    // A prefix match: project 0102 also lists 010203.
    if (!project.isEmpty()) where += QStringLiteral(" and a.ProjID Like ") + QuotedStr(project + QLatin1Char('%'));
    if (c.checked(QStringLiteral("chk3"))) {
        // Days compare whole, both ends included (a record of the last day is listed too).
        const QString from = c.text(QStringLiteral("medtBegin")).trimmed();
        const QString to = c.text(QStringLiteral("medtEnd")).trimmed();
        const QDate fromDay = from.isEmpty() ? QDate() : checkedDate(*this, from);
        const QDate toDay = to.isEmpty() ? QDate() : checkedDate(*this, to);
        if (fromDay.isValid())
            where += QStringLiteral(" and a.JSDate>=") + QuotedStr(fromDay.toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral("  ");
        // The upper bound is the following day, exclusive. With 2024-03-31 in the box the
        // condition is JSDate<'2024-04-01', so a record of 15:00 on the 31st still counts.
        if (toDay.isValid())
            where += QStringLiteral(" and a.JSDate<") + QuotedStr(toDay.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))) +
                     QLatin1Char(' ');
    } else {
        where += QStringLiteral(" and a.JSDate>'1900-01-01'  ") + QStringLiteral(" and a.JSDate<'2099-01-01'  ");
    }
    // Both orders keep a project together. Ticked, its records run by date across counterparties;
    // unticked, they are grouped by counterparty and run by date within each.
    const QString order = c.checked(QStringLiteral("chkIndex")) ? QStringLiteral(" order by a.ComID,a.ProjID,a.jsDate,a.CGComID")
                                                                : QStringLiteral(" order by a.ComID,a.ProjID,a.CGComID,a.jsDate");
    return QStringLiteral("select * from FinaChg as a ") + where + order;
}

void TFrmFinaChgTotal::btnQryExClick() {
    // The text is built before the dataset is touched, so a refused date leaves the rows of the
    // previous query on the sheet.
    const QString sql = QuerySql();
    {
        ProgressScope progress(Env);
        OpenQuietly(FinaChg, sql);
    }
    Sheet().ShowDetailRows(FinaChg, framework::kStateBrowse);
}

// Runs before a record is posted, including the posts of ToolBtnUnAppluClick, so confirming a
// check also sets OperaterID to the confirming user.
void TFrmFinaChgTotal::FinaChgBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
    StampRecord(ds);
    Field& bill = ds.fieldByName(QStringLiteral("BillNO"));
    // Only an empty number is filled: saved records keep theirs, while new ones of the same save
    // share PreparedBillNo.
    if (bill.asString().isEmpty()) bill.setAsString(PreparedBillNo);
    Field& machId = ds.fieldByName(QStringLiteral("MachID"));
    // The key is given once and then kept, since sheet rows are found again by it.
    if (machId.asString().isEmpty()) machId.setAsString(Env.newGuid());
    Field& date = ds.fieldByName(QStringLiteral("JSDate"));
    RequireFieldAs(date, QStringLiteral("日期"));
    const QDate day = date.asDateTime().date();
    if (day.isValid()) {
        // Year and month are derived from the date, overwriting what was there: 2024-03-15 gives
        // 2024 and 3. The panel's year and month boxes filter on these two columns.
        ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(day.year());
        ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(day.month());
    }
}

void TFrmFinaChgTotal::BtnApplyClick() {
    // Must be set before the ancestor's save, whose posts read it in FinaChgBeforePost. Without a
    // number source it is just "NO.".
    PreparedBillNo = QStringLiteral("NO.") + (Env.billNumber ? Env.billNumber(GetComID(), GetProjID(), Caption) : QString());
    TFrmAncestorExCell::BtnApplyClick();
}

void TFrmFinaChgTotal::CellExChangeCell(int col, int row) { WriteRowOrdinal(Sheet(), row); }

void TFrmFinaChgTotal::CellExButtonCellClicked(int col, int row) {
    SheetBinder& b = Sheet();
    // The last record row is located anew, as the range test below depends on it. Clicks on the
    // field row, above it or past the records do nothing.
    b.LocateRecordEnd();
    if (b.FieldRow <= 0 || row <= b.FieldRow || row > b.LastRecordRow) return;
    sheet::TCellGA& ga = b.CellEx();
    const int s = b.ActiveSheet;
    if (col == b.NameColumn(QStringLiteral("CGComName"))) {
        const auto picked = Env.pick ? Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")})
                                     : std::nullopt;
        if (!picked) return;
        ga.setCellString(col, row, s, picked->value(1));
        // The ID belongs in the column directly left of the name, so a template must keep the two
        // adjacent. Values come back in the order the fields were asked for: 0 is the ID, 1 the
        // name.
        ga.setCellString(col - 1, row, s, picked->value(0));
        b.MarkRowChanged(row);
    } else if (col == b.NameColumn(QStringLiteral("N_ContractNO"))) {
        const auto picked = Env.pick
                                ? Env.pick(QStringLiteral("TfrmPickContract"), {QStringLiteral("ContractID"), QStringLiteral("ContractNO")})
                                : std::nullopt;
        if (!picked) return;
        ga.setCellString(col - 1, row, s, picked->value(0));
        ga.setCellString(col, row, s, picked->value(1));
        // Marked after both cells are written; a cancelled pick returns earlier and leaves the row
        // unmarked.
        b.MarkRowChanged(row);
    }
}

int TFrmFinaChgTotal::CheckColumn() const {
    // With Notes in column 12 the ticks are in column 13.
    const int notes = Sheet().NameColumn(QStringLiteral("Notes"));
    return notes > 0 ? notes + 1 : 0;
}

void TFrmFinaChgTotal::ToolBtnQueryClick() {
    SheetBinder& b = Sheet();
    const int col = CheckColumn();
    if (col <= 0) return;
    sheet::SheetModel& model = b.CellEx().model();
    const int s = b.ActiveSheet;
    // Works as a toggle: a hidden column is shown and confirming enabled, a visible one is hidden
    // and confirming disabled again.
    const bool hidden = model.colHidden(col, s);
    model.setColsHidden(col, col, s, !hidden);
    b.CellEx().redraw();
    Controls.setEnabled(QStringLiteral("ToolBtnUnApplu"), hidden);
    b.LocateRecordEnd();
    // Either way the ticks are reset to 1 for rows whose key is in the dataset, so the auditor
    // clears the exceptions. Rows not yet saved there get no tick.
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow && b.FieldRow > 0; ++row)
        if (b.RowKeyInDataSet(FinaChg, row)) b.CellEx().setCellDouble(col, row, s, 1);
}

void TFrmFinaChgTotal::ToolBtnUnAppluClick() {
    SheetBinder& b = Sheet();
    // Closes the cell editor first, so a tick still being typed is in the cell when the loop reads
    // it.
    b.CellEx().endEdit();
    const int col = CheckColumn();
    if (col <= 0 || !FinaChg.active()) return;
    b.LocateRecordEnd();
    for (int row = b.FieldRow; row <= b.LastRecordRow && b.FieldRow > 0; ++row) {
        // The lines below work on the dataset's current record, so they rely on this call having
        // moved it to the row's record.
        if (!b.RowKeyInDataSet(FinaChg, row)) continue;
        // Exactly 1 locks; an empty cell, 0 or another number unlocks.
        const bool lock = b.CellEx().getCellDouble(col, row, b.ActiveSheet) == 1;
        Field& flag = FinaChg.fieldByName(QStringLiteral("isLock"));
        // A null flag is written even when the row is not ticked, turning it into an explicit
        // false.
        if (!flag.isNull() && flag.asBoolean() == lock) continue;  // unchanged: nothing to send
        FinaChg.edit();
        flag.setAsBoolean(lock);
        FinaChg.post();
    }
    if (FinaChg.changeCount() > 0) {
        {
            ProgressScope progress(Env);
            FinaChg.applyUpdates(-1);
        }
        btnQryExClick();
        WarnMsgTo(QStringLiteral("校核完成，保存成功！"));
    }
    // Redraws even when no flag changed.
    b.ShowDetailRows(FinaChg, framework::kStateBrowse);
}

}  // namespace veltrane::contracts
