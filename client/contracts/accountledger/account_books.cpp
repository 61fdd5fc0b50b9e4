/*
 * Builds the procedure calls for the account ledger and the financial statements and shows their
 * results in spreadsheet templates. BookReport gathers the query boxes into a BookQuery, from
 * which the window in use makes one exec statement, opens it and fills the sheet. The tab index
 * serves both as the page sent to the server and as the choice of template, so it has to be set
 * before the query runs. The ledger lists its rows and chains their balances by formula; the
 * statements list rows on the first tab and fill named cells on the others.
 */
#include "accountledger/account_books.h"

#include "voucher/vouchers.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"

namespace veltrane::contracts {

using core::QuotedStr;

namespace books {

namespace {

// company, project, year and month, then the dates (the whole range when not ticked)
QString head(const char* proc, const BookQuery& q) {
    // An unticked range is sent as two far-apart dates instead of being left out, so the procedure
    // receives the same number of arguments either way.
    const QString begin = q.range ? q.begin : QStringLiteral("1900-1-1");
    const QString end = q.range ? q.end : QStringLiteral("2099-3-31");
    // For company C1, project P1, year 2024, month 3 and no range this gives: exec KMHZTJ
    // 'C1','P1', 2024,3,'1900-1-1','2099-3-31'. Callers append their further arguments, so the
    // order here is part of the procedures' interface.
    return QStringLiteral("exec ") + QLatin1String(proc) + QLatin1Char(' ') + QuotedStr(q.comId) + QLatin1Char(',') + QuotedStr(q.projId) +
           QStringLiteral(", ") + QString::number(fundledger::BoxNumber(q.year)) + QLatin1Char(',') +
           QString::number(fundledger::BoxNumber(q.month)) + QLatin1Char(',') + QuotedStr(begin) + QLatin1Char(',') + QuotedStr(end);
}

}  // namespace

QString LedgerSql(const BookQuery& q) {
    // The date boxes matter only with a ticked range, as head replaces them otherwise, so leftover
    // text in them does not block an open query.
    if (q.range) {
        core::CheckDateText(q.begin);
        core::CheckDateText(q.end);
    }
    return head("QryKMMX", q) + QLatin1Char(',') + QuotedStr(q.code) + QLatin1Char(',') + QuotedStr(q.name) + QLatin1Char(',') +
           QuotedStr(q.summary) + QStringLiteral(", ") + QString::number(q.page);
}

QString StatementSql(const BookQuery& q) { return head("KMHZTJ", q) + QStringLiteral(", ") + QString::number(q.page); }

// Row 7 gives AV6+L7-AI7. The column letters are fixed, so they must agree with the template's
// balance, debit and credit columns.
QString BalanceFormula(int row) { return QStringLiteral("AV%1+L%2-AI%2").arg(row - 1).arg(row); }

// The code becomes part of the cell name, so it is trimmed first: "1001 " gives M_KMQC1001 and
// M_KMQM1001, plus M_KMQMBNLJ1001 when the year-to-date amount is wanted.
QVector<NamedValue> StatementCells(const QString& costId, double qcje, double ye, double bnljye, bool yearToDate) {
    const QString code = costId.trimmed();
    QVector<NamedValue> out{{QStringLiteral("M_KMQC") + code, qcje}, {QStringLiteral("M_KMQM") + code, ye}};
    if (yearToDate) out.push_back({QStringLiteral("M_KMQMBNLJ") + code, bnljye});
    return out;
}

}  // namespace books

namespace {

double fieldNumber(const ClientDataSet& ds, const char* name) { return fundledger::FieldNumber(ds, QString::fromLatin1(name)); }

}  // namespace

// ================================================================================================
// BookReport

BookReport::BookReport(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile,
                       const QStringList& tabs, const QStringList& templates)
    : SettlementReport(env, caption, templateFile), Templates(templates) {
    // Tabs and Templates run in parallel: the position of a tab picks the template at the same
    // position.
    Tabs = tabs;
    // Hidden for both windows here; the derived constructors bring back the boxes they use.
    for (const char* name : {"edtCGComName", "EdtMaterialName", "EdtType", "btnCLPick", "edtKF", "EdtSubName", "ChkNY", "chkIndex"})
        Controls.setVisible(QString::fromLatin1(name), false);
}

// Takes the boxes as trimmed text, including those a window keeps hidden. Dates are not checked
// here; LedgerSql does that for a ticked range.
books::BookQuery BookReport::Query() const {
    books::BookQuery q;
    auto text = [this](const char* name) { return Controls.text(QString::fromLatin1(name)).trimmed(); };
    q.comId = GetComID();
    q.projId = GetProjID();
    q.year = text("EdtYear");
    q.month = text("EdtMonth");
    q.range = Controls.checked(QStringLiteral("chk3"));
    q.begin = text("medtBegin");
    q.end = text("medtEnd");
    q.code = text("edtCGComName");
    q.name = text("EdtMaterialName");
    q.summary = text("EdtType");
    q.page = TabIndex;
    return q;
}

// TabIndex is set first because Query passes it on as the page, and the template is bound before
// the query because the query writes into its cells.
void BookReport::tbc1Change(int tab) {
    TabIndex = tab;
    // A tab without a template of its own falls back to the first one, and an empty list gives an
    // empty name.
    SetTemplateFile(Templates.value(tab, Templates.value(0)));
    BindTemplate();
    btnQryExClick();
}

// Without a pick function, or when nothing was picked, the boxes keep their text. The values come
// back in the order the fields were asked for, code first and name second.
void BookReport::PickAccount() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmFinanceLogic"), {QStringLiteral("CostID"), QStringLiteral("CostName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edtCGComName"), picked->value(0));
    Controls.setText(QStringLiteral("EdtMaterialName"), picked->value(1));
}

// ================================================================================================
// TFrmFinaDetail

TFrmFinaDetail::TFrmFinaDetail(const framework::AncestorEnvironment& env)
    : BookReport(env, QStringLiteral("财务总账明细"), QStringLiteral("CW财务总账.cll"),
                 {QStringLiteral("总账表"), QStringLiteral("明细表")},
                 {QStringLiteral("CW财务总账.cll"), QStringLiteral("CW财务明细账.cll")}) {
    FormName = QStringLiteral("FrmFinaDetail");
    Sheet().DigitKeyEntry = true;
    ARAPDetail.setName(QStringLiteral("ARAPDetail"));
    ARAPDetail.setProviderName(QStringLiteral("DSP_ARAPDetail"));
    ARAPDetail.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    VoucherBill::AddDigitFields(ARAPDetail);
    // One handler serves both kinds of calculated field: the running row number and the digit
    // fields added just above.
    ARAPDetail.onCalcFields = [](ClientDataSet& d) {
        d.fieldByName(QStringLiteral("RecNO")).setAsInteger(d.recNo());
        VoucherBill::ARAPDetailCalcFields(d);
    };
    framework::ControlSet& c = Controls;
    // These three boxes were hidden by BookReport and return here under the captions of the
    // ledger.
    for (const auto& [name, caption] :
         {std::pair{"edtCGComName", "科目编号"}, std::pair{"EdtMaterialName", "科目名称"}, std::pair{"EdtType", "摘要信息"}}) {
        c.setVisible(QString::fromLatin1(name), true);
        c.setCaption(QString::fromLatin1(name), QString::fromUtf8(caption));
    }
    c.setVisible(QStringLiteral("btnCGCom"), true);
    c.setVisible(QStringLiteral("BtnLookDetail"), true);
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { BtnLookDetailClick(); };
    fundledger::AddTickButtons(*this, [this] { ToolBtnQueryClick(); });
}

void TFrmFinaDetail::FormCreate() {
    framework::ProgressScope progress(Env);
    // the ancestor's creation without a query
    QueryOnCreate = false;
    // The ancestor is named directly, so a FormCreate of a class in between would not run.
    // QueryOnCreate must be off before this call.
    TFrmAncestorExCellRep::FormCreate();
    // SyncBinder follows the change of MainDataSet so that the sheet works with the ledger rows.
    MainDataSet = &ARAPDetail;
    SyncBinder();
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    Controls.setEnabled(QStringLiteral("ToolBtnQuery"), CanAudit);
}

QString TFrmFinaDetail::QuerySql() const { return books::LedgerSql(Query()); }

void TFrmFinaDetail::btnQryExClick() {
    const books::BookQuery q = Query();
    // The statement is built before the dataset is closed, so a date that fails the check leaves
    // the earlier rows open.
    LastSql = books::LedgerSql(q);
    MainDataSet = &ARAPDetail;
    SyncBinder();
    {
        framework::ProgressScope progress(Env);
        ARAPDetail.close();
        Open(ARAPDetail, LastSql);
        Sheet().ShowDetailRows(ARAPDetail, framework::kStateReadOnly);
    }
    // The formulas go in after the rows are on the sheet, since they are placed by FieldRow and
    // the number of records.
    WriteBalanceFormulas();
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    Sheet().SetNamedCell(QStringLiteral("M_JSTYPE"), q.code + q.name);
    // The year shown comes from the first record, so the dataset is moved there; with no records
    // the year box is used.
    ARAPDetail.first();
    Sheet().SetNamedCell(QStringLiteral("M_JSYear"), ARAPDetail.isEmpty() ? q.year : core::FieldText(ARAPDetail, "JSYear"));
    Sheet().CellEx().redraw();
    saveComboHistories();
}

// Puts the balance formula on each record row. With FieldRow 5 and 3 records these are rows 6 to
// 8, the last one reading AV7+L8-AI8. Recalculation waits until the whole chain is written,
// because each balance depends on the row above.
void TFrmFinaDetail::WriteBalanceFormulas() {
    framework::SheetBinder& b = Sheet();
    const int col = b.NameColumn(QStringLiteral("N_YE"));
    if (col <= 0 || !ARAPDetail.active()) return;
    sheet::TCellGA& ga = b.CellEx();
    const int last = b.FieldRow + ARAPDetail.recordCount();
    for (int row = b.FieldRow + 1; row <= last; ++row) ga.setFormula(col, row, b.ActiveSheet, books::BalanceFormula(row));
    ga.recalculate(b.ActiveSheet);
}

void TFrmFinaDetail::BtnClearQryInfoClick() {
    for (const char* name : {"edtCGComName", "EdtMaterialName", "EdtType"}) Controls.setText(QString::fromLatin1(name), QString());
    BookReport::BtnClearQryInfoClick();
}

// ================================================================================================
// TFrmRepCWDetail

TFrmRepCWDetail::TFrmRepCWDetail(const framework::AncestorEnvironment& env)
    : BookReport(env, QStringLiteral("财务报表"), QStringLiteral("CW科目汇总表.cll"),
                 {QStringLiteral("科目汇总表"), QStringLiteral("资产负债表"), QStringLiteral("损益表")},
                 {QStringLiteral("CW科目汇总表.cll"), QStringLiteral("cw资产负债表.cll"), QStringLiteral("cw损益表.cll")}) {
    FormName = QStringLiteral("FrmRepCWDetail");
    CdsMaster.setProviderName(QStringLiteral("DSP_PickData"));
    Controls.setVisible(QStringLiteral("btnCLPick"), true);
    Controls.setVisible(QStringLiteral("BtnLookDetail"), false);
}

QString TFrmRepCWDetail::QuerySql() const { return books::StatementSql(Query()); }

// Tab 0 lists the accounts as rows. The other tabs have a fixed layout in which each record fills
// two named cells, or three on tab 2, where the year-to-date amount is added.
void TFrmRepCWDetail::btnQryExClick() {
    LastSql = QuerySql();
    framework::SheetBinder& b = Sheet();
    {
        framework::ProgressScope progress(Env);
        CdsMaster.close();
        Open(CdsMaster, LastSql);
        if (TabIndex == 0) {
            ShowRows();
        } else {
            for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next())
                for (const books::NamedValue& v :
                     books::StatementCells(core::FieldText(CdsMaster, "CostID"), fieldNumber(CdsMaster, "qcje"),
                                           fieldNumber(CdsMaster, "YE"), fieldNumber(CdsMaster, "bnljye"), TabIndex == 2))
                    b.SetNamedCellAs(v.name, v.value, 1);  // an account without a cell is left out
            // Recalculated once after the last cell, so that formulas in the template use the
            // complete set of amounts.
            b.CellEx().recalculate(b.ActiveSheet);
        }
    }
    b.SetNamedCell(QStringLiteral("M_ProjName"), QStringLiteral("单位名称：") + Controls.text(QStringLiteral("edtProjName")));
    // The period is the text of the two boxes as it stands, whether or not the range was ticked
    // for the query.
    b.SetNamedCell(QStringLiteral("M_JSDate"), Controls.text(QStringLiteral("medtBegin")).trimmed() + QLatin1Char('~') +
                                                   Controls.text(QStringLiteral("medtEnd")).trimmed());
    b.CellEx().redraw();
    saveComboHistories();
    // whatever the query left open, the progress display closes
    if (Env.endProgressBy) Env.endProgressBy(10);
}

}  // namespace veltrane::contracts
