/*
 * Builds the SQL of three finance ledgers from their query boxes, shows the result in a sheet and
 * opens the document behind a row. FundLedger::Query() gathers the boxes into a FundQuery, and a
 * function of the fundledger namespace turns that into one query text for the window's dataset.
 * Records stand in the sheet from one row below FieldRow on; ShowMovedPayments() and AfterQuery()
 * count on this and work on cells that are already filled. The way back from a sheet row to its
 * record is RowKeyExists(), which makes the record current before a field is read.
 */
#include "fundledgers/fund_ledgers.h"

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"

namespace veltrane::contracts {

using core::QuotedLike;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;

namespace fundledger {

namespace {

// These texts are used twice: as Quote values inside the SQL of ArapTotalSql() and, through
// TotalLabels(), as the texts AfterQuery() looks for in the sheet. The comparison is exact, so the
// two inner spaces count.
const QString kMonthTotal = QStringLiteral("月  结");
const QString kYearTotal = QStringLiteral("年  结");
const QString kGrandTotal = QStringLiteral("总  计");

// The wildcard is added before quoting so that it ends up inside the literal: 01 becomes '01%' and
// matches 01 and whatever starts with it. An empty text becomes '%', which matches any value that
// is not NULL.
QString prefix(const QString& text) { return QuotedStr(text + QLatin1Char('%')); }

// Callers run this before they append either date, so a text that fails the check never gets into
// a query.
void checkRange(const FundQuery& q) {
    core::CheckDateText(q.begin);
    core::CheckDateText(q.end);
}

// The account or kind and the summary text of both voucher ledgers.
QString lineFilter(const FundQuery& q) {
    // Each piece starts with " and ", so the result can only follow a where clause that already
    // holds a condition. With both boxes empty it adds nothing.
    QString w;
    // The parentheses matter: and binds tighter than or, so without them a match on JSType alone
    // would let a line past the company filter and the join on machid.
    if (!q.material.isEmpty())
        w += QStringLiteral(" and (b.CostName like ") + QuotedLike(q.material) + QStringLiteral(" or b.JSType like ") +
             QuotedLike(q.material) + QLatin1Char(')');
    if (!q.type.isEmpty()) w += QStringLiteral(" and b.Quote like ") + QuotedLike(q.type);
    return w;
}

}  // namespace

// Gives " 7 " as 7, and 0 for a blank text, for "12a" and for a number too large for an int. Since
// a number is what reaches the SQL, the year and month conditions need no quoting.
int BoxNumber(const QString& box) {
    bool ok = false;
    const int v = box.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The where text opens with the company prefix and the join of voucher and lines, so all later
// conditions can simply be appended with " and ".
QString ArapDetailSql(const FundQuery& q) {
    QString w = QStringLiteral(" where a.Comid like ") + prefix(q.comId) + QStringLiteral(" and a.machid=b.machid ");
    if (!q.cgComName.isEmpty()) w += QStringLiteral(" and a.CGComName like ") + QuotedLike(q.cgComName);
    if (!q.projId.isEmpty()) w += QStringLiteral(" and a.ProjID like ") + prefix(q.projId);
    // Once the tick is set both conditions are added, and a blank box counts as 0: year 2024 with
    // a blank month gives JSYear=2024 and JSMonth=0. ArapTotalSql() differs here and leaves a
    // blank box out.
    if (q.yearMonth)
        w += QStringLiteral(" and a.JSYear=") + QString::number(BoxNumber(q.year)) + QStringLiteral(" and a.JSMonth=") +
             QString::number(BoxNumber(q.month));
    w += lineFilter(q);
    // The check comes first. After it an empty bound adds no condition, so the range is then open
    // on that side.
    if (q.range) {
        checkRange(q);
        if (!q.begin.isEmpty()) w += QStringLiteral(" and a.JSDate>=") + QuotedStr(q.begin) + QStringLiteral("  ");
        if (!q.end.isEmpty()) w += QStringLiteral(" and a.JSDate<=") + QuotedStr(q.end) + QStringLiteral(" ");
    }
    // The line's JSType gets the alias zjJSType, the name under which TFrmARAPDetail reads the
    // kind, both for its calculated fields and in ShowMovedPayments(). Renaming it here means
    // renaming it there.
    return QStringLiteral("select *,b.JSType as zjJSType from Fina001 a, Fina0011 b ") + w +
           QStringLiteral(" and a.OperType=0 order by a.JSDate,a.CredenceNO  ");
}

// Joins four selects with union: the lines, then sums by month, by year and over everything. All
// four share the same where text, so the totals cover exactly the lines that the filters let
// through.
QString ArapTotalSql(const FundQuery& q) {
    QString w = QStringLiteral(" where a.comID like ") + prefix(q.comId) + QStringLiteral(" and a.machid=b.machid ");
    // both bounds, even a blank one
    if (q.range)
        w += QStringLiteral(" and  a.JSDate>=") + QuotedStr(q.begin) + QStringLiteral(" and a.JSDate<=") + QuotedStr(q.end) +
             QLatin1Char(' ');
    // A blank box adds no condition, so a year alone totals all its months. A filled box that
    // holds no whole number still filters, with 0.
    if (q.yearMonth) {
        if (!q.year.isEmpty()) w += QStringLiteral(" and a.JSYear=") + QString::number(BoxNumber(q.year));
        if (!q.month.isEmpty()) w += QStringLiteral(" and a.JSMonth=") + QString::number(BoxNumber(q.month));
    }
    w += lineFilter(q);
    if (!q.projId.isEmpty()) w += QStringLiteral(" and a.projid like ") + prefix(q.projId);
    if (!q.cgComName.isEmpty()) w += QStringLiteral(" and a.CGComName like ") + QuotedLike(q.cgComName);
    // Union matches columns by position and takes their names from the first select, so the sums
    // need no alias. This list has to stay in step with JSType, price, Total, ReceiptMoney,
    // PayMoney and Direction there; a column added to the lines needs a partner in all three
    // totals.
    const QString sums = QStringLiteral("'' as JSType,Sum(b.price),Sum(b.Total),Sum(b.ReceiptMoney),sum(b.PayMoney),'' as Direction,");
    // Total rows carry an empty machid. OpenRowVoucher() turns such a row down, so a double click
    // on a total opens nothing.
    const QString head = QStringLiteral(" union select '' as machid,0 as AID,");
    // The sort keys place the totals. For March 2024 the lines sort as 2024, 3, 1 and their month
    // total as 2024, 3, 2; the year total follows December as 2024, 13, 3, and 9999, 99, 9 puts
    // the grand total last. That last select has no Group By, so it yields one row even when no
    // line matches.
    return QStringLiteral(
               "select b.machid,b.AID,a.JSYear,a.JSMonth,a.JSDate,a.CredenceType,a.CredenceNO,a.CGComID,a.CGComname,b.CostName,b.Quote,"
               "b.JSType, b.price,b.Total,b.ReceiptMoney,b.PayMoney,b.Direction,1 as iindex from Fina001 a, Fina0011 b ") +
           w + head +
           QStringLiteral(
               "a.JSYear,a.JSMonth,null as JSDate,'' as CredenceType,'' as CredenceNO,str(a.jsYear)+'年'+str(a.jsMonth)+'月' as CGComID,"
               "str(a.jsYear)+'年'+str(a.jsMonth)+'月' as CGComname,'' as CostName,'") +
           kMonthTotal + QStringLiteral("' as Quote,") + sums + QStringLiteral("2 as iindex  from fina001 a,Fina0011 b") + w +
           QStringLiteral(" Group By a.JSYear,a.JSMonth ") + head +
           QStringLiteral(
               "a.JSYear,13 as JSMonth,null as JSDate,'' as CredenceType,'' as CredenceNO,str(a.jsYear)+'年' as CGComID,"
               "str(a.jsYear)+'年' as CGComname,'' as CostName,'") +
           kYearTotal + QStringLiteral("' as Quote,") + sums + QStringLiteral("3 as iindex  from fina001 a,Fina0011 b") + w +
           QStringLiteral(" Group By a.JSYear ") + head +
           QStringLiteral(
               "9999 as JSYear,99 as JSMonth,null as JSDate,'' as CredenceType,'' as CredenceNO, ' ' as CGComID, ' ' as CGComname,"
               "'' as CostName,'") +
           kGrandTotal + QStringLiteral("' as Quote,") + sums + QStringLiteral("9 as iindex  from fina001 a, Fina0011 b") + w +
           QStringLiteral(" order by a.JSYear,a.JSMonth,iindex,a.JSDate");
}

// Here the type box holds an account code, matched as a prefix of b.costid, while the material box
// is searched for in the expense name. In the voucher ledgers the same two boxes filter other
// columns through lineFilter().
QString ExpenseDetailSql(const FundQuery& q) {
    QString w = QStringLiteral(" where a.comID like ") + prefix(q.comId) + QLatin1Char(' ');
    if (!q.type.isEmpty()) w += QStringLiteral(" and b.costid like ") + prefix(q.type);
    if (!q.projId.isEmpty()) w += QStringLiteral(" and a.projid like ") + prefix(q.projId);
    if (q.yearMonth) {
        if (!q.year.isEmpty()) w += QStringLiteral(" and a.JSYear = ") + QString::number(BoxNumber(q.year));
        if (!q.month.isEmpty()) w += QStringLiteral(" and a.JSMonth = ") + QString::number(BoxNumber(q.month));
    }
    if (!q.cgComName.isEmpty()) w += QStringLiteral(" and a.CGComName like ") + QuotedLike(q.cgComName);
    if (!q.material.isEmpty()) w += QStringLiteral(" and b.sName like ") + QuotedLike(q.material);
    // Unlike ArapDetailSql(), both bounds are always added once the range is ticked, whatever the
    // boxes hold after the check.
    if (q.range) {
        checkRange(q);
        w += QStringLiteral(" and a.jsdate >= ") + QuotedStr(q.begin) + QStringLiteral(" and a.jsdate <= ") + QuotedStr(q.end);
    }
    // The join on machid is appended after the filters, and the order by has to come last. Without
    // byDate the text has no order by, so the server is free to return the rows in any order.
    return QStringLiteral(
               "select b.*,a.ContractNO,a.jsyear,a.jstype,a.jsdate,a.jsmonth,a.cgcomid, a.CGComName,a.billNO from Oper004 a,Oper0041 b ") +
           w + QStringLiteral(" and a.machid=b.machid  ") + (q.byDate ? QStringLiteral(" order by  a.jsdate,a.billno ") : QString());
}

// Sorts one payment into its column by the trimmed kind. A deposit of 500 gives dze 500 and pay 0,
// or pay 500 when keepPay is set; a kind that is not listed keeps pay 500 and leaves dze and jte
// at 0.
PaymentColumns SplitPayment(const QString& jsType, double payMoney, bool keepPay) {
    PaymentColumns c;
    c.pay = payMoney;
    const QString kind = jsType.trimmed();
    if (kind == QStringLiteral("保证金")) c.dze = payMoney;
    else if (kind == QStringLiteral("计提") || kind == QStringLiteral("其它")) c.jte = payMoney;
    else return c;
    // Reached for deposits and accruals alone, since other kinds have already returned with their
    // payment untouched.
    if (!keepPay) c.pay = 0;
    return c;
}

QStringList TotalLabels() { return {kMonthTotal, kYearTotal, kGrandTotal}; }

}  // namespace fundledger

// Looks the field up with findField() and tests for NULL first, so a result set without the column
// gives 0.
double fundledger::FieldNumber(const ClientDataSet& ds, const QString& name) {
    const Field* f = ds.findField(name);
    return f && !f->isNull() ? f->asFloat() : 0.0;
}

// RowKeyExists() has to run before the field is read: it makes the row's record current, and
// MachID is then taken from that record. The result is true for a row with a MachID even when no
// CallHandler is set.
bool fundledger::OpenRowVoucher(SettlementReport& report, int row, const QString& action) {
    framework::SheetBinder& b = report.Sheet();
    if (!b.MainDataSet || !b.RowKeyExists(row)) return false;
    const QString mach = core::FieldText(*b.MainDataSet, QStringLiteral("MachID")).trimmed();
    if (mach.isEmpty()) return false;
    if (report.CallHandler) report.CallHandler(action, {{core::RunField::MachID, mach}});
    return true;
}

// Works relative to the "Notes" cell, so the tick column may move within the template as long as
// it stays directly to its right. Without such a cell nothing changes, the button included.
void fundledger::ToggleTickColumn(SettlementReport& report, int records) {
    framework::SheetBinder& b = report.Sheet();
    int col = 0, row = 0;
    if (!b.LocateName(QStringLiteral("Notes"), &col, &row)) return;
    ++col;
    sheet::TCellGA& ga = b.CellEx();
    // A column counts as hidden by its flag or by a width of 0, as either one keeps it out of
    // sight.
    const bool hidden = ga.model().colHidden(col, b.ActiveSheet) || ga.getColWidth(0, col, b.ActiveSheet) <= 0;
    if (hidden) {
        ga.showCols(col, col);
        // Clearing the flag is not enough for a column whose width is 0, so it gets a width of its
        // own.
        if (ga.getColWidth(0, col, b.ActiveSheet) <= 0) ga.setColWidth(0, 60, col, b.ActiveSheet);
    } else {
        ga.hideCols(col, col);
    }
    // The variable still holds the state before the switch: a column that was hidden is now shown,
    // so the button becomes enabled.
    report.Controls.setEnabled(QStringLiteral("ToolBtnUnApplu"), hidden);
    // Runs on hiding as well as on showing, so each click sets all ticks back to 1. With no
    // records the header row alone is written.
    for (int r = b.FieldRow; r <= b.FieldRow + records; ++r) ga.setCellDouble(col, r, b.ActiveSheet, 1);
}

void fundledger::AddTickButtons(SettlementReport& report, std::function<void()> query) {
    framework::ControlSet& c = report.Controls;
    c.add(QStringLiteral("ToolBtnQuery"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("校核数据")).onClick = std::move(
        query);
    // The handler keeps a reference to the report, so the report must outlive its button; it does,
    // because the button belongs to the report's own Controls.
    c.add(QStringLiteral("ToolBtnUnApplu"), ControlKind::Button, QStringLiteral("PnlBotton"), QStringLiteral("确认校核")).onClick =
        [&report] { report.btnUnApplyClick(); };
    c.setEnabled(QStringLiteral("ToolBtnUnApplu"), false);
}

// ================================================================================================
// FundLedger

FundLedger::FundLedger(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile)
    : SettlementReport(env, caption, templateFile) {
    // Hides what most of the ledgers do without. This constructor runs before those of the derived
    // windows, which then turn back on what they need: btnCLPick in the voucher ledger, chkIndex
    // in the expense ledger.
    for (const char* name : {"edtKF", "EdtSubName", "btnCLPick", "chkIndex"}) Controls.setVisible(QString::fromLatin1(name), false);
    Controls.setCaption(QStringLiteral("EdtMaterialName"), QStringLiteral("科目/类别"));
    Controls.setCaption(QStringLiteral("EdtType"), QStringLiteral("摘要"));
    Controls.setVisible(QStringLiteral("BtnLookDetail"), true);
}

// Texts are trimmed here, so a box with nothing but spaces counts as empty in the SQL functions.
// chkIndex is read even where it is hidden; ExpenseDetailSql() is the one that uses it.
fundledger::FundQuery FundLedger::Query() const {
    fundledger::FundQuery q;
    auto text = [this](const char* name) { return Controls.text(QString::fromLatin1(name)).trimmed(); };
    q.comId = text("EdtComID");
    q.projId = text("edtProjID");
    q.cgComName = text("edtCGComName");
    q.material = text("EdtMaterialName");
    q.type = text("EdtType");
    q.yearMonth = Controls.checked(QStringLiteral("ChkNY"));
    q.year = text("EdtYear");
    q.month = text("EdtMonth");
    q.range = Controls.checked(QStringLiteral("chk3"));
    q.begin = text("medtBegin");
    q.end = text("medtEnd");
    q.byDate = Controls.checked(QStringLiteral("chkIndex"));
    return q;
}

// Must be called with the name the kind has in the result set. Total rows of the summary have an
// empty kind, so their payment goes neither to dze nor to jte.
void FundLedger::AddRowFields(ClientDataSet& ds, const QString& recNoName, const QString& kindField) {
    ds.addCalculatedField(recNoName, dataset::DataType::Integer);
    ds.addCalculatedField(QStringLiteral("dze"), dataset::DataType::Float);
    ds.addCalculatedField(QStringLiteral("jte"), dataset::DataType::Float);
    // Both names are captured by value because the handler is run long after this call has
    // returned. dze and jte are set only when they are not 0, which leaves them unset on ordinary
    // lines.
    ds.onCalcFields = [recNoName, kindField](ClientDataSet& d) {
        d.fieldByName(recNoName).setAsInteger(d.recNo());
        const fundledger::PaymentColumns c = fundledger::SplitPayment(core::FieldText(d, kindField),
                                                                      fundledger::FieldNumber(d, QStringLiteral("PayMoney")), true);
        if (c.dze != 0) d.fieldByName(QStringLiteral("dze")).setAsFloat(c.dze);
        if (c.jte != 0) d.fieldByName(QStringLiteral("jte")).setAsFloat(c.jte);
    };
}

// ================================================================================================
// TFrmARAPDetail

TFrmARAPDetail::TFrmARAPDetail(const framework::AncestorEnvironment& env)
    : FundLedger(env, QStringLiteral("收付明细"), QStringLiteral("ZJ支付单.cll")) {
    ARAPDetail.setName(QStringLiteral("ARAPDetail"));
    ARAPDetail.setProviderName(QStringLiteral("DSP_ARAPDetail"));
    AddRowFields(ARAPDetail, QStringLiteral("RecNO"), QStringLiteral("zjJSType"));
    FormName = QStringLiteral("FrmARAPDetail");
    Sheet().DigitKeyEntry = true;
    Controls.setCaption(QStringLiteral("edtCGComName"), QStringLiteral("往来单位"));
    Controls.setVisible(QStringLiteral("btnCLPick"), true);
    Controls[QStringLiteral("BtnLookDetail")].onClick = [this] { BtnLookDetailClick(); };
    fundledger::AddTickButtons(*this, [this] { ToolBtnQueryClick(); });
}

// The company comes from GetComID() in place of the company box that Query() reads; the other two
// ledgers keep the box.
QString TFrmARAPDetail::QuerySql() const {
    fundledger::FundQuery q = Query();
    q.comId = GetComID();
    return fundledger::ArapDetailSql(q);
}

void TFrmARAPDetail::btnQryExClick() {
    Controls.setEnabled(QStringLiteral("ToolBtnQuery"), CanAudit);
    // The dataset is assigned before SyncBinder(), and OpenRowVoucher() later reads MachID through
    // the binder's MainDataSet.
    MainDataSet = &ARAPDetail;
    SyncBinder();
    LastSql = QuerySql();
    {
        framework::ProgressScope progress(Env);
        Open(ARAPDetail, LastSql);
        Sheet().ShowDetailRows(ARAPDetail, framework::kStateReadOnly);
    }
    // Has to follow ShowDetailRows(), which fills the cells that are overwritten here.
    ShowMovedPayments();
    Sheet().CellEx().redraw();
    saveComboHistories();
}

// Changes sheet cells and leaves the dataset alone, so PayMoney keeps its real amount in the
// record. With FieldRow 5, a deposit in the third record gets its 0 in row 8.
void TFrmARAPDetail::ShowMovedPayments() {
    framework::SheetBinder& b = Sheet();
    int n = 0;
    for (ARAPDetail.first(); !ARAPDetail.eof(); ARAPDetail.next()) {
        ++n;
        const double pay = fundledger::FieldNumber(ARAPDetail, QStringLiteral("PayMoney"));
        const fundledger::PaymentColumns c = fundledger::SplitPayment(core::FieldText(ARAPDetail, QStringLiteral("zjJSType")), pay, false);
        // The amounts differ just for a deposit or accrual that is not 0, so other rows are not
        // written.
        if (c.pay != pay) b.SetColumnCell(QStringLiteral("N_PayMoney"), c.pay, 1, b.FieldRow + n);
    }
    ARAPDetail.first();
    // the total row adds the payments as shown
    b.FillRecordTotals();
}

void TFrmARAPDetail::BtnClearQryInfoClick() {
    for (const char* name : {"edtCGComName", "edtProjID", "EdtMaterialName", "EdtType"})
        Controls.setText(QString::fromLatin1(name), QString());
    FundLedger::BtnClearQryInfoClick();
}

// ================================================================================================
// TFrmARAPTotal

TFrmARAPTotal::TFrmARAPTotal(const framework::AncestorEnvironment& env)
    : FundLedger(env, QStringLiteral("收付统计"), QStringLiteral("ZJ支付统计.cll")) {
    // The union returns the kind under its own name, JSType, so no alias is needed as in the
    // voucher ledger.
    AddRowFields(CdsMaster, QStringLiteral("RecNo"), QStringLiteral("JSType"));
    Controls[QStringLiteral("BtnLookDetail")].onClick = [this] { BtnLookDetailClick(); };
}

QString TFrmARAPTotal::QuerySql() const { return fundledger::ArapTotalSql(Query()); }

void TFrmARAPTotal::AfterQuery() {
    framework::SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int red = ga.findColorIndex(qRgb(255, 0, 0), 1);
    const QStringList labels = fundledger::TotalLabels();
    // Finds the total rows by their text in the sheet, so it needs the filled rows. Records take
    // the rows from FieldRow + 1 to FieldRow + recordCount(); an empty result skips the loop.
    for (int row = b.FieldRow + 1; row <= b.FieldRow + CdsMaster.recordCount(); ++row)
        if (labels.contains(ga.getCellString(11, row, b.ActiveSheet))) ga.setCellBackColor(11, row, b.ActiveSheet, red);
}

// ================================================================================================
// TFrmRepExpenseDetail

TFrmRepExpenseDetail::TFrmRepExpenseDetail(const framework::AncestorEnvironment& env)
    : FundLedger(env, QStringLiteral("其它费用台帐"), QStringLiteral("FY其它费用台帐.cll")) {
    FinaExpense.setName(QStringLiteral("FinaExpense"));
    FinaExpense.setProviderName(QStringLiteral("DSP_FinaExpenseList"));
    // Adds the row number by itself instead of calling AddRowFields(), as this ledger does not
    // split payments into dze and jte.
    FinaExpense.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    FinaExpense.onCalcFields = [](ClientDataSet& d) { d.fieldByName(QStringLiteral("RecNO")).setAsInteger(d.recNo()); };
    Controls.setVisible(QStringLiteral("chkIndex"), true);
    // Ticked from the start, so the first query is already sorted by date and bill number.
    Controls.setChecked(QStringLiteral("chkIndex"), true);
    Controls.setVisible(QStringLiteral("BtnLookDetail"), false);
    Controls.setCaption(QStringLiteral("EdtMaterialName"), QStringLiteral("费用名称"));
    Controls.setCaption(QStringLiteral("EdtType"), QStringLiteral("费用科目"));
    Controls.setCaption(QStringLiteral("BtnEdit"), QStringLiteral("查看(&E)"));
}

QString TFrmRepExpenseDetail::QuerySql() const { return fundledger::ExpenseDetailSql(Query()); }

void TFrmRepExpenseDetail::btnQryExClick() {
    MainDataSet = &FinaExpense;
    SyncBinder();
    LastSql = QuerySql();
    {
        framework::ProgressScope progress(Env);
        // Closes the previous result first, so a repeated query starts from a closed dataset.
        FinaExpense.close();
        Open(FinaExpense, LastSql);
        Sheet().ShowDetailRows(FinaExpense, framework::kStateReadOnly);
    }
    Sheet().CellEx().redraw();
}

void TFrmRepExpenseDetail::CellExSelChanged(int, int row) {
    // the row's record becomes current
    Sheet().RowKeyExists(row);
}

void TFrmRepExpenseDetail::CellExMouseDClick(int, int row) {
    // Besides turning down rows without a record, this moves FinaExpense to the clicked row, which
    // the machid read below depends on.
    if (!Sheet().RowKeyExists(row)) return;
    // the expense window is handed the row's bill
    if (CallHandler)
        CallHandler(QStringLiteral("CostringPaymentInfo"),
                    {{core::RunField::MachID, core::FieldText(FinaExpense, QStringLiteral("machid"))}});
}

}  // namespace veltrane::contracts
