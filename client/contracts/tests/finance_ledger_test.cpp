// The receivables and payables ledgers without a display, over the demo database in process: the
// line ledger's query text, the summaries' arguments (category, project level, year and month),
// the drill-down into the line ledger and the merge and change of counterparties.
#include "finance_support.h"
#include "ledger/arap_ledgers.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Walks the dataset from its first record and returns one field as text, in record order; an empty
// dataset gives an empty list. The cursor is left at the end, so a caller that needs a current
// record must position it again.
QStringList column(dataset::ClientDataSet& ds, const char* name) {
    QStringList out;
    ds.first();
    while (!ds.eof()) {
        out << ds.fieldByName(QString::fromUtf8(name)).asString();
        ds.next();
    }
    return out;
}

TEST(ArapLineLedger, QueriesTheLinesOfACounterpartyQuotedAndDated) {
    FinanceFixture fx;
    TFrmCGComARAPDetail w(fx.env);
    w.FormCreate();
    // The blanks around the name must not reach the server: the query text below carries 'GYS002'
    // trimmed.
    w.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral(" GYS002 "));
    w.Controls.setChecked(QStringLiteral("ChkNy"), false);
    w.btn1Click();
    EXPECT_EQ(w.LastSql, QStringLiteral("exec GetCGComARAPTotal '01', '01001G', 'GYS002', 0, 0, '', '', 3"));
    EXPECT_TRUE(column(w.CdsMaster, "sType").contains(QStringLiteral("资金收支")));
    EXPECT_TRUE(column(w.CdsMaster, "MachID").contains(QStringLiteral("1{DEMO-FV-0001}")));
    // a ticked range sends both dates; a quote stays inside one value
    w.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("O'Neil"));
    // chk3 goes with the two dates, ChkNy with the year and month. With the ranges off, the same
    // places hold empty strings and zeros.
    w.Controls.setChecked(QStringLiteral("chk3"), true);
    w.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2026-11-01"));
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-11-30"));
    w.Controls.setChecked(QStringLiteral("ChkNy"), true);
    w.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    w.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    w.btn1Click();
    // The quote in the name is doubled, so the server reads 'O''Neil' as one literal. Year and
    // month go out as bare numbers, the dates as quoted text.
    EXPECT_EQ(w.LastSql, QStringLiteral("exec GetCGComARAPTotal '01', '01001G', 'O''Neil', 2026, 11, '2026-11-01', '2026-11-30', 3"));
    EXPECT_EQ(w.CdsMaster.recordCount(), 0);
    // an invalid date queries nothing
    const int sent = fx.financeSql.size();
    // chk3 is still ticked from the step before, so the end date counts, and month 13 with day 45
    // is no date.
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-13-45"));
    EXPECT_ANY_THROW(w.btn1Click());
    // An unchanged count of sent texts shows that the refusal comes before the query goes out.
    EXPECT_EQ(fx.financeSql.size(), sent);
}

TEST(ArapSummaries, CategoryProjectLevelAndYearMonthArguments) {
    FinanceFixture fx;
    // Level 87 hides chkProj, so unticking it changes nothing and the project is still sent. At 88
    // the box counts: ticked sends 01001G, unticked sends an empty project.
    struct Case {
        int projLevel;
        bool untick;
        const char* project;
    } cases[] = {{87, true, "01001G"}, {88, false, "01001G"}, {88, true, ""}};
    for (const Case& c : cases) {
        // Set before the window is built, because the visibility of chkProj is checked even before
        // FormCreate.
        fx.session.Record().UserProjLevel = c.projLevel;
        TFrmCGComARAPTotal w(fx.env);
        EXPECT_EQ(w.Controls.visible(QStringLiteral("chkProj")), c.projLevel > 87);
        w.FormCreate();
        if (c.untick) w.Controls.setChecked(QStringLiteral("chkProj"), false);
        w.Controls.setText(QStringLiteral("EdtType"), QStringLiteral("机械租赁"));
        w.btnQryExClick();
        ASSERT_FALSE(fx.arapCalls.empty());
        // The category typed as text arrives as type 40, the second argument of the arapTotal call
        // the fixture records.
        EXPECT_EQ(fx.arapCalls.back().second, 40);
        EXPECT_EQ(fx.arapCalls.back().first.projId, QString::fromLatin1(c.project)) << c.projLevel;
        EXPECT_EQ(fx.arapCalls.back().first.year, 0);
    }
    fx.session.Record().UserProjLevel = 99;
    TFrmCGComARAPMonthTotal m(fx.env);
    m.FormCreate();
    m.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    m.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    m.Controls.setChecked(QStringLiteral("ChkNY"), false);
    m.btnQryExClick();
    // The fixture records -1 for arapDetail, so the monthly summary is shown to use that call and
    // not arapTotal.
    EXPECT_EQ(fx.arapCalls.back().second, -1);
    // The boxes hold 2026 and 11, yet with ChkNY off both go out as 0; ticking it below sends them
    // unchanged.
    EXPECT_EQ(fx.arapCalls.back().first.year, 0);
    EXPECT_EQ(fx.arapCalls.back().first.month, 0);
    m.Controls.setChecked(QStringLiteral("ChkNY"), true);
    m.btnQryExClick();
    EXPECT_EQ(fx.arapCalls.back().first.year, 2026);
    EXPECT_EQ(fx.arapCalls.back().first.month, 11);
}

// The sheet row whose key is `key`.
int rowOf(framework::TFrmAncestorExCell& w, const QString& key) {
    framework::SheetBinder& b = w.Sheet();
    for (int r = b.FieldRow + 1; r < b.FieldRow + 200; ++r)
        if (b.RowKey(r) == key) return r;
    return -1;
}

TEST(ArapSummaries, DrillDownIntoTheLinesOfTheRow) {
    FinanceFixture fx;
    TFrmCGComARAPMonthTotal m(fx.env);
    std::unique_ptr<TFrmQryCGComARAPDetail> shown;
    // Takes ownership of the detail window, which keeps it alive after the double click returns so
    // that its query and rows can be read.
    m.ShowDetail = [&](std::unique_ptr<TFrmQryCGComARAPDetail> d) { shown = std::move(d); };
    m.FormCreate();
    m.Controls.setChecked(QStringLiteral("chk3"), false);
    m.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("CG002"));
    m.btnQryExClick();
    // CG002's months: 2024-02, 2024-03, 2026-11 and 2026-12
    const int row = rowOf(m, QStringLiteral("CG002-2026-12"));
    ASSERT_EQ(row, m.Sheet().FieldRow + 4);
    m.CellExMouseDClick(2, row);
    ASSERT_TRUE(shown);
    // The drill-down leaves the counterparty's id in the session, while the window's box shows its
    // name.
    EXPECT_EQ(fx.session.Record().CGComID, QStringLiteral("CG002"));
    EXPECT_EQ(shown->Controls.text(QStringLiteral("EdtCGComName")), QStringLiteral("华北建材贸易有限公司"));
    EXPECT_TRUE(shown->LastSql.contains(QStringLiteral(", 2026, 12, '', '', 3"))) << shown->LastSql.toStdString();
    EXPECT_EQ(column(shown->CdsMaster, "MachID"), QStringList{QStringLiteral("4{DEMO-FV-0004}")});
    // a row without a result row does nothing
    shown.reset();
    m.CellExMouseDClick(2, 1);
    // The pointer was emptied just before, so null here means ShowDetail was not called.
    EXPECT_FALSE(shown);
}

TEST(ArapSummaries, MergeAndChangeOfCounterparties) {
    FinanceFixture fx;
    TFrmCGComARAPTotal w(fx.env);
    w.FormCreate();
    const int row = rowOf(w, QStringLiteral("CG002"));
    ASSERT_EQ(row, w.Sheet().FieldRow + 3);  // after the project's own 01001G and CG001
    // The two buttons take no row argument; they act on the row of the current cell, so the cursor
    // has to be moved first.
    w.Sheet().CellEx().moveToCell(2, row);
    w.BtnROpenClick();
    ASSERT_FALSE(fx.financeSql.isEmpty());
    // The last argument tells the two operations apart. With 1, CG002 is both source and target
    // and the target name is empty; the picked change below sends 2 with the new id and name.
    EXPECT_EQ(fx.financeSql.back(), QStringLiteral("Exec BGCGComName '01', '01001G','CG002','华北建材贸易有限公司','CG002','',1"));
    // data level 8: nothing; 9: the picked counterparty takes the business
    const int sent = fx.financeSql.size();
    fx.session.Record().UserDataLevel = 8;
    w.PickTarget = [](QString* id, QString* name) {
        *id = QStringLiteral("CG009");
        *name = QStringLiteral("新单位");
        return true;
    };
    w.BtnInsertClick();
    EXPECT_EQ(fx.financeSql.size(), sent);
    fx.session.Record().UserDataLevel = 9;
    w.BtnInsertClick();
    EXPECT_EQ(fx.financeSql.back(), QStringLiteral("Exec BGCGComName '01', '01001G','CG002','华北建材贸易有限公司','CG009','新单位',2"));
    // Read from the table itself, so the procedure must have moved the vouchers and not just been
    // sent.
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina001 where CGComID='CG009'")), 2);
}

}  // namespace
