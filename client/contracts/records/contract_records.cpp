/*
 * Shows contracts in a sheet, lists the records of the current one below it and takes edits and
 * audit ticks row by row. FormCreate opens the contracts and ends in ContractInfoAfterScroll,
 * where each derived window reopens its own dataset for that contract and calls ShowRecords to lay
 * out the rows and their locks. Edits and ticks wait in the sheet, with the row's state in column
 * 2, until BtnApplyClick saves them. A beforePost handler in each window fills in and checks the
 * fields of a record before it is posted.
 */
#include "contract_records.h"

#include "common/contract_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"

#include <QSet>

namespace veltrane::contracts {

using core::QuotedStr;
using dataset::Field;
using framework::SheetBinder;

namespace {
// The record number of the record being calculated.
void recordNumberInto(ClientDataSet& ds, const char* field) {
    // A dataset without the field is passed over. The max turns a negative record number into 0,
    // so the column never shows one.
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsInteger(std::max(ds.recNo(), 0));
}
}  // namespace

// ================================================================================================
// the common pattern

ContractRecordsForm::ContractRecordsForm(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMD(env) {
    ContractInfo.setName(QStringLiteral("ContractInfo"));
    ContractInfo.setProviderName(QStringLiteral("DSP_QryContractInfo"));
    ContractInfo.setPacketRecords(10);
    // The contracts are the upper dataset here; the derived constructors point DSMaster,
    // MainDataSet and DetailDataSet at their records and leave this pointer alone.
    MasterDataSet = &ContractInfo;
}

// Narrows the contract query to the session's contract, or adds nothing when none is set. The text
// starts with " and", so it can only follow an existing condition. The session value is read and
// left in place, so a later call gives the same result.
QString ContractRecordsForm::PendingContractCondition() const {
    const QString id = Session().ContractID;
    return id.isEmpty() ? QString() : QStringLiteral(" and ContractID=") + QuotedStr(id);
}

void ContractRecordsForm::FormCreate() {
    // The connection has to be set before OpenQuietly below runs the query on it.
    UseConnection(ContractInfo, QStringLiteral("RODSC"));
    ContractInfo.afterScroll = [this](ClientDataSet& ds) {
        // Scrolls made while the controls are disabled are skipped, so code that walks the
        // contracts doesn't reload the records at every step.
        if (!ds.controlsDisabled()) ContractInfoAfterScroll();
    };
    TFrmAncestorExCellMD::FormCreate();
    Sheet().ShowByName = true;
    // The tick's own handler follows the binder's (which marks the row changed).
    sheet::TCellGA* ga = &Sheet().CellEx();
    // Exceptions are caught inside the slot because they must not travel through Qt's signal
    // delivery. A SilentAbort is dropped without a word; anything else goes to the common handler.
    QObject::connect(ga, &sheet::TCellGA::OnCheckCellChanged, ga, [this](int c, int r) {
        try {
            CheckCellChanged(c, r);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    SyncBinder();
    OpenQuietly(ContractInfo, ContractsSql());
    ContractInfo.first();
    // Called directly so that the first contract is shown whether or not first() led to a scroll
    // event that passed the check above.
    ContractInfoAfterScroll();
}

int ContractRecordsForm::AuditColumn() { return Sheet().NameColumn(QStringLiteral("N_IsAudi")); }

// Rows are looked up afresh on each call, since the last record row moves as rows are added. With
// the field row at 6 and the last record row at 9, rows 7, 8 and 9 qualify; without a field row
// none does.
bool ContractRecordsForm::IsRecordRow(int row) {
    SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    return b.FieldRow > 0 && row > b.FieldRow && row <= b.LastRecordRow;
}

void ContractRecordsForm::WriteOrdinal(int row) { WriteRowOrdinal(Sheet(), row); }

void ContractRecordsForm::LockRow(int row, bool locked) {
    for (const auto& [from, to] : LockedColumns()) Sheet().SetRangeReadOnly(from, row, to, row, locked);
}

void ContractRecordsForm::ShowRecords() {
    SheetBinder& b = Sheet();
    ClientDataSet& ds = Records();
    b.ShowDetailRows(ds, framework::kStateBrowse);
    b.LocateRecordEnd();
    const int col = AuditColumn();
    // Without an audit column or a field row the records are still shown, but no lock is set.
    if (col <= 0 || b.FieldRow <= 0) return;
    sheet::TCellGA& ga = b.CellEx();
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row) {
        const QString state = b.RowState(row);
        if (state.isEmpty()) continue;
        // an audited record locks its content columns only: the auditor may still untick it
        if (state == framework::kStateReadOnly) ga.setCellString(2, row, b.ActiveSheet, framework::kStateBrowse);
        LockRow(row, ga.getCellDouble(col, row, b.ActiveSheet) == 1);
    }
    // the tick is the auditors' (the field row too: rows added later copy it)
    b.SetRangeReadOnly(col, b.FieldRow, col, std::max(b.LastRecordRow, b.FieldRow + 1), !CanAudit);
}

// Overwrites the named fields with the current contract's values, whatever the record held. Names
// the record's dataset lacks are skipped, so one list can serve differing tables.
void ContractRecordsForm::CopyContractFields(ClientDataSet& ds, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const QString name = QString::fromLatin1(n);
        if (Field* f = ds.findField(name)) f->setAsString(core::CurrentFieldText(ContractInfo, name));
    }
}

void ContractRecordsForm::TickAllRows(bool tick) {
    SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    const int col = AuditColumn();
    if (col <= 0) return;
    sheet::TCellGA& ga = b.CellEx();
    // The value a row must hold now to be changed: ticking looks for 0, unticking for 1. Rows
    // already in the wanted state keep their row state and so aren't marked as edited.
    const double from = tick ? 0 : 1;
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row) {
        // The last argument keeps RefusesChange silent, so stamped reports are passed over without
        // a message for each.
        if (b.RowState(row).isEmpty() || ga.getCellDouble(col, row, b.ActiveSheet) != from || RefusesChange(row, true, false)) continue;
        ga.setCellDouble(col, row, b.ActiveSheet, tick ? 1 : 0);
        ga.setCellString(2, row, b.ActiveSheet, framework::kStateEdit);
        LockRow(row, tick);
    }
}

void ContractRecordsForm::btnAudiClick() {
    if (Records().active() && !Records().isEmpty()) {
        TFrmAncestorExCellMD::btnAudiClick();
        Records().cancel();  // the rows carry the flags to the server
    }
    // Runs even when the dataset is closed or empty, because rows may exist in the sheet that the
    // dataset doesn't hold yet.
    TickAllRows(true);
}

void ContractRecordsForm::BtnReAudiClick() {
    if (Records().active() && !Records().isEmpty()) {
        // Goes straight to TFrmAncestor, past any version in TFrmAncestorExCellMD, unlike the
        // audit button above.
        TFrmAncestor::BtnReAudiClick();
        Records().cancel();
    }
    if (CanReAudit) TickAllRows(false);
}

void ContractRecordsForm::BtnApplyClick() {
    // A refused save keeps the sheet as the user left it (the lines stay unsaved).
    SaveSucceeded = false;
    TFrmAncestorExCellMD::BtnApplyClick();
    if (SaveSucceeded) ShowRecords();
}

void ContractRecordsForm::CellExChangeCell(int col, int row) {
    if (RefusesChange(row, false, true)) return;
    WriteOrdinal(row);
}

void ContractRecordsForm::CheckCellChanged(int col, int row) {
    if (RefusesChange(row, true, true)) return;
    if (!IsRecordRow(row) || col != AuditColumn()) return;
    // Locks on a tick and unlocks on anything else, so taking the tick away opens the content
    // columns again.
    LockRow(row, Sheet().CellEx().getCellDouble(col, row, Sheet().ActiveSheet) == 1);
}

// ================================================================================================
// TFrmPayInfo

TFrmPayInfo::TFrmPayInfo(const framework::AncestorEnvironment& env) : ContractRecordsForm(env) {
    Caption = QStringLiteral("合同收付款");
    FormName = QStringLiteral("FrmPayInfo");
    ARAPDetail.setName(QStringLiteral("ARAPDetail"));
    ARAPDetail.setProviderName(QStringLiteral("DSP_ARAPDetail"));
    ARAPDetail.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    ARAPDetail.onCalcFields = [](ClientDataSet& ds) { recordNumberInto(ds, "RecNO"); };
    // All three roles fall to one dataset, because the records are the only data this window
    // edits.
    DSMaster = MainDataSet = DetailDataSet = &ARAPDetail;
    KeyFieldName = QStringLiteral("MachID");
    SetKeyFieldName(KeyFieldName);
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("ZJ公司合同收款表.cll"));
}

QString TFrmPayInfo::ContractsSql() const {
    // The project filter must be a complete condition: it stands right after "where", and the
    // contract condition is joined to it with "and".
    return QStringLiteral("select * from Doc001 where ") + Session().ProjFilterText() + PendingContractCondition();
}

QString TFrmPayInfo::LinesWhere(const QString& contractId) {
    // The OperType 0 asked for here is the value ARAPDetailBeforePost writes; if the two differed,
    // a saved line would be gone at the next opening.
    return QStringLiteral(" where OperType=0 ") + QStringLiteral(" and ContractID= ") + QuotedStr(contractId) + QLatin1Char(' ');
}

void TFrmPayInfo::FormCreate() {
    // Must come before the inherited FormCreate, which ends by showing the first contract and
    // thereby already opens this dataset.
    UseConnection(ARAPDetail, QStringLiteral("RODSOper"));
    ContractRecordsForm::FormCreate();
    ARAPDetail.beforePost = [this](ClientDataSet& ds) { ARAPDetailBeforePost(ds); };
    // A line the server refuses: the reconcile dialog gives the action; the line stays unsaved.
    ARAPDetail.onReconcileError = [this](ClientDataSet& ds, const dataset::ReconcileError& e) { return ReconcileError(ds, e); };
}

void TFrmPayInfo::ContractInfoAfterScroll() {
    if (!ContractInfo.active() || ContractInfo.isEmpty()) return;
    Sheet().ShowMasterCells(ContractInfo);
    ProgressScope progress(Env);
    OpenQuietly(ARAPDetail, QStringLiteral("select * from ") + QStringLiteral("Fina0011") + QLatin1Char(' ') +
                                LinesWhere(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID"))));
    SetFieldTitles(ARAPDetail, {{QStringLiteral("JSDate"), QStringLiteral("日期")},
                                {QStringLiteral("ReceiptMoney"), QStringLiteral("收入")},
                                {QStringLiteral("PayMoney"), QStringLiteral("支出")},
                                {QStringLiteral("CostID"), QStringLiteral("成本编号")}});
    ShowRecords();
}

// Completes a line before it is posted: key, contract fields, user and times first, then the
// checks. The order matters, since ComID and ContractID are copied from the contract before they
// are required, and an empty date gets the server's day before it is split.
void TFrmPayInfo::ARAPDetailBeforePost(ClientDataSet& ds) {
    Field& machId = ds.fieldByName(QStringLiteral("MachID"));
    if (machId.asString().isEmpty()) machId.setAsString(Env.newGuid());
    CopyContractFields(ds, {"ContractID", "ContractNO", "ProjID", "CGComID", "CGComName", "ComID"});
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(0);
    Field& operater = ds.fieldByName(QStringLiteral("OperaterID"));
    if (operater.asString().isEmpty()) operater.setAsString(Session().UserID);
    const QDateTime now = Ctx().Server().serverTime();
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(now);
    RequireField(ds.fieldByName(QStringLiteral("ComID")));
    RequireField(ds.fieldByName(QStringLiteral("ContractID")));
    Field& date = ds.fieldByName(QStringLiteral("JSDate"));
    if (date.asString().isEmpty()) date.setAsString(now.toString(QStringLiteral("yyyy-MM-dd")));
    const QDate day = date.asDateTime().date();
    // The split parts follow the date at every post: 2024-03-05 gives JSYear 2024, JSMonth 3 and
    // JSDay 5. An invalid date leaves them as they were.
    if (day.isValid()) {
        ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(day.year());
        ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(day.month());
        ds.fieldByName(QStringLiteral("JSDay")).setAsInteger(day.day());
    }
    RequireField(date);
    const double receipt = ds.fieldByName(QStringLiteral("ReceiptMoney")).asFloat();
    const double pay = ds.fieldByName(QStringLiteral("PayMoney")).asFloat();
    if (receipt == 0 && pay == 0) {
        WarnMsgTo(QStringLiteral("系统提示:请填写正确的收支金额!"));
        core::Abort();
    }
    if (receipt > 0 && pay > 0) {
        WarnMsgTo(QStringLiteral("系统提示:不能又收又付,请正确填写!"));
        core::Abort();
    }
    // The side that holds money decides the cost entry, overwriting what was there: receipt 500
    // and payment 0 give 1003, receipt 0 and payment 200 give 1004. The checks above have already
    // turned away two zeros and two positive amounts.
    if (receipt > 0) {
        ds.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("1003"));
        ds.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("应收帐款"));
    }
    if (pay > 0) {
        ds.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("1004"));
        ds.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("应付帐款"));
    }
}

void TFrmPayInfo::CheckCellChanged(int col, int row) {
    WriteOrdinal(row);
    ContractRecordsForm::CheckCellChanged(col, row);
}

// ================================================================================================
// TFrmReportInfo

TFrmReportInfo::TFrmReportInfo(const framework::AncestorEnvironment& env) : ContractRecordsForm(env) {
    Caption = QStringLiteral("合同实施报告");
    FormName = QStringLiteral("FrmReportInfo");
    ReportInfo.setName(QStringLiteral("ReportInfo"));
    ReportInfo.setProviderName(QStringLiteral("DSP_ReportInfo"));
    ReportInfo.addCalculatedField(QStringLiteral("XH"), dataset::DataType::Integer);
    ReportInfo.onCalcFields = [](ClientDataSet& ds) { recordNumberInto(ds, "XH"); };
    DSMaster = MainDataSet = DetailDataSet = &ReportInfo;
    KeyFieldName = QStringLiteral("ReportNo");
    // The rows are found by the report's stamp id: the number keeps its own column (5), where the
    // user may change it; the server finds the report by the contract and its former number.
    SetKeyFieldName(QStringLiteral("ReportID"));
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("报告表.cll"));
}

QString TFrmReportInfo::ContractsSql() const {
    // A project prefix of 01 gives the pattern 01%, so projects below it are included; an empty
    // prefix leaves %, which matches any ProjID that isn't null.
    return QStringLiteral("select * from Doc001 ") + QStringLiteral(" where comid=") + QuotedStr(GetComID()) +
           QStringLiteral(" and ProjID like ") + QuotedStr(Session().GetProjPrefix() + QLatin1Char('%')) + PendingContractCondition();
}

QString TFrmReportInfo::ReportsSql(const QString& contractId) {
    return QStringLiteral("select * from doc005  where ContractID= ") + QuotedStr(contractId) + QLatin1Char(' ');
}

void TFrmReportInfo::FormCreate() {
    // Set before the inherited FormCreate for the same reason as in TFrmPayInfo: that call already
    // opens the reports.
    UseConnection(ReportInfo, QStringLiteral("RODSC"));
    ContractRecordsForm::FormCreate();
    ReportInfo.beforePost = [this](ClientDataSet& ds) { ReportInfoBeforePost(ds); };
    ReportInfo.onReconcileError = [this](ClientDataSet& ds, const dataset::ReconcileError& e) { return ReconcileError(ds, e); };
}

void TFrmReportInfo::ContractInfoAfterScroll() {
    if (!ContractInfo.active() || ContractInfo.isEmpty()) return;
    Sheet().ShowMasterCells(ContractInfo);
    ProgressScope progress(Env);
    OpenQuietly(ReportInfo, ReportsSql(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID"))));
    SetFieldTitles(ReportInfo, {{QStringLiteral("ReportNo"), QStringLiteral("报告编号")},
                                {QStringLiteral("ReportName"), QStringLiteral("报告名称")},
                                {QStringLiteral("Reporter"), QStringLiteral("报告编写执笔人")},
                                {QStringLiteral("ReportDate"), QStringLiteral("报告日期")}});
    ShowRecords();
}

void TFrmReportInfo::ReportInfoBeforePost(ClientDataSet& ds) {
    CopyContractFields(ds, {"ComID", "ContractID"});
    // Env.now, when set, replaces the local clock for the stamp; UpdateTime below takes the
    // server's time instead.
    const QDateTime stamp = Env.now ? Env.now() : core::Now();
    // Written at every post, not just for new reports, so a ReportID doesn't outlast an edit. The
    // guid makes it unique; the time in front can repeat.
    ds.fieldByName(QStringLiteral("ReportID")).setAsString(stamp.toString(QStringLiteral("yyyyMMddhhss")) + Env.newGuid());
    Field& operater = ds.fieldByName(QStringLiteral("OperaterID"));
    if (operater.asString().isEmpty()) operater.setAsString(Session().UserID);
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Ctx().Server().serverTime());
    for (const char* name : {"ContractID", "ReportID", "Reporter", "ReportName"}) RequireField(ds.fieldByName(QString::fromLatin1(name)));
}

// A row is refused only if its key is found in the dataset and that report is stamped; new rows
// without a key stay free. With report false it answers without touching the sheet. Otherwise it
// warns, puts a changed tick back to 1, marks the row read-only and locks its whole field range.
bool TFrmReportInfo::RefusesChange(int row, bool checkCell, bool report) {
    SheetBinder& b = Sheet();
    if (!IsRecordRow(row) || b.RowKey(row).isEmpty() || !ReportInfo.active()) return false;
    if (!b.RowKeyInDataSet(ReportInfo, row)) return false;
    // Reads the dataset's current record, so it depends on RowKeyInDataSet having just moved
    // there.
    if (!ReportInfo.fieldByName(QStringLiteral("IsStamper")).asBoolean()) return false;
    if (!report) return true;
    if (checkCell) {
        WarnMsgTo(QStringLiteral("该报告已经印章,不能做任何修改!"));
        const int col = AuditColumn();
        if (col > 0) b.CellEx().setCellDouble(col, row, b.ActiveSheet, 1);
    } else {
        WarnMsgTo(QStringLiteral("该进度报告已经印章,不能做任何修改!"));
    }
    b.CellEx().setCellString(2, row, b.ActiveSheet, framework::kStateReadOnly);
    b.SetRangeReadOnly(b.FieldBeginCol, row, b.FieldEndCol, row, true);
    return true;
}

void TFrmReportInfo::CheckReportNumbers() {
    SheetBinder& b = Sheet();
    // Closes the open cell editor first, so that a number still being typed is part of the check.
    b.CellEx().endEdit();
    b.LocateRecordEnd();
    const int col = b.NameColumn(QStringLiteral("N_ReportNo"));
    QStringList seen;
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow && col > 0; ++row) {
        if (b.RowState(row).isEmpty()) continue;
        const QString number = b.CellEx().getCellString(col, row, b.ActiveSheet).trimmed();
        if (number.isEmpty()) {
            WarnMsgTo(QStringLiteral("报告编号不能为空！"));
            core::Abort();
        }
        // Compared after trimming and with case: "A1" and " A1 " clash, "A1" and "a1" don't.
        if (seen.contains(number)) {
            WarnMsgTo(QStringLiteral("报告编号") + number + QStringLiteral("重复！"));
            core::Abort();
        }
        seen << number;
    }
}

void TFrmReportInfo::BtnApplyClick() {
    // Runs before anything is saved; its Abort leaves this method, so no row reaches the server
    // when one number is empty or repeated.
    CheckReportNumbers();
    SaveSucceeded = false;
    TFrmAncestorExCellMD::BtnApplyClick();
    if (!SaveSucceeded) return;
    // Posting gave the reports new ReportID values, by which the rows are found. Reading them
    // again brings sheet and dataset back to the same keys before the next edit.
    OpenQuietly(ReportInfo, ReportsSql(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID"))));
    ShowRecords();
}

}  // namespace veltrane::contracts
