/*
 * Runs a voucher window over a header dataset and a line dataset, with the common path in the base
 * class and the receipt/payment and accounting rules in two subclasses. Creation opens the
 * headers; scrolling to a header then reloads its lines and redraws the sheet. On saving, the
 * beforePost handlers complete and check the records: the header takes its values from the sheet
 * first, and the lines copy key, date and number from the header. The lines therefore rely on a
 * header that already has its MachID. Session fields carry a pending voucher in and a counterparty
 * out to the write-off window.
 */
#include "voucher/vouchers.h"

#include "finance/finance_bills.h"
#include "finance/finance_rules.h"
#include "common/contract_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/tcellga.h"

#include <QDate>

namespace veltrane::contracts {

using core::Abort;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::kStateBrowse;
using framework::kStateInsert;
using framework::SheetBinder;

namespace {

// A missing field and a null one both read as 0, so the amount checks below treat them as "no
// amount".
double number(const ClientDataSet& ds, const char* field) {
    const Field* f = ds.findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asFloat() : 0.0;
}

// A field the dataset lacks is skipped without a message, which lets the same steps run on tables
// with different columns.
void setText(ClientDataSet& ds, const char* field, const QString& value) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) f->setAsString(value);
}

}  // namespace

// ================================================================================================
// VoucherBill

VoucherBill::VoucherBill(const framework::AncestorEnvironment& env, bool accounting) : TFrmAncestorExCellMDEx(env), Accounting(accounting) {
    // Caption, template, record type and tables come from the run descriptor; a blank entry falls
    // back to a default chosen by `accounting`. The record type has no default and stays empty.
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    Caption = os::fromGbk(run.CaptionName).trimmed();
    if (Caption.isEmpty()) Caption = accounting ? QStringLiteral("记账凭证") : QStringLiteral("收付凭证");
    QString file = os::fromGbk(run.CellFileName).trimmed();
    if (file.isEmpty()) file = accounting ? QStringLiteral("cw记账凭证.cll") : QStringLiteral("ZJ支付凭证.cll");
    SetTemplateFile(file);
    RecordType = os::fromGbk(run.TheType).trimmed();
    MasterTable = os::fromGbk(run.MasterTableName).trimmed();
    DetailTable = os::fromGbk(run.DetailTableName).trimmed();
    // These names go unquoted into the select texts of FormCreate and ARAPInvoiceAfterScroll, so
    // they must be plain table names.
    if (MasterTable.isEmpty()) MasterTable = accounting ? QStringLiteral("Fina006") : QStringLiteral("Fina001");
    if (DetailTable.isEmpty()) DetailTable = accounting ? QStringLiteral("Fina0061") : QStringLiteral("Fina0011");
    ARAPInvoice.setName(QStringLiteral("ARAPInvoice"));
    ARAPInvoice.setProviderName(accounting ? QStringLiteral("DSP_Fina006") : QStringLiteral("DSP_ARAPInvoice"));
    ARAPDetail.setName(QStringLiteral("ARAPDetail"));
    tmpDS.setName(QStringLiteral("tmpDS"));
    // The copy dataset gets the same provider, digit columns and calculation as the lines, so that
    // lines copied for a reversal have the same shape as those shown.
    for (ClientDataSet* ds : {&ARAPDetail, &tmpDS}) {
        ds->setProviderName(QStringLiteral("DSP_ARAPDetail"));
        finance::AddDigitFields(*ds, true);
        ds->onCalcFields = [](ClientDataSet& d) { ARAPDetailCalcFields(d); };
    }
    // The ancestor works through these pointers to members of this object, so header and lines are
    // the datasets declared here and are not to be replaced by others later.
    DSMaster = MasterDataSet = MainDataSet = &ARAPInvoice;
    DetailDataSet = &ARAPDetail;
    Sheet().ShowByName = true;
    KeyFieldName = QStringLiteral("MachID");
    framework::ControlSet& c = Controls;
    c.add(QStringLiteral("BtnWriteOff"), ControlKind::Button, QStringLiteral("PnlBotton"),
          accounting ? QStringLiteral("合同收支记账") : QStringLiteral("单据核销"))
        .onClick = [this] { BtnWriteOffClick(); };
    // The write-off button shows for record type "1" alone; the comparison is on text, so a blank
    // type hides it.
    c.setVisible(QStringLiteral("BtnWriteOff"), RecordType == QLatin1String("1"));
    ShowWriteOff = [] {
        // the write-off window carries its own caption, not the voucher's
        const framework::OwnCaptionScope own;
        core::ShowModalForm(QStringLiteral("TFrmWriteOffBill"));
    };
    // Queries the server anew at each call, so a caller should keep the result while it loops.
    // Callers read the entries by position: 0 code, 1 name, 2 parent.
    Accounts = [this] {
        QVector<QStringList> out;
        ClientDataSet list;
        UseConnection(list, QStringLiteral("RODSOper"));
        list.setProviderName(QStringLiteral("DSP_PickData"));
        const core::TGVar& g = Session();
        list.setCommandText(QStringLiteral("select CostID, CostName, ParentID from Fina002 where ComID=") + QuotedStr(g.ComID) +
                            QStringLiteral(" and ProjID=") + QuotedStr(core::ProjectPrefix(g.GetProjID())));
        list.open();
        for (list.first(); !list.eof(); list.next())
            out.push_back({core::FieldText(list, "CostID"), core::FieldText(list, "CostName"), core::FieldText(list, "ParentID")});
        return out;
    };
}

QString VoucherBill::Text(const char* field) const { return core::FieldText(ARAPInvoice, field); }

// A record that has no MachID yet, such as a new one before its first post, does not count as a
// voucher; the commands that need a stored key test this first.
bool VoucherBill::HasVoucher() const { return ARAPInvoice.active() && !ARAPInvoice.isEmpty() && !Text("MachID").isEmpty(); }

// The order matters: connections first, then the ancestor's creation, then the handlers, then the
// query. The pending voucher must be known before OpenCondition is called, because the accounting
// voucher builds its filter from it.
void VoucherBill::FormCreate() {
    for (ClientDataSet* ds : {&ARAPInvoice, &ARAPDetail, &tmpDS}) UseConnection(*ds, QStringLiteral("RODSOper"));
    // While this is set, cursor moves made by opening and locating do not reload the lines; the
    // single call at the end does it once for the voucher finally shown.
    Creating = true;
    framework::ProgressScope progress(Env);
    TFrmAncestorExCellMDEx::FormCreate();
    // Set again after the ancestor's creation, so that SyncBinder works with this key whatever the
    // ancestor left in it.
    KeyFieldName = QStringLiteral("MachID");
    SyncBinder();
    // Scrolls made while the controls are disabled are skipped too, so a loop over the headers
    // does not query the lines of each one.
    ARAPInvoice.afterScroll = [this](ClientDataSet& ds) {
        if (!Creating && !ds.controlsDisabled()) ARAPInvoiceAfterScroll();
    };
    ARAPInvoice.beforePost = [this](ClientDataSet& ds) { ARAPInvoiceBeforePost(ds); };
    ARAPDetail.beforePost = [this](ClientDataSet& ds) { ARAPDetailBeforePost(ds); };
    Controls.setEnabled(QStringLiteral("BtnWriteFY"), CanEdit);
    AfterCellSignal(&Sheet().CellEx(), &sheet::TCellGA::OnButtonCellClicked, [this](int col, int row) { ButtonCellClicked(col, row); });
    // The router's pending voucher is this opening's to show, once: left in the session, it would
    // narrow every voucher window opened after this one to that voucher.
    const QString handed = os::fromGbk(RunDescriptor().MachID);
    // The descriptor's id wins over the session's. The session's is cleared in both cases, even
    // when it was not the one used.
    billToShow_ = handed.isEmpty() ? Session().FundBillID : handed;
    Session().FundBillID.clear();
    ARAPInvoice.close();
    // OpenCondition is virtual, so this same line opens the whole list for one voucher kind and
    // possibly a single voucher for the other.
    ARAPInvoice.setCommandText(QStringLiteral("select * from ") + MasterTable + OpenCondition());
    ARAPInvoice.open();
    const QString pending = BillToShow();
    // A pending voucher that is not listed leaves the first one shown.
    if (!pending.isEmpty() && !ARAPInvoice.locate(QStringLiteral("MachID"), pending)) ARAPInvoice.first();
    Creating = false;
    ARAPInvoiceAfterScroll();
}

void VoucherBill::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // Clears the number only in the Insert state: if the ancestor did not start a new record, the
    // cursor is still on a stored voucher whose number must stay.
    if (Field* f = ARAPInvoice.findField(QStringLiteral("CredenceNO")); f && ARAPInvoice.state() == dataset::DataSetState::Insert)
        f->clear();
}

// Lists the kind 0 vouchers within the session's project filter, by date and then by AID, which
// orders vouchers of the same day. The pending voucher is not part of this filter; FormCreate
// locates it in the list.
QString VoucherBill::OpenCondition() const {
    return QStringLiteral(" where ") + Session().ProjFilterText() + QStringLiteral(" and OperType=0") +
           QStringLiteral(" order by jsdate,AID");
}

// The key is compared together with the company, so lines of another company with the same MachID
// are not loaded.
QString VoucherBill::LinesCondition(const QString& mach, const QString& com) const {
    return QStringLiteral(" where  MachID=") + QuotedStr(mach) + QStringLiteral(" and comid=") + QuotedStr(com) + QStringLiteral("   ");
}

// Reloads the lines with a fresh query for the header under the cursor. With no voucher the header
// cells are not drawn, but the line rows are, so lines of the voucher shown before do not stay on
// the sheet.
void VoucherBill::ARAPInvoiceAfterScroll() {
    framework::ProgressScope progress(Env);
    SheetBinder& b = Sheet();
    const bool shown = HasVoucher();
    ARAPDetail.close();
    ARAPDetail.setCommandText(QStringLiteral("select * from ") + DetailTable + LinesCondition(Text("MachID"), Text("ComID")));
    ARAPDetail.open();
    // Set before the rows are drawn below. An audited voucher makes its rows read-only, and moving
    // to an unaudited one lifts that again.
    b.ForceRowsReadOnly = shown && ARAPInvoice.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    if (shown) b.ShowMasterCells(ARAPInvoice);
    b.ShowDetailRows(ARAPDetail, kStateBrowse);
}

void VoucherBill::AddDigitFields(ClientDataSet& ds) { finance::AddDigitFields(ds, true); }

void VoucherBill::ARAPDetailCalcFields(ClientDataSet& ds) {
    // Two passes, receipts first and payments second, each filling its own digit columns. For a
    // line with ReceiptMoney 120 and no PayMoney, the first pass gets 120 and the second gets 0.
    for (const bool payment : {false, true}) finance::FillDigitFields(ds, payment, number(ds, payment ? "PayMoney" : "ReceiptMoney"));
}

// After the ancestor's handling, a typed code may bring its account name; then a digit cell passes
// the cursor on. The name is filled first because the move changes the current cell.
void VoucherBill::CellExChangeCell(int col, int row) {
    TFrmAncestorExCellMDEx::CellExChangeCell(col, row);
    if (!Accounting) FillAccountName(col, row);
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    // Input kind 2 marks the cells that move on; heading rows, up to FieldRow, and cells of other
    // kinds keep the cursor where it is.
    if (row <= b.FieldRow || ga.getCellInput(col, row, b.ActiveSheet) != 2) return;
    // A lone "." leaves the cell in edit where the subclass asked for it, so the cursor does not
    // jump away after that key.
    if (keepDot && ga.getCellString(col, row, b.ActiveSheet).trimmed() == QLatin1String(".")) return;
    ga.endEdit();
    ga.moveToCell(col + 1, row);
}

void VoucherBill::FillAccountName(int col, int row) {
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int codeCol = b.NameColumn(QStringLiteral("N_CostID")), nameCol = b.NameColumn(QStringLiteral("N_CostName"));
    // NameColumn results of 0 or less count as "not in this template", so a sheet without both
    // columns gets no lookup. The cheap tests stand before Accounts, which queries the server.
    if (codeCol <= 0 || nameCol <= 0 || col != codeCol || row <= b.FieldRow || !Accounts) return;
    // Finds the end of the records anew, because the comparison below needs a current
    // LastRecordRow after typing has changed the sheet.
    b.LocateRecordEnd();
    if (row > b.LastRecordRow) return;
    const QString code = ga.getCellString(col, row, b.ActiveSheet).trimmed();
    if (code.isEmpty()) return;
    // Codes are compared trimmed on both sides and the first match wins. The row is marked changed
    // only on a match, because only then is a name written.
    for (const QStringList& a : Accounts()) {
        if (a.value(0).trimmed() != code) continue;
        ga.setCellString(nameCol, row, b.ActiveSheet, a.value(1));
        b.MarkRowChanged(row);
        return;
    }
}

// Passes both amount fields on to be negated and tmpDS as the place for the copied lines. A null
// `number` means the caller has no voucher number to set.
void VoucherBill::Reverse(const QString* number) {
    finance::ReverseShownBill(*this, ARAPDetail, tmpDS, {QStringLiteral("ReceiptMoney"), QStringLiteral("PayMoney")}, number);
}

void VoucherBill::btnColRowClick() { Reverse(nullptr); }

void VoucherBill::BtnWriteOffClick() {
    if (!HasVoucher()) return;
    const core::TGVar& g = Session();
    // The session carries the counterparty to the write-off window, whose constructor reads it. It
    // must be set before the window is made.
    g.CGComID = Text("CGComID");
    // Clears the session's counterparty on leaving, also when the window throws; otherwise a
    // write-off window opened later by another way would be narrowed to this counterparty.
    struct Clear {
        const core::TGVar& g;
        ~Clear() { g.CGComID.clear(); }
    } clear{g};
    if (ShowWriteOff) ShowWriteOff();
}

// The sheet's cells are read first because the later steps fill operator, date and key only where
// they are still blank; in another order the defaults would hide or lose what the user typed.
void VoucherBill::HeaderSteps(ClientDataSet& ds) {
    // the header cells into the record, company and project completed
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(0);
    if (core::FieldText(ds, "OperaterID").isEmpty()) setText(ds, "OperaterID", Session().UserName);
    // Env.now, when it is set, replaces the system clock, so the default date follows the
    // environment's time.
    const QDate today = Env.now ? Env.now().date() : core::Today();
    if (core::FieldText(ds, "JSDate").trimmed().isEmpty()) setText(ds, "JSDate", today.toString(QStringLiteral("yyyy-MM-dd")));
    StampRecord(ds);
    // An existing key is kept, so posting a changed voucher again does not cut it off from its
    // lines.
    if (core::FieldText(ds, "MachID").isEmpty()) setText(ds, "MachID", Env.newGuid());
}

void VoucherBill::DefaultCounterparty(ClientDataSet& ds) {
    // The test is on the name, not the id: once a name is there, the id is left as it stands, even
    // when it is blank.
    if (!core::FieldText(ds, "CGComName").trimmed().isEmpty()) return;
    setText(ds, "CGComName", QStringLiteral("本项目"));
    setText(ds, "CGComID", Session().GetProjID());
}

void VoucherBill::LineFromHeader(ClientDataSet& ds) {
    // Written at every post of a line, so a line always ends up with the key, company and project
    // of the header under the cursor.
    for (const char* name : {"MachID", "ComID", "ProjID"}) setText(ds, name, Text(name));
    // the voucher's date and number go with each line: the contract's receipts and payments list
    // the lines by them
    for (const char* name : {"JSYear", "JSMonth", "JSDay", "JSDate", "CredenceType", "CredenceNO"}) {
        // A null in the header leaves the line's own value alone, and a column missing on either
        // side is skipped.
        Field* to = ds.findField(QString::fromLatin1(name));
        const Field* from = ARAPInvoice.findField(QString::fromLatin1(name));
        if (to && from && !from->isNull()) to->setValue(from->value());
    }
    // The line's own key is made once and kept on later posts; the write-offs and other records
    // can refer to it.
    if (Field* key = ds.findField(QStringLiteral("PKID")); key && key->asString().isEmpty()) key->setAsString(Env.newGuid());
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(0);
}

// Runs after the amount checks in both subclasses, so those checks see the amounts as typed and
// not yet with the sign of a red voucher.
void VoucherBill::RedAmounts(ClientDataSet& ds) {
    const bool red = ARAPInvoice.fieldByName(QStringLiteral("IsHZ")).asBoolean();
    for (const char* m : {"ReceiptMoney", "PayMoney"})
        if (Field* f = ds.findField(QString::fromLatin1(m)); f && !f->isNull()) f->setAsFloat(finance::RedAmount(f->asFloat(), red));
}

void VoucherBill::RequireText(ClientDataSet& ds, const char* field, const QString& label) {
    if (Field* f = ds.findField(QString::fromLatin1(field))) {
        // A text of blanks is turned into null first, so that it reaches the required-field check
        // as a missing value. When the dataset has no such field, nothing is checked.
        if (!f->isNull() && f->asString().trimmed().isEmpty()) f->clear();
        RequireFieldAs(*f, label);
    }
}

// ================================================================================================
// TFrmARAPInvoice

TFrmARAPInvoice::TFrmARAPInvoice(const framework::AncestorEnvironment& env) : VoucherBill(env, false) {
    // The mode hangs on the exact caption from the run descriptor: any other text, the default
    // "收付凭证" included, gives the finance mode without the contract checks.
    contractMode_ = Caption == QStringLiteral("合同收支记账");
    framework::ControlState& fy = Controls.add(QStringLiteral("BtnWriteFY"), ControlKind::Button, QStringLiteral("PnlBotton"),
                                               QStringLiteral("转入费用单"));
    fy.onClick = [this] { BtnWriteFYClick(); };
    // Follows the same record type as the write-off button, so the two commands appear together.
    fy.visible = RecordType == QLatin1String("1");
}

bool TFrmARAPInvoice::ContractMode() const { return contractMode_; }

// HeaderSteps comes first because the checks below look at the record, which holds the sheet's
// values only after that step.
void TFrmARAPInvoice::ARAPInvoiceBeforePost(ClientDataSet& ds) {
    // 1-4.
    HeaderSteps(ds);
    // a new voucher without a 凭证号 of its own goes by the number it is shown under (the ledgers
    // and the contract's receipts and payments list it by 凭证号)
    if (ds.state() == dataset::DataSetState::Insert && core::FieldText(ds, "CredenceNO").trimmed().isEmpty())
        setText(ds, "CredenceNO", core::FieldText(ds, "BillNO").trimmed());
    // 5.
    if (ContractMode()) {
        // Number and id are both required under the same label: a number typed without a pick
        // leaves the id blank and is refused too.
        RequireText(ds, "ContractNO", QStringLiteral("合同编号"));
        RequireText(ds, "ContractID", QStringLiteral("合同编号"));
    }
    // 6.
    DefaultCounterparty(ds);
    // 7, 8.
    RequireText(ds, "JSYear", QStringLiteral("核算年"));
    // Here the user enters year and month, so both are required before SetAccountingMonth works
    // with the record; the accounting voucher derives them from its date instead.
    RequireText(ds, "JSMonth", QStringLiteral("核算月"));
    SetAccountingMonth(ds);
}

void TFrmARAPInvoice::ARAPDetailBeforePost(ClientDataSet& ds) {
    // 1.
    LineFromHeader(ds);
    // 2.
    if (finance::ToUnits(number(ds, "ReceiptMoney")) == 0 && finance::ToUnits(number(ds, "PayMoney")) == 0) {
        // Reached when both amounts come to 0 units, blanks included. A line with 0 and 50 passes,
        // and so does one with both sides filled; Abort stops the post.
        WarnMessageBox(QStringLiteral("系统提示:请填写正确的收支金额!"));
        Abort();
    }
    // 3.
    if (ContractMode()) {
        // In contract mode the lines take the contract of the header, overwriting whatever they
        // held.
        setText(ds, "ContractNO", Text("ContractNO"));
        setText(ds, "ContractID", Text("ContractID"));
    }
    // 4, 5.
    if (core::FieldText(ds, "JSType").trimmed().isEmpty()) setText(ds, "JSType", QStringLiteral("收支"));
    // The audit mark is copied to the line only for users with one of the audit rights; for others
    // the line keeps its own mark.
    if (CanAudit || CanReAudit)
        if (Field* f = ds.findField(QStringLiteral("IsAudi")))
            f->setAsBoolean(ARAPInvoice.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    // 6.
    RequireText(ds, "ProjID", QStringLiteral("项目名称"));
    RequireText(ds, "CostID", QStringLiteral("科目名称"));
    RequireText(ds, "CostName", QStringLiteral("科目名称"));
    // 7. a red voucher stores its amounts negative
    RedAmounts(ds);
    // 8.
    StampRecord(ds);
}

void TFrmARAPInvoice::btnColRowClick() { Reverse(nullptr); }

void TFrmARAPInvoice::BtnWriteFYClick() {
    if (!HasVoucher()) return;
    // Any answer other than 1 leaves without touching the server.
    if (core::DllMyMsgBox(Owner, QStringLiteral("系统将把该项支出列入费用,如果超出额度则操作会失败，是否继续?"), 1) != 1) return;
    // The work is done by a server procedure for the voucher shown, identified by company, project
    // and key. The success message follows the call, so an exception from it skips the message.
    Ctx().Server().exec(QStringLiteral(" Exec MoveCWToFY ") + QuotedStr(Text("ComID")) + QLatin1Char(',') + QuotedStr(Text("ProjID")) +
                        QLatin1Char(',') + QuotedStr(Text("MachID")));
    WarnMsgTo(QStringLiteral("已列入费用!"));
}

// ================================================================================================
// TFrmFinaInvoice

TFrmFinaInvoice::TFrmFinaInvoice(const framework::AncestorEnvironment& env) : VoucherBill(env, true) {
    // Lets a lone "." stay in its cell instead of ending the edit; the receipt and payment voucher
    // keeps the default and moves on.
    keepDot = true;
    Controls.add(QStringLiteral("BtnWriteFY"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("月末结转")).onClick =
        [this] { BtnWriteFYClick(); };
}

// A pending voucher narrows the list to that one: for id A1 the filter gains machid='A1'. Without
// one, all kind 0 vouchers of the project filter are listed, within a date by voucher number.
QString TFrmFinaInvoice::OpenCondition() const {
    const QString pending = BillToShow();
    const QString op = pending.isEmpty() ? QStringLiteral(" and OperType=0 ")
                                         : QStringLiteral(" and OperType=0 and machid=") + QuotedStr(pending);
    return QStringLiteral(" where ") + Session().ProjFilterText() + op + QStringLiteral(" order by jsdate,CredenceNO");
}

QString TFrmFinaInvoice::LinesCondition(const QString& mach, const QString& com) const {
    return QStringLiteral(" where  MachID=") + QuotedStr(mach) + QStringLiteral(" and comid=") + QuotedStr(com) +
           QStringLiteral(" and OperType=0  ");
}

void TFrmFinaInvoice::ARAPInvoiceBeforePost(ClientDataSet& ds) {
    HeaderSteps(ds);
    DefaultCounterparty(ds);
    // the calendar month of the date
    const QDate d = ds.fieldByName(QStringLiteral("JSDate")).asDateTime().date();
    if (d.isValid()) {
        // For 2024-03-15 this stores 2024 and 3, replacing what the sheet gave. An invalid date
        // leaves both fields untouched.
        ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(d.year());
        ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(d.month());
    }
}

void TFrmFinaInvoice::ARAPDetailBeforePost(ClientDataSet& ds) {
    // 1.
    LineFromHeader(ds);
    // 2, 6: one side holds the amount
    const finance::VoucherLine line{number(ds, "ReceiptMoney"), number(ds, "PayMoney")};
    // An empty text means the line is accepted; otherwise the text itself is the message for the
    // user.
    const QString refusal = finance::LineRefusal(line);
    if (!refusal.isEmpty()) {
        WarnMessageBox(refusal);
        Abort();
    }
    // 3.
    if (core::FieldText(ds, "JSType").trimmed().isEmpty()) setText(ds, "JSType", QStringLiteral("收支"));
    // Copied without asking for audit rights, unlike the receipt and payment line.
    if (Field* f = ds.findField(QStringLiteral("IsAudi"))) f->setAsBoolean(ARAPInvoice.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    // 4.
    RequireText(ds, "ProjID", QStringLiteral("项目名称"));
    RequireText(ds, "CostID", QStringLiteral("科目名称"));
    RequireText(ds, "CostName", QStringLiteral("科目名称"));
    // 5.
    RedAmounts(ds);
    // 7. the side that holds the amount (a red debit stays "借")
    setText(ds, "Direction", finance::Direction(line));
    StampRecord(ds);
}

// Balance is a matter of the whole voucher, so it is checked here over all lines and not in the
// post of a single line, where the other side may not be entered yet. Abort keeps the save from
// going on.
void TFrmFinaInvoice::CheckBeforeSave() {
    QVector<finance::VoucherLine> lines;
    ClientDataSet scan;
    // The clone has a cursor of its own over the same lines, so the scan does not move the line
    // the user is on.
    scan.cloneCursor(ARAPDetail);
    for (scan.first(); !scan.eof(); scan.next()) lines.push_back({number(scan, "ReceiptMoney"), number(scan, "PayMoney")});
    const QString message = finance::BalanceMessage(lines);
    if (message.isEmpty()) return;
    WarnMessageBox(message);
    Abort();
}

// Counts on from PrevBillNo, the number kept from the voucher shown before, and writes the result
// to the cell, from where HeaderSteps reads it.
void TFrmFinaInvoice::NewBillNo() { Sheet().SetNamedCell(QStringLiteral("M_BillNo"), finance::NextVoucherNumber(PrevBillNo)); }

void TFrmFinaInvoice::btnColRowClick() {
    // the number the new voucher got (the shown one plus 1), no "红字"
    const QString next = finance::NextVoucherNumber(Sheet().GetNamedCellText(QStringLiteral("M_BillNo")));
    // The pointer is to a local text, which lives until the reversal returns.
    Reverse(&next);
}

void TFrmFinaInvoice::BtnWriteFYClick() {
    if (!HasVoucher()) return;
    if (Ask(QStringLiteral("系统将把该月数据结转本年利润,是否继续?"), core::BoxButtons::YesNo) != core::IDYES) return;
    // The period is that of the voucher shown, not today's. A voucher of March 2024 sends 2024,3,0
    // as the last arguments; a null year or month would go as 0.
    const int year = static_cast<int>(number(ARAPInvoice, "JSYear"));
    const int month = static_cast<int>(number(ARAPInvoice, "JSMonth"));
    Ctx().Server().exec(QStringLiteral(" Exec CWJZMonth ") + QuotedStr(Text("ComID")) + QLatin1Char(',') + QuotedStr(Text("ProjID")) +
                        QLatin1Char(',') + QString::number(year) + QLatin1Char(',') + QString::number(month) + QStringLiteral(",0"));
    WarnMsgTo(QStringLiteral("已结转!"));
}

// True means the cell belongs to one of the two picks, even when the user cancels or no picker is
// set; false means the click was not for this method.
bool TFrmFinaInvoice::AccountPick(int col, int row) {
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    // The bank cell is recognised by its note, not by its column, and is tested before the row
    // limits because it need not lie among the line rows.
    if (ga.getCellNote(col, row, b.ActiveSheet).contains(QStringLiteral("BankName"))) {
        if (!Env.pick) return true;
        const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComName"), QStringLiteral("CGComID")});
        if (!picked) return true;
        ga.setCellString(col, row, b.ActiveSheet, picked->value(0));
        // The id goes to the named cell M_BankID while the name goes to the clicked cell, so the
        // template must have both.
        b.SetNamedCell(QStringLiteral("M_BankID"), picked->value(1));
        b.MarkRowChanged(row);
        return true;
    }
    const int nameCol = b.NameColumn(QStringLiteral("N_CostNameEx"));
    if (nameCol <= 0 || col != nameCol || row <= b.FieldRow || row > b.LastRecordRow) return false;
    if (!Env.pick) return true;
    // The order of the field names fixes what value(0) to value(2) mean below: code, name, parent
    // code.
    const auto picked = Env.pick(QStringLiteral("TfrmFinanceLogic"),
                                 {QStringLiteral("CostID"), QStringLiteral("CostName"), QStringLiteral("ParentID")});
    if (!picked) return true;
    QVector<finance::Account> list;
    if (Accounts)
        for (const QStringList& a : Accounts()) list.push_back({a.value(0), a.value(1), a.value(2)});
    const finance::AccountColumns c = finance::PickAccountColumns({picked->value(0), picked->value(1), picked->value(2)}, list);
    // The four cells lie side by side in the template, ending at N_CostNameEx. With that column at
    // 8, the parent's code and text go to 5 and 6, the account's to 7 and 8. Moving a column in
    // the template breaks this.
    ga.setCellString(col - 3, row, b.ActiveSheet, c.parentCode);
    ga.setCellString(col - 2, row, b.ActiveSheet, c.parentText);
    ga.setCellString(col - 1, row, b.ActiveSheet, c.code);
    ga.setCellString(col, row, b.ActiveSheet, c.text);
    b.MarkRowChanged(row);
    return true;
}

}  // namespace veltrane::contracts
