// The monthly import window's rules over the demo database in process: one month and one record
// type per window, posting with the year and month of the boxes, the query by page, "全删" of the
// month and type, and the boxes refused when they hold no whole number.
#include "boq_support.h"
#include "veltrane/boq/monthly.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// Starts from five emptied tables and seeds four records into each. M6-3 and M6-3B match type 6 in
// March; M5-3 differs from them just in type and M6-2 just in month, so a query that loses either
// condition shows a row too many.
struct MonthlyFixture : BoqFixture {
    MonthlyFixture() {
        // The clock is fixed before a window is made, because the year and month boxes open on it:
        // 2026 and 3.
        now = QDateTime(QDate(2026, 3, 15), QTime(9, 0));
        for (const char* t : {"Base530", "Base531", "Base533", "Base501", "Base500"})
            server.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(t)));
        row("M5-3", 5, 2026, 3);
        row("M6-3", 6, 2026, 3);
        row("M6-2", 6, 2026, 2);
        row("M6-3B", 6, 2026, 3);
    }
    // Puts one record with the same MachID into all five tables, so a single id list serves for
    // each page. The shared values stop after the month; each statement adds its own columns and
    // the closing bracket.
    void row(const char* id, int type, int year, int month) {
        const QString v = QStringLiteral("'%1','01','01001G001P',%2,%3,%4").arg(QString::fromLatin1(id)).arg(type).arg(year).arg(month);
        // The id also serves as SubProjID here, which lets a test find the row by either column.
        server.exec(QStringLiteral("insert into Base530 (MachID,ComID,ProjID,iType,JSYear,JSMonth,SubProjID,SubProjName,ysl) values (") +
                    v + QStringLiteral(",'") + QString::fromLatin1(id) + QStringLiteral("','清单',1)"));
        server.exec(
            QStringLiteral("insert into Base531 (MachID,ComID,ProjID,iType,JSYear,JSMonth,SubProjID,StandardNO,SubProjName) values (") + v +
            QStringLiteral(",'") + QString::fromLatin1(id) + QStringLiteral("','A1','定额')"));
        server.exec(QStringLiteral("insert into Base533 (MachID,ComID,ProjID,iType,JSYear,JSMonth,MaterialID,SName) values (") + v +
                    QStringLiteral(",'C1','砂')"));
        server.exec(QStringLiteral("insert into Base500 (MachID,ComID,ProjID,iType,JSYear,JSMonth,mc) values (") + v +
                    QStringLiteral(",'税金')"));
        server.exec(QStringLiteral("insert into Base501 (MachID,ComID,ProjID,iType,JSYear,JSMonth,mc) values (") + v +
                    QStringLiteral(",'措施')"));
    }
    // The type and caption travel through the run variables, so they are set before the model is
    // made, and the hooks are handed over before FormCreate, which already loads the data. The
    // caption is stored as GBK bytes.
    std::unique_ptr<MonthlyImportModel> openMonthly(const char* type) {
        core::RunVars().TheType = type;
        core::RunVars().CaptionName = os::toGbk(QStringLiteral("月度计划"));
        auto m = std::make_unique<MonthlyImportModel>(env);
        m->Hooks = hooks();
        m->FormCreate();
        return m;
    }
};

// Sorted, so that comparisons do not depend on the order in which the server returns the rows.
QStringList ids(ClientDataSet& ds) {
    QStringList out;
    for (int r = 0; r < ds.rowsShown(); ++r) out << ds.textAt(r, ds.fieldByName(QStringLiteral("MachID")).index());
    out.sort();
    return out;
}

}  // namespace

TEST(MonthlyImport, OpensOnItsMonthAndTypeOnly) {
    MonthlyFixture f;
    auto m = f.openMonthly("6");
    EXPECT_EQ(m->Controls.text(QStringLiteral("EdtYear")), QStringLiteral("2026"));
    EXPECT_EQ(m->Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    EXPECT_EQ(m->Controls[QStringLiteral("EdtYear")].tag, 99);
    EXPECT_EQ(m->Bills.providerName(), QStringLiteral("DSP_Base230"));
    EXPECT_EQ(m->Fees.providerName(), QStringLiteral("DSP_Base200"));
    EXPECT_EQ(m->Measures.providerName(), QStringLiteral("DSP_Base201"));
    // Of the four seeded records, M5-3 falls out by its type and M6-2 by its month.
    EXPECT_EQ(ids(m->Bills), (QStringList{QStringLiteral("M6-3"), QStringLiteral("M6-3B")}));
    EXPECT_EQ(ids(m->Fees), (QStringList{QStringLiteral("M6-3"), QStringLiteral("M6-3B")}));
    // "清空(&G)" leaves the boxes
    m->BtnClearQryInfoClick();
    EXPECT_EQ(m->Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
}

TEST(MonthlyImport, QueriesByPageWithTheMonthAndType) {
    MonthlyFixture f;
    auto m = f.openMonthly("6");
    // Setting the box loads nothing by itself; the button below runs the query for the page then
    // in front. The loop therefore visits all five pages, and each must come down to the one type
    // 6 record of February.
    m->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("2"));
    struct Case {
        int page;
        ClientDataSet* ds;
    } cases[] = {{PageBills, &m->Bills},
                 {PageQuotas, &m->Quotas},
                 {PageMaterials, &m->Materials},
                 {PageMeasures, &m->Measures},
                 {PageFees, &m->Fees}};
    for (const Case& c : cases) {
        m->Page = c.page;
        m->Btnbtn1Click();
        EXPECT_EQ(ids(*c.ds), QStringList{QStringLiteral("M6-2")}) << c.page;
        EXPECT_TRUE(c.ds->commandText().contains(QStringLiteral(" and iType=6 and JSYear=2026 and JSMonth=2"))) << c.page;
    }
    // apostrophes in both search boxes reach the server quoted
    m->Controls.setText(QStringLiteral("EasyID"), QStringLiteral("o'k"));
    // The second box holds text that would widen the condition if it were pasted in as it stands.
    // No rows and no error on all five pages show that it stays inside its literal.
    m->Controls.setText(QStringLiteral("edt2"), QStringLiteral("x' or '1'='1"));
    for (const Case& c : cases) {
        m->Page = c.page;
        m->Btnbtn1Click();
        EXPECT_EQ(c.ds->recordCount(), 0) << c.page;
        EXPECT_TRUE(c.ds->commandText().contains(QStringLiteral("'%o''k%'"))) << c.page;
    }
    // The list of earlier searches keeps the text as typed, with one apostrophe; the doubling
    // belongs to the SQL text.
    EXPECT_TRUE(m->Controls[QStringLiteral("EasyID")].items.contains(QStringLiteral("o'k")));
}

TEST(MonthlyImport, PostsCarryTheBoxesAndTheType) {
    MonthlyFixture f;
    auto m = f.openMonthly("6");
    // The rows on show are March's, but the box now says 4. The posts below must take their month
    // from the box as it stands then, not from the loaded rows.
    m->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    m->Bills.append();
    m->Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("四月清单"));
    m->Bills.post();
    m->Measures.append();
    m->Measures.fieldByName(QStringLiteral("mc")).setAsString(QStringLiteral("四月措施"));
    m->Measures.post();
    // the execution-kind boxes change nothing lasting
    m->Page = PageBills;
    m->CheckBox3Click(2);
    EXPECT_EQ(m->Bills.fieldByName(QStringLiteral("iType")).asInteger(), 6);
    EXPECT_EQ(m->Bills.fieldByName(QStringLiteral("JSMonth")).asInteger(), 4);
    EXPECT_EQ(ids(m->Bills).size(), 3);  // the grid still shows March's rows and the new one
    // Until this call the posted rows are held in the client datasets; the counts that follow ask
    // the server.
    m->BtnApplyClick();
    EXPECT_EQ(
        f.count(QStringLiteral("select count(*) from Base530 where SubProjName='四月清单' and iType=6 and JSYear=2026 and JSMonth=4")), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base501 where mc='四月措施' and iType=6 and JSYear=2026 and JSMonth=4")), 1);
    // A count above 0 would mean that the click on the execution-kind box had written another type
    // into the March row M6-3.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base530 where iType<>6 and JSMonth=3 and SubProjID='M6-3'")), 0);
}

TEST(MonthlyImport, BoxesThatAreNoWholeNumberAreRefusedBeforeAnySql) {
    struct Case {
        const char* year;
        const char* month;
        const char* message;
    } cases[] = {{"", "3", "系统提示：[年份] 不能为空，请检查并且输入！"},
                 {"2026", "", "系统提示：[月份] 不能为空，请检查并且输入！"},
                 {"20x6", "3", "系统提示：[年份] 必须是1到9999之间的整数，请检查并且输入！"},
                 {"2026", "3 or 1=1", "系统提示：[月份] 必须是1到12之间的整数，请检查并且输入！"},
                 {"2026", "13", "系统提示：[月份] 必须是1到12之间的整数，请检查并且输入！"}};
    // A new fixture for each case keeps the recorded statements and message boxes of one case out
    // of the next.
    for (const Case& c : cases) {
        MonthlyFixture f;
        auto m = f.openMonthly("6");
        m->Controls.setText(QStringLiteral("EdtYear"), QString::fromUtf8(c.year));
        m->Controls.setText(QStringLiteral("EdtMonth"), QString::fromUtf8(c.month));
        // The text of the last good query is kept for comparison: a refused query must leave it as
        // it was, so the check has to come before the new command text is set.
        const QString before = m->Bills.commandText();
        EXPECT_ANY_THROW(m->Btnbtn1Click()) << c.year << c.month;
        EXPECT_EQ(m->Bills.commandText(), before);
        // The confirmation is answered with yes in advance, so a delete that sends no statement
        // was stopped by the boxes and not by a declined question.
        f.boxes.answers = {core::IDYES};
        EXPECT_ANY_THROW(m->BtnDelClick());
        EXPECT_TRUE(f.statements.isEmpty());
        m->Bills.append();
        m->Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("x"));
        EXPECT_ANY_THROW(m->Bills.post());
        EXPECT_EQ(m->Bills.state(), dataset::DataSetState::Insert);  // the post is abandoned
        // Read once after the three attempts, so it is the last text shown, that of the refused
        // post.
        EXPECT_EQ(f.lastText(), QString::fromUtf8(c.message));
    }
}

TEST(MonthlyImport, DeleteAllKeepsOtherTypesAndMonthsAndDropsPendingChanges) {
    MonthlyFixture f;
    // The audit mark is set on the server before the window loads, making M6-3B the audited row of
    // the month and type about to be deleted.
    f.server.exec(QStringLiteral("update Base530 set IsAudi=1 where MachID='M6-3B'"));
    auto m = f.openMonthly("6");
    m->Bills.append();
    m->Bills.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("未保存"));
    // Posted but not applied: the row exists in the dataset's list of changes and the server does
    // not know it yet.
    m->Bills.post();
    f.boxes.answers = {core::IDYES};
    m->BtnDelClick();
    ASSERT_EQ(f.statements.size(), 1);  // one text of five statements
    // Four line breaks separate the five statements, which go to the server together in one call.
    EXPECT_EQ(f.statements[0].count(QStringLiteral("\r\n")), 4);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base530 where MachID='M6-3'")), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base500 where MachID='M6-3'")), 0);
    // Each survivor has its own reason: M5-3 is of another type, M6-2 of another month, and M6-3B
    // is audited.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base530 where MachID in ('M5-3','M6-2','M6-3B')")), 3);
    EXPECT_EQ(m->Bills.changeCount(), 0);
    EXPECT_EQ(ids(m->Bills), QStringList{QStringLiteral("M6-3B")});
    // If the delete had left the unsaved row among the pending changes, this apply would insert it
    // into the month just emptied.
    m->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base530 where SubProjName='未保存'")), 0);
}
