// The fund plan list's rules without a display, over the demo database in process: the project
// boxes and conditions by project level, the query of the boxes, paging and its bounds, the page
// and date boxes, and opening the plan of a row.
#include "contract_support.h"
#include "fundplans/fund_plans.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Runs the list's form object without a window. Actions the form asks for are recorded by name in
// place of being run, so a test can tell which window would have opened.
struct PlanList : ContractFixture {
    QStringList actions;
    std::unique_ptr<TFrmAPListList> list;
    // The list as a user of the level opens it.
    TFrmAPListList& open(int level) {
        // The level must be in the session before FormCreate, which sets up the boxes by it and
        // runs the first query.
        session.Record().UserProjLevel = level;
        list = std::make_unique<TFrmAPListList>(env);
        // The lambda keeps this object's address, so a PlanList must stay where it is while its
        // list is in use.
        list->ExecuteAction = [this](const QString& a) { actions << a; };
        list->FormCreate();
        return *list;
    }
    // Counts with the session's own company filter, which gives the number of plans the list may
    // show when no box narrows it.
    int visiblePlans() { return count(QStringLiteral("select count(*) from jh001 where ") + session.Record().GetComFilter()); }
    QString label() const { return list->Controls[QStringLiteral("lblTotal")].caption; }
    // Goes through the named control as a user's click does. The test of an invalid date calls the
    // handler itself and catches the exception.
    void query() { list->Controls.click(QStringLiteral("btnQryEx")); }
};

}  // namespace

TEST(FundPlanList, ProjectBoxesAndConditionsFollowTheProjectLevel) {
    struct Case {
        int level;
        bool free;
    };
    // 77 and 78 are the two sides of the border: at 77 the project is bound, from 78 it can be
    // changed. 99 is the level the other tests here use.
    for (const Case& k : {Case{77, false}, Case{78, true}, Case{99, true}}) {
        SCOPED_TRACE(k.level);
        PlanList fx;
        TFrmAPListList& l = fx.open(k.level);
        EXPECT_EQ(l.Controls.text(QStringLiteral("edt4")), QStringLiteral("01001G"));
        EXPECT_EQ(l.Controls.text(QStringLiteral("edt5")), QStringLiteral("示范大厦工程"));
        for (const char* box : {"edt4", "edt5"}) EXPECT_EQ(l.Controls[QString::fromLatin1(box)].readOnly, !k.free) << box;
        for (const char* c : {"chkgs", "chkxm", "btnProj"}) EXPECT_EQ(l.Controls[QString::fromLatin1(c)].enabled, k.free) << c;
        EXPECT_TRUE(l.Controls.checked(QStringLiteral("chkgs")));
        EXPECT_TRUE(l.Controls.checked(QStringLiteral("chkxm")));
        // "清空" empties the project boxes only for the free levels
        l.Controls.setText(QStringLiteral("edt2"), QStringLiteral("示范"));
        l.BtnClearQryInfoClick();
        // The company box is emptied at each level, which shows that the button did its work at 77
        // too and spared just the project boxes.
        EXPECT_EQ(l.Controls.text(QStringLiteral("edt2")), QString());
        EXPECT_EQ(l.Controls.text(QStringLiteral("edt4")).isEmpty(), k.free);
        EXPECT_EQ(l.Controls.text(QStringLiteral("edt5")).isEmpty(), k.free);
    }
}

TEST(FundPlanList, BothConditionsOnWithBlankBoxesListEveryVisiblePlan) {
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    // created on the current project: its plans only
    const int project = fx.count(QStringLiteral("select count(*) from jh001 where ProjID like '01001G%'"));
    // No query was clicked yet: FormCreate fills the list by itself, with the project box already
    // set to 01001G.
    EXPECT_EQ(l.TotalRecordCount, project);
    ASSERT_EQ(project, 165);  // JH34-01 and the 164 numbered plans
    l.BtnClearQryInfoClick();
    // The ticks must survive the clearing; otherwise the full list below would come from
    // conditions switched off and not from blank boxes.
    ASSERT_TRUE(l.Controls.checked(QStringLiteral("chkgs")));
    ASSERT_TRUE(l.Controls.checked(QStringLiteral("chkxm")));
    fx.query();
    EXPECT_EQ(l.TotalRecordCount, fx.visiblePlans());
    EXPECT_EQ(l.TotalRecordCount, project + 2);  // the two plans of 01002G too
    // A blank box leaves its condition out altogether. A like '%' in its place would drop rows
    // whose column is null.
    EXPECT_FALSE(l.LastSql.contains(QStringLiteral("ProjID like")));
    EXPECT_FALSE(l.LastSql.contains(QStringLiteral("comname like")));
    EXPECT_TRUE(l.LastSql.startsWith(
        QStringLiteral("select AID,ComID,IsAudi,ReportNo,ProjID,ProjName,OperaterID,ContractID,qcje,qmje from jh001 ")));
    // a condition ticked off ignores its box
    l.Controls.setText(QStringLiteral("edt4"), QStringLiteral("01002G"));
    fx.query();
    EXPECT_EQ(l.TotalRecordCount, 2);
    // The box still holds 01002G, so going from 2 rows back to all visible plans is the effect of
    // the tick alone.
    l.Controls.setChecked(QStringLiteral("chkxm"), false);
    fx.query();
    EXPECT_EQ(l.TotalRecordCount, fx.visiblePlans());
}

TEST(FundPlanList, PagesAreNumberedAndBounded) {
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    const int total = l.TotalRecordCount;
    // The second page therefore holds 165 - 150 = 15 rows, numbered 151 to 165.
    ASSERT_EQ(total, 165);  // two pages of 150
    EXPECT_EQ(fx.label(), QStringLiteral("已列出150条;共%1条").arg(total));
    l.CdsMaster.first();
    EXPECT_EQ(l.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 1);
    // the last page: rows numbered on from the first page
    l.BtnNextPageClick();
    EXPECT_EQ(l.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("2"));
    EXPECT_EQ(fx.label(), QStringLiteral("已列出%1条;共%2条").arg(total - 150).arg(total));
    l.CdsMaster.first();
    EXPECT_EQ(l.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), 151);
    l.CdsMaster.last();
    EXPECT_EQ(l.CdsMaster.fieldByName(QStringLiteral("RecNO")).asInteger(), total);
    // no page after the last, none before the first
    const QString sql = l.LastSql;
    // Page 2 is the last page, so the box has to stay at 2.
    l.BtnNextPageClick();
    EXPECT_EQ(l.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("2"));
    l.BtnPirPageClick();
    EXPECT_EQ(l.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    EXPECT_EQ(l.CdsMaster.recordCount(), 150);
    l.BtnPirPageClick();
    EXPECT_EQ(l.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    // This text was kept while page 2 was shown and is unchanged on page 1: the page is not part
    // of LastSql.
    EXPECT_EQ(l.LastSql, sql);
}

TEST(FundPlanList, PageBoxesTakeWholeNumbersOnly) {
    // The first two columns are typed, the other three expected after the query. Page and size are
    // judged separately: an unusable page becomes 1 and an unusable size 150. The pair 2 and 100
    // is valid and kept, leaving 165 - 100 = 65 rows.
    const struct {
        const char* page;
        const char* size;
        const char* pageAfter;
        const char* sizeAfter;
        int rows;  // of the project's 165 plans
    } cases[] = {{"abc", "150", "1", "150", 150},
                 {"0", "x1", "1", "150", 150},
                 {"-2", "0", "1", "150", 150},
                 {"2", "100", "2", "100", 65},
                 {"1;", "15 0", "1", "150", 150}};
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    // The cases share one list, so each sets both boxes and does not depend on what the case
    // before left in them.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.page);
        l.Controls.setText(QStringLiteral("EdtPage"), QString::fromLatin1(k.page));
        l.Controls.setText(QStringLiteral("EdtPageSize"), QString::fromLatin1(k.size));
        fx.query();
        EXPECT_EQ(l.Controls.text(QStringLiteral("EdtPage")), QString::fromLatin1(k.pageAfter));
        EXPECT_EQ(l.Controls.text(QStringLiteral("EdtPageSize")), QString::fromLatin1(k.sizeAfter));
        EXPECT_EQ(l.CdsMaster.recordCount(), k.rows);
    }
}

TEST(FundPlanList, QuotesInTheBoxesArriveAsOneValue) {
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    l.Controls.setText(QStringLiteral("edt4"), QStringLiteral("01' or '1'='1"));
    l.Controls.setText(QStringLiteral("edt2"), QStringLiteral("示'范"));
    fx.query();
    // Each quote inside the value is doubled and stays within the literal. The project is matched
    // from its beginning, with % at the end only; the company name is matched anywhere, with % on
    // both sides.
    EXPECT_TRUE(l.LastSql.contains(QStringLiteral("ProjID like '01'' or ''1''=''1%'"))) << l.LastSql.toStdString();
    EXPECT_TRUE(l.LastSql.contains(QStringLiteral("comname like '%示''范%'"))) << l.LastSql.toStdString();
    EXPECT_EQ(l.TotalRecordCount, 0);
    EXPECT_EQ(l.CdsMaster.recordCount(), 0);
}

TEST(FundPlanList, AnInvalidDateRunsNoQuery) {
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    EXPECT_EQ(l.Controls.text(QStringLiteral("medtBegin")), QStringLiteral("2024-01-01"));
    EXPECT_EQ(l.Controls.text(QStringLiteral("medtEnd")), QStringLiteral("2024-12-31"));
    // The project is changed as well, so that a query run in spite of the bad date would show:
    // LastSql would differ and the total would drop from 165 to 2.
    l.Controls.setText(QStringLiteral("edt4"), QStringLiteral("01002G"));
    l.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-13-40"));
    const QString sql = l.LastSql;
    try {
        l.btnQryExClick();
        // Reached when the handler returned without an exception, that is, when the bad date was
        // accepted.
        ADD_FAILURE() << "no refusal";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("日期不正确,请检查!"));
    }
    EXPECT_EQ(l.LastSql, sql);
    EXPECT_EQ(l.TotalRecordCount, 165);  // still the rows of the query before
}

TEST(FundPlanList, ARowOpensItsPlanAndAnEmptyListNothing) {
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    // The double click below acts on the current row, which this sets.
    ASSERT_TRUE(l.CdsMaster.locate(QStringLiteral("ContractID"), QStringLiteral("JH220-007")));
    EXPECT_EQ(l.CdsMaster.fieldByName(QStringLiteral("htzt")).asString(), QStringLiteral("已审核"));
    EXPECT_EQ(l.CdsMaster.fieldByName(QStringLiteral("ReportNo")).asInteger(), 8);
    l.DBGEHMasterDblClick();
    // The action carries just a name, so the chosen plan is handed over through the session's
    // ContractID.
    EXPECT_EQ(fx.session.Record().ContractID, QStringLiteral("JH220-007"));
    EXPECT_EQ(fx.actions, QStringList{QStringLiteral("actzjjh")});
    l.BtnEditClick();
    // The edit button takes the same way as the double click and adds a second action for the same
    // row.
    EXPECT_EQ(fx.actions.size(), 2);
    // an empty result clears the pending plan; a double click then does nothing
    l.Controls.setText(QStringLiteral("edt4"), QStringLiteral("none"));
    fx.query();
    EXPECT_EQ(l.CdsMaster.recordCount(), 0);
    // Without this clearing, a plan window opened next could still start with JH220-007.
    EXPECT_TRUE(fx.session.Record().ContractID.isEmpty());
    l.DBGEHMasterDblClick();
    EXPECT_EQ(fx.actions.size(), 2);
}

TEST(FundPlanList, DateOrderSortsByDateThenNumber) {
    PlanList fx;
    TFrmAPListList& l = fx.open(99);
    l.Controls.setChecked(QStringLiteral("chk2"), true);
    fx.query();
    // Aid as the second key gives plans of the same date a definite order, so that rows do not
    // move between pages from one query to the next.
    EXPECT_TRUE(l.LastSql.endsWith(QStringLiteral(" order by jsdate,Aid "))) << l.LastSql.toStdString();
    l.CdsMaster.first();
    EXPECT_EQ(l.CdsMaster.fieldByName(QStringLiteral("ContractID")).asString(), QStringLiteral("JH220-001"));  // 2014-02-02
}
