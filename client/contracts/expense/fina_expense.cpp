/*
 * Edits expense bills, invoices or cheques as a master record with lines on a sheet, the record
 * type deciding the default tables. Scrolling to a bill reopens its lines by MachID and redraws
 * the sheet. Saving runs through two beforePost handlers: the master's reads the cells, fills the
 * keys and computes the total, and the line's copies keys and the red flag from the master, so the
 * master has to be posted first. An abort or a failed requirement in a handler stops that post.
 */
#include "expense/fina_expense.h"

#include "common/contract_common.h"
#include "finance/finance_bills.h"
#include "finance/finance_rules.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/tcellga.h"

#include <cmath>

namespace veltrane::contracts {

using core::Abort;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::SheetBinder;

namespace {

// A looked-up amount: no row or an empty value counts 0.
double amountOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// The tables of a record type when the descriptor names none.
std::pair<QString, QString> defaultTables(const QString& type) {
    // The comparison is exact; a type other than these two, 费用 included, gets the last pair.
    if (type == QStringLiteral("发票")) return {QStringLiteral("FP001"), QStringLiteral("FP0011")};
    if (type == QStringLiteral("支票")) return {QStringLiteral("ZP001"), QStringLiteral("ZP0011")};
    return {QStringLiteral("oper004"), QStringLiteral("oper0041")};
}

}  // namespace

TFrmFinaExpense::TFrmFinaExpense(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMDEx(env) {
    // the window's own copy of the descriptor; the template's sys_ cells complete it when it binds
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    // The caption is more than a title: FinaExpenseBeforePost passes it to Env.billNumber, so a
    // change here also changes what the numbering receives.
    Caption = os::fromGbk(run.CaptionName).trimmed();
    if (Caption.isEmpty()) Caption = QStringLiteral("其它费用");
    QString file = os::fromGbk(run.CellFileName).trimmed();
    if (file.isEmpty()) file = QStringLiteral("CB其它费用.cll");
    SetTemplateFile(file);
    FinaExpense.setName(QStringLiteral("FinaExpense"));
    FinaExpense.setProviderName(QStringLiteral("DSP_FinaExpense"));
    FinaExpenseDetail.setName(QStringLiteral("FinaExpenseDetail"));
    tmpDs.setName(QStringLiteral("tmpDs"));
    // tmpDs is set up exactly like the lines dataset, with the same provider, digit fields and
    // calculation, because btnColRowClick hands both to the reversal of the shown bill.
    for (ClientDataSet* ds : {&FinaExpenseDetail, &tmpDs}) {
        ds->setProviderName(QStringLiteral("DSP_FinaExpenseDetail"));
        finance::AddDigitFields(*ds, false);
        ds->onCalcFields = [](ClientDataSet& d) { FinaExpenseDetailCalcFields(d); };
    }
    DSMaster = MasterDataSet = MainDataSet = &FinaExpense;
    DetailDataSet = &FinaExpenseDetail;
    Sheet().ShowByName = true;
    // "合计金额" is the sum of the lines: kept in step with them, never copied into a new bill
    Sheet().LineTotalCells = {QStringLiteral("M_TotalMoney")};
    KeyFieldName = QStringLiteral("MachID");
    ControlState& zj = Controls[QStringLiteral("BtnWriteZJ")];
    zj.visible = true;
    zj.onClick = [this] { BtnWriteZJClick(); };
    ControlState& kz = Controls.add(QStringLiteral("chkIsKz"), ControlKind::Check, QStringLiteral("PnlBotton"), QStringLiteral("是否控制"));
    // The box merely displays the setting, which FormCreate reads into it. The check on saving
    // asks ControlOn instead.
    kz.readOnly = true;
    // Kept as a function so that the setting is asked for at each line post, not fixed when the
    // window is built.
    ControlOn = [this] { return core::IsQTControlOn(Ctx().Store()); };
}

QString TFrmFinaExpense::Text(const char* field) const { return core::CurrentFieldText(FinaExpense, QString::fromLatin1(field)); }

// The order matters: the field is read once the dataset is known to be open and to hold a record.
// A new bill counts as no bill until FinaExpenseBeforePost has given it a MachID.
bool TFrmFinaExpense::HasBill() const { return FinaExpense.active() && !FinaExpense.isEmpty() && !Text("MachID").isEmpty(); }

void TFrmFinaExpense::FormCreate() {
    for (ClientDataSet* ds : {&FinaExpense, &FinaExpenseDetail, &tmpDs}) UseConnection(*ds, QStringLiteral("RODSOper"));
    // Keeps the scroll handler quiet while the dataset is opened and positioned; otherwise lines
    // would be loaded for records that are only passed. The flag is dropped at the end and the
    // lines are then loaded by one direct call.
    Creating = true;
    framework::ProgressScope progress(Env);
    // the cost-account pick of a line offers the cost accounts only: ACType "0" while the
    // framework's pick runs (connected before the binder's handler), cleared after it
    sheet::TCellGA* ga = &Sheet().CellEx();
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int, int) { Session().ACType = QStringLiteral("0"); });
    TFrmAncestorExCellMDEx::FormCreate();
    AfterCellSignal(ga, &sheet::TCellGA::OnButtonCellClicked, [this](int, int) { Session().ACType.clear(); });
    KeyFieldName = QStringLiteral("MachID");
    SyncBinder();
    // the tables and the record type of the descriptor, as the template completed it
    const services::TRunVarStruct& own = *Sheet().OwnRunVars;
    // The same value chooses the default tables, filters the bill query and is written to TheType
    // on saving. If these differed, a saved bill would drop out of its own list.
    RecordType = os::fromGbk(own.TheType).trimmed();
    if (RecordType.isEmpty()) RecordType = QStringLiteral("费用");
    MasterTable = os::fromGbk(own.MasterTableName).trimmed();
    DetailTable = os::fromGbk(own.DetailTableName).trimmed();
    const auto [master, detail] = defaultTables(RecordType);
    // The two tables fall back separately: for an invoice whose descriptor names only a master
    // table, that name stays and the lines come from FP0011.
    if (MasterTable.isEmpty()) MasterTable = master;
    if (DetailTable.isEmpty()) DetailTable = detail;
    FinaExpense.afterScroll = [this](ClientDataSet& ds) {
        if (!Creating && !ds.controlsDisabled()) FinaExpenseAfterScroll();
    };
    FinaExpense.beforePost = [this](ClientDataSet& ds) { FinaExpenseBeforePost(ds); };
    FinaExpenseDetail.beforePost = [this](ClientDataSet& ds) { FinaExpenseDetailBeforePost(ds); };
    Controls.setEnabled(QStringLiteral("BtnWriteZJ"), CanAdd);
    FinaExpense.close();
    FinaExpense.setCommandText(QStringLiteral("select * from ") + MasterTable + QStringLiteral(" where ") + Session().ProjFilterText() +
                               QStringLiteral(" and TheType=") + QuotedStr(RecordType) + QStringLiteral(" order by jsdate"));
    FinaExpense.open();
    // the bill handed by the list or window that opened this one, else the document router's, which
    // is this opening's once (left in the session, the next expense window would stand on it too)
    const QString handed = os::fromGbk(RunDescriptor().MachID);
    // A bill handed over in the descriptor wins over the one in the session. The session's value
    // is cleared in both cases, and a key that the query did not return leads to the first bill.
    const QString pending = handed.isEmpty() ? Session().ExpenseID : handed;
    Session().ExpenseID.clear();
    if (!pending.isEmpty() && !FinaExpense.locate(QStringLiteral("MachID"), pending)) FinaExpense.first();
    Controls[QStringLiteral("chkIsKz")].checked = ControlOn && ControlOn();
    Creating = false;
    FinaExpenseAfterScroll();
}

void TFrmFinaExpense::FinaExpenseAfterScroll() {
    framework::ProgressScope progress(Env);
    SheetBinder& b = Sheet();
    const bool shown = HasBill();
    // The lines are reopened even when there is no bill, so the rows are drawn from a new query
    // and not from the previous bill's lines.
    FinaExpenseDetail.close();
    FinaExpenseDetail.setCommandText(QStringLiteral("select * from ") + DetailTable + QStringLiteral(" where  MachID=") +
                                     QuotedStr(Text("MachID")) + QLatin1Char(' '));
    FinaExpenseDetail.open();
    // An audited bill has its rows locked. The flag is read only if there is a bill, and it is set
    // before ShowDetailRows draws the rows.
    b.ForceRowsReadOnly = shown && FinaExpense.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    if (shown) b.ShowMasterCells(FinaExpense);
    b.ShowDetailRows(FinaExpenseDetail, framework::kStateBrowse);
}

// The digit cells show the taxed amount if it is not zero, otherwise the plain one: taxje 113 with
// TotalMoney 100 shows 113, taxje 0 with TotalMoney 100 shows 100. The digit fields are derived
// for display and follow these two stored fields.
void TFrmFinaExpense::FinaExpenseDetailCalcFields(ClientDataSet& ds) {
    const double tax = FieldNumber(ds, "taxje");
    finance::FillDigitFields(ds, false, finance::ToUnits(tax) != 0 ? tax : FieldNumber(ds, "TotalMoney"));
}

// The cells are read first, so that the defaults and checks below work on what was typed and are
// not overwritten by it. The sign of a red bill comes last, because the total computed before it
// replaces whatever the field held.
void TFrmFinaExpense::FinaExpenseBeforePost(ClientDataSet& ds) {
    SheetBinder& b = Sheet();
    // 1.
    b.ReadMasterCells(ds);
    FillComProjFields(ds);
    // Filled only when empty, so a later edit by another user keeps the operator already recorded.
    if (core::CurrentFieldText(ds, QStringLiteral("OperaterID")).isEmpty()) SetFieldText(ds, "OperaterID", Session().UserName);
    StampRecord(ds);
    // 2.
    SetFieldText(ds, "TheType", RecordType);
    // An existing key has to survive an edit, since the lines are found by it. A new one must be
    // set here, before the lines are posted and copy it.
    if (core::CurrentFieldText(ds, QStringLiteral("MachID")).isEmpty()) SetFieldText(ds, "MachID", Env.newGuid());
    // 3.
    if (core::CurrentFieldText(ds, QStringLiteral("BillNO")).trimmed().isEmpty() && Env.billNumber)
        SetFieldText(ds, "BillNO", QStringLiteral("NO.") + Env.billNumber(Session().ComID, GetProjID(), Caption));
    // 4.
    if (core::CurrentFieldText(ds, QStringLiteral("CGComName")).trimmed().isEmpty()) {
        // A bill without a counterparty is booked on the project itself. Name and id are set
        // together so that they denote the same party.
        SetFieldText(ds, "CGComName", QStringLiteral("本项目"));
        SetFieldText(ds, "CGComID", GetProjID());
    }
    // 5.
    for (const auto& [field, label] : {std::pair{"JSYear", "核算年"}, std::pair{"JSMonth", "核算月"}, std::pair{"JSDate", "核算日期"}})
        if (Field* f = ds.findField(QString::fromLatin1(field))) {
            // Text made of blanks is not null, so it is cleared first; RequireFieldAs then meets a
            // missing value instead of spaces.
            if (!f->isNull() && f->asString().trimmed().isEmpty()) f->clear();
            RequireFieldAs(*f, QString::fromUtf8(label));
        }
    // Runs after the loop above, which has by then required year, month and date where the table
    // has those fields.
    SetAccountingMonth(ds);
    // the bill's total: the sum of its lines' amounts as the sheet shows them
    if (Field* total = ds.findField(QStringLiteral("TotalMoney"))) {
        // Added up in finance units instead of doubles, so that rounding errors do not build up
        // over many lines.
        finance::Units sum = 0;
        // With the field row at 6 and the last record row at 9, rows 7 to 9 are added. A sheet
        // without a field row gives 0, and so does a cell whose text is not a number.
        for (int r = b.FieldRow + 1; b.FieldRow > 0 && r <= b.LastRecordRow; ++r)
            sum += finance::ToUnits(b.GetColumnCellText(QStringLiteral("N_TotalMoney"), r).trimmed().toDouble());
        total->setAsFloat(finance::UnitsText(sum).toDouble());
    }
    // 6.
    const bool red = ds.fieldByName(QStringLiteral("IsHZ")).asBoolean();
    // Lines get the same treatment from the same IsHZ flag in FinaExpenseDetailBeforePost, which
    // keeps the signs of bill and lines in agreement.
    if (Field* total = ds.findField(QStringLiteral("TotalMoney")); total && !total->isNull())
        total->setAsFloat(finance::RedAmount(total->asFloat(), red));
}

// Besides the keys, the order prepares the control check at the end: the line needs its PKID so
// that PaidSql can leave it out, and its amount must already carry the sign of a red bill.
void TFrmFinaExpense::FinaExpenseDetailBeforePost(ClientDataSet& ds) {
    // 1.
    for (const char* name : {"MachID", "ComID", "ProjID", "ContractID"}) SetFieldText(ds, name, Text(name));
    // 2.
    for (const auto& [field, label] : {std::pair{"sName", "名称"}, std::pair{"TotalMoney", "金额"}})
        if (Field* f = ds.findField(QString::fromLatin1(field))) {
            // As in the master, a blank name or amount is turned into null before it is required.
            if (!f->isNull() && f->asString().trimmed().isEmpty()) f->clear();
            RequireFieldAs(*f, QString::fromUtf8(label));
        }
    // 3.
    const bool red = FinaExpense.fieldByName(QStringLiteral("IsHZ")).asBoolean();
    if (Field* f = ds.findField(QStringLiteral("TotalMoney")); f && !f->isNull()) f->setAsFloat(finance::RedAmount(f->asFloat(), red));
    // 4.
    if (Field* key = ds.findField(QStringLiteral("PKID")); key && key->asString().isEmpty()) key->setAsString(Env.newGuid());
    if (Field* kind = ds.findField(QStringLiteral("OperType")); kind && kind->isNull()) kind->setAsInteger(0);
    StampRecord(ds);
    // 5.
    if (ControlOn && ControlOn()) CheckControlAmount(ds);
}

// Sums what is already booked on the cost account in the company, for the project and those whose
// id begins with it. The line being saved is left out by its pkid, or an edit would count it
// twice: if it is stored with 300 and other lines hold 500, the result is 500, to which the caller
// adds the new amount.
QString TFrmFinaExpense::PaidSql(const QString& com, const QString& proj, const QString& costId, const QString& pkid) {
    return QStringLiteral("select sum(TotalMoney) from  oper0041   where  ComID=") + QuotedStr(com) + QStringLiteral(" and ProjID like ") +
           QuotedStr(proj + QLatin1Char('%')) + QStringLiteral("   and costID=") + QuotedStr(costId) + QStringLiteral(" and pkid<>") +
           QuotedStr(pkid);
}

// The limit is taken for exactly this project id, whereas PaidSql matches by prefix.
QString TFrmFinaExpense::LimitSql(const QString& com, const QString& proj, const QString& costId) {
    return QStringLiteral("select CtlMoney from  fina002   where  ComID=") + QuotedStr(com) + QStringLiteral(" and ProjID = ") +
           QuotedStr(proj) + QStringLiteral("   and costID=") + QuotedStr(costId) + QStringLiteral("  ");
}

QString TFrmFinaExpense::ControlRefusal(const QString& name, double amount, double paid, double limit) {
    using finance::ToUnits;
    // Reaching the limit exactly is allowed: amount 400 with 500 paid passes a limit of 900 and is
    // refused at 899.99. A limit that was not found counts 0, so with nothing paid a positive
    // amount is refused. Comparing units keeps the equal case exact.
    if (ToUnits(amount) + ToUnits(paid) <= ToUnits(limit)) return QString();
    return QStringLiteral("系统提示:科目[") + name + QStringLiteral("  ][已付") + finance::UnitsText(ToUnits(paid)) +
           QStringLiteral("] 超出控制金额[") + finance::UnitsText(ToUnits(limit)) + QStringLiteral("] ,请检查");
}

void TFrmFinaExpense::CheckControlAmount(ClientDataSet& ds) {
    const QString com = GetComID(), proj = GetProjID();
    const QString costId = core::CurrentFieldText(ds, QStringLiteral("CostID"));
    const double paid = amountOf(Ctx().Server().lookupText(PaidSql(com, proj, costId, core::CurrentFieldText(ds, QStringLiteral("PKID")))));
    const double limit = amountOf(Ctx().Server().lookupText(LimitSql(com, proj, costId)));
    const QString refusal = ControlRefusal(core::CurrentFieldText(ds, QStringLiteral("sName")), FieldNumber(ds, "TotalMoney"), paid, limit);
    if (refusal.isEmpty()) return;
    WarnMessageBox(refusal);
    // The user has already seen the reason, so the silent abort just leaves beforePost and the
    // line stays unposted.
    Abort();
}

void TFrmFinaExpense::CellExChangeCell(int col, int row) {
    // The ancestor handles the change first; the steps below rely on the cell texts as it leaves
    // them.
    TFrmAncestorExCellMDEx::CellExChangeCell(col, row);
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    // 金额 is 数量 × 单价 once both are typed into a line; an amount typed afterwards stands, and a
    // stored line is shown as stored
    const int quantity = b.NameColumn(QStringLiteral("N_Total")), price = b.NameColumn(QStringLiteral("N_Price")),
              amount = b.NameColumn(QStringLiteral("N_TotalMoney"));
    if (quantity > 0 && price > 0 && amount > 0 && (col == quantity || col == price) && row > b.FieldRow) {
        // Brings LastRecordRow up to date, so that a row below the lines, such as a totals row, is
        // not taken for a line.
        b.LocateRecordEnd();
        const QString q = ga.getCellString(quantity, row, b.ActiveSheet).trimmed(),
                      p = ga.getCellString(price, row, b.ActiveSheet).trimmed();
        if (row <= b.LastRecordRow && !q.isEmpty() && !p.isEmpty()) {
            // Rounded to cents: 7 × 0.125 = 0.875 becomes 0.88. The amount column is neither
            // quantity nor price, so an entry there does not start this calculation and overwrite
            // itself.
            ga.setCellDouble(amount, row, b.ActiveSheet, std::round(q.toDouble() * p.toDouble() * 100) / 100);
            // The amount was set by code and not typed, so the row is marked as changed here, and
            // the totals are then filled again to include it.
            b.MarkRowChanged(row);
            b.FillRecordTotals();
        }
    }
    // digit entry: a digit typed into a digit cell (columns 11 to 22) moves on to the next cell
    if (col < 11 || col > 22 || row <= b.FieldRow || ga.getCellInput(col, row, b.ActiveSheet) != 2) return;
    // A lone point is not a digit, so the cursor stays in the cell.
    if (ga.getCellString(col, row, b.ActiveSheet).trimmed() == QLatin1String(".")) return;
    // The edit is closed before the move, so that the typed digit belongs to this cell. From
    // column 22 the cursor goes on to column 23, where this rule no longer applies.
    ga.endEdit();
    ga.moveToCell(col + 1, row);
}

void TFrmFinaExpense::btnColRowClick() {
    // the quantities negated in the copy; the amounts become negative when the red bill is saved
    finance::ReverseShownBill(*this, FinaExpenseDetail, tmpDs, {QStringLiteral("Total")});
}

void TFrmFinaExpense::BtnWriteZJClick() {
    if (!HasBill()) return;
    // Any answer other than 1 counts as a refusal and leaves the bill untouched.
    if (core::DllMyMsgBox(Owner, QStringLiteral("系统将把该项费用列入资金已支付,是否继续?"), 1) != 1) return;
    // The procedure gets the keys of the current bill, for example Exec MoveDJToZJ
    // 'C1','P1','M1',5. The success message below is reached only if this call returns without an
    // exception.
    Ctx().Server().exec(QStringLiteral(" Exec MoveDJToZJ ") + QuotedStr(Text("ComID")) + QLatin1Char(',') + QuotedStr(Text("ProjID")) +
                        QLatin1Char(',') + QuotedStr(Text("MachID")) + QStringLiteral(",5"));
    WarnMsgTo(QStringLiteral("已列入资金已支付!"));
}

}  // namespace veltrane::contracts
