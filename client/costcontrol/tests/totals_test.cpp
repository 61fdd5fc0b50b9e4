// The total cost sheets: the kinds held as data, the totals of the revenue sheets, the subtotal
// formulas and the read-only summary.
#include "cost_support.h"
#include "costforms.h"
#include "targets/target_rules.h"
#include "targets/totalctl.h"
#include "veltrane/sheet/types.h"

#include <gtest/gtest.h>

namespace veltrane::costcontrol::test {
namespace {

struct TotalFixture : CostFixture {
    TotalFixture() {
        QString error;
        forms::WriteForms(path(QStringLiteral("FormList")), &error);
        env.sheetServer = &sql;
        installEnvironment();
    }
    std::unique_ptr<TFrmTotalCtlTarget> open(const QString& caption, const QString& type, const QString& form, const QString& sqlVar) {
        describe({{"CaptionName", caption}, {"TheType", type}, {"CellFileName", form}, {"SqlVar", sqlVar}});
        auto w = std::make_unique<TFrmTotalCtlTarget>(env);
        w->FormCreate();
        return w;
    }
};

TEST(TotalCtlTarget, RevenueTotalsCountOnlyTheFirstThreeAccounts) {
    TotalFixture f;
    auto w = f.open(QStringLiteral("中标预算收入"), QStringLiteral("1"), QStringLiteral("CB总指标1.cll"),
                    QStringLiteral(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)"));
    // the 13 accounts of report set 1x, 3 of set 1 and the level-1 accounts 011, 012 and 100
    EXPECT_EQ(w->CdsMaster.recordCount(), 19);
    framework::SheetBinder& b = w->Sheet();
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("zjgcfy1")).toDouble(), 1200000 + 5600000 + 600000);
    EXPECT_EQ(b.GetNamedCellText(QStringLiteral("zjgcfy3")).toDouble(), 1080000 + 5152000 + 540000);
    EXPECT_TRUE(w->Controls.visible(QStringLiteral("BtnLookDetail")));
}

// "序号" is the record's number, one more on the sheets of type "2"; the totals show fen.
TEST(TotalCtlTarget, RunningNumbersAndTotalsAsShown) {
    struct Case {
        const char* caption;
        const char* type;
        const char* form;
        const char* sqlVar;
        const char* totalName;
        const char* total;
        int first;
        int rows;
    };
    const Case cases[] = {
        {"中标预算收入", "1", "CB总指标1.cll",
         " and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)", "zjgcfy1", "7400000.00", 1,
         19},
        {"成本初始化", "2", "CB初始化.cll", " and ACType=0 and (sLevel='一级') order by costid", "zjgcfy", "6772000.00", 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TotalFixture f;
        auto w = f.open(QString::fromUtf8(c.caption), QString::fromLatin1(c.type), QString::fromUtf8(c.form), QString::fromUtf8(c.sqlVar));
        framework::SheetBinder& b = w->Sheet();
        ASSERT_EQ(w->CdsMaster.recordCount(), c.rows);
        const int last = w->CdsMaster.recordCount();
        EXPECT_EQ(b.CellEx().getCellString(4, b.FieldRow + 1, 0), QString::number(c.first));
        EXPECT_EQ(b.CellEx().getCellString(4, b.FieldRow + last, 0), QString::number(c.first + last - 1));
        EXPECT_EQ(b.GetNamedCellText(QString::fromLatin1(c.totalName)), QString::fromLatin1(c.total));
    }
}

// A line holds the sum of its group when one of its child accounts (a longer code beginning with
// its code) is among the lines; the total row counts only the other lines.
TEST(TotalCtlTarget, LinesHoldingTheirGroupsSumAreNotCountedAgain) {
    const QStringList measures = {QStringLiteral("003001"), QStringLiteral("006"), QStringLiteral("006001"), QStringLiteral("006002")};
    const QStringList fees = {QStringLiteral("006001"), QStringLiteral("090"), QStringLiteral("090001"), QStringLiteral(" 100 "),
                              QString()};
    const QStringList twice = {QStringLiteral("006002"), QStringLiteral("006002")};
    struct Case {
        const char* code;
        const QStringList& codes;
        bool holdsGroup;
    };
    const Case cases[] = {
        {"006", measures, true},      // its two lines stand below it
        {"006001", measures, false},  // a leaf
        {"003001", measures, false},  // its parent 003 is not on the sheet
        {"090", fees, true},         {"090001", fees, false},
        {"100", fees, false},      // 100001 is not on the sheet; blanks around a code do not count
        {"", fees, false},         // a line without a code yet
        {"006002", twice, false},  // the same code twice is no group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(HoldsGroupOf(QString::fromLatin1(c.code), c.codes), c.holdsGroup);
    }
}

// A line's parent is the line of the longest shorter code that begins its own: its nearest
// ancestor account on the sheet.
TEST(TotalCtlTarget, ParentLineIsTheNearestAncestorAccountOnTheSheet) {
    const QStringList codes = {QStringLiteral("001"),
                               QStringLiteral("001001"),
                               QStringLiteral("002"),
                               QStringLiteral("002001"),
                               QStringLiteral("002001001"),
                               QStringLiteral(" 003001 "),
                               QString(),
                               QStringLiteral("090001")};
    struct Case {
        const char* code;
        int parent;
    };
    const Case cases[] = {
        {"001001", 0},                  // 人工费 above 普工
        {"002001001", 3},               // the nearest ancestor, not 002
        {"002001", 2},    {"001", -1},  // a first-level account
        {"003001", -1},                 // 003 is not on the sheet; blanks around a code do not count
        {"090001", -1},                 // 090 is not on the sheet
        {"", -1},                       // a line without a code yet
        {"0020", 2},                    // a code that merely begins with another is its child as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ParentLineOf(QString::fromLatin1(c.code), codes), c.parent);
    }
}

TEST(TotalCtlTarget, SubtotalsOfTheLevelRowsRecalculateAfterAnEdit) {
    TotalFixture f;
    auto w = f.open(
        QStringLiteral("措施费指标"), QStringLiteral("3"), QStringLiteral("CB措施费指标.cll"),
        QStringLiteral(" and ACType=0  and (costid like '006%'   or  costid like '70%' or  costid like '0030%') order by  costid "));
    framework::SheetBinder& b = w->Sheet();
    ASSERT_EQ(w->CdsMaster.recordCount(), 4);  // 003001, then the level-1 row 006 with 006001 and 006002
    const int money = b.NameColumn(QStringLiteral("N_CtlMoney"));
    const int first = b.FieldRow + 2;
    EXPECT_TRUE(b.CellEx().getFormula(money, first - 1, 0).isEmpty());
    sheet::TCellGA& ga = b.CellEx();
    EXPECT_EQ(ga.getFormula(money, first, 0),
              QStringLiteral("sum(第1页!%1%2:%1%3)").arg(sheet::columnLetters(money)).arg(first + 1).arg(first + 2));
    EXPECT_EQ(ga.getCellDouble(money, first, 0), 225000 + 135000);
    EXPECT_EQ(ga.getCellInput(money, first, 0), sheet::kInputReadOnly);
    EXPECT_EQ(ga.model().rowOutline(first + 1, 0), 1);
    // an edit below recalculates the level row; the save stores the new sum
    ga.setCellDouble(money, first + 1, 0, 300000);
    b.MarkRowChanged(first + 1);
    b.MarkRowChanged(first);
    EXPECT_EQ(ga.getCellDouble(money, first, 0), 300000 + 135000);
    w->BtnApplyClick();
    EXPECT_EQ(
        f.server.value(QStringLiteral("select CtlMoney from Fina002 where ComID='01' and ProjID='01001G' and CostID='006'")).toDouble(),
        435000);
    EXPECT_EQ(f.targetDetails.size(), 1);
}

TEST(TotalCtlTarget, SummaryRunsUpdateCostAndIsReadOnly) {
    TotalFixture f;
    auto w = f.open(QStringLiteral("收支汇总分析"), QStringLiteral("99"), QStringLiteral("CB汇总分析表.cll"),
                    QStringLiteral(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)"));
    EXPECT_EQ(f.costSql.first(), QStringLiteral("exec UpdateCost '01', '01001G','', '','', 0"));
    EXPECT_FALSE(w->CanSave);
    EXPECT_FALSE(w->CanEdit);
    EXPECT_FALSE(w->CanAdd);
    // level-1 accounts with children now hold their children's sums
    EXPECT_EQ(
        f.server.value(QStringLiteral("select CtlMoney from Fina002 where ComID='01' and ProjID='01001G' and CostID='006'")).toDouble(),
        360000);
}

TEST(TotalCtlTarget, KindsAndTheirLevels) {
    EXPECT_EQ(TFrmTotalCtlTarget::SubtotalLevel(QStringLiteral("4")), QStringLiteral("二级"));
    EXPECT_EQ(TFrmTotalCtlTarget::SubtotalLevel(QStringLiteral("7")), QStringLiteral("二级"));
    EXPECT_EQ(TFrmTotalCtlTarget::SubtotalLevel(QStringLiteral("3")), QStringLiteral("一级"));
    EXPECT_EQ(TFrmTotalCtlTarget::SubtotalLevel(QStringLiteral("6")), QStringLiteral("一级"));
    EXPECT_TRUE(TFrmTotalCtlTarget::SubtotalLevel(QStringLiteral("1")).isEmpty());
    EXPECT_TRUE(TFrmTotalCtlTarget::SubtotalLevel(QStringLiteral("99")).isEmpty());
}

TEST(TotalCtlTarget, AnEmptyNameIsRefused) {
    TotalFixture f;
    auto w = f.open(QStringLiteral("成本初始化"), QStringLiteral("2"), QStringLiteral("CB初始化.cll"),
                    QStringLiteral(" and ACType=0 and (sLevel='一级') order by costid"));
    EXPECT_EQ(w->Sheet().GetNamedCellText(QStringLiteral("zjgcfy")).toDouble(), 6772000);
    framework::SheetBinder& b = w->Sheet();
    const int row = b.FieldRow + 1;
    b.SetColumnCell(QStringLiteral("N_CostName"), QString(), 0, row);
    b.MarkRowChanged(row);
    EXPECT_THROW(w->BtnApplyClick(), core::SilentAbort);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("系统提示：[科目名称] 不能为空，请检查并且输入！")));
}

TEST(TotalCtlTarget, LookDetailRunsTheValuationAndCostSheetActions) {
    TotalFixture f;
    auto w = f.open(QStringLiteral("中标预算收入"), QStringLiteral("1"), QStringLiteral("CB总指标1.cll"),
                    QStringLiteral(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)"));
    QStringList ran;
    w->RunAction = [&](const QString& a) { ran << a; };
    w->Controls.click(QStringLiteral("mniActdrhyqdjj"));
    w->Controls.click(QStringLiteral("mniActJJFCtl"));
    w->Controls.click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("Actdrhyqdjj"), QStringLiteral("ActJJFCtl"), QStringLiteral("CostringFinanceLogic")}));
    // the two valuation windows and the submenu "成本控制分表" of the ten cost sheets
    QStringList top;
    for (const framework::ControlState* c : w->Controls.childrenOf(QStringLiteral("pmLookDetail"))) top << c->caption;
    EXPECT_EQ(top, (QStringList{QStringLiteral("中标清单"), QStringLiteral("图算清单"), QStringLiteral("成本控制分表")}));
    QStringList sheets;
    for (const framework::ControlState* c : w->Controls.childrenOf(QStringLiteral("pmCostSheets"))) sheets << c->caption;
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("人工费指标"), QStringLiteral("材料费指标"), QStringLiteral("机械费指标"),
                                   QStringLiteral("分包费指标"), QStringLiteral("其它直接费"), QStringLiteral("间接费指标"),
                                   QStringLiteral("财务费指标"), QStringLiteral("辅材费指标"), QStringLiteral("周转材指标"),
                                   QStringLiteral("措施费指标")}));
}

TEST(TotalCtlTarget, ApprovedFlowAuditsTheAccountsAndAttachmentsHaveTheirKey) {
    TotalFixture f;
    auto w = f.open(QStringLiteral("中标预算收入"), QStringLiteral("1"), QStringLiteral("CB总指标1.cll"),
                    QStringLiteral(" and  ACType=0 and  (SUBSTRING(RepSet,1,1)>='1' or sLevel='一级') order by SUBSTRING(RepSet,1,1)"));
    QStringList shown;
    w->Env.showModalForm = [&](const QString& cls) {
        shown << cls;
        return 1;
    };
    w->TB_RedoClick();
    EXPECT_EQ(shown, QStringList{QStringLiteral("TFrmFlowList")});
    EXPECT_TRUE(f.costSql.contains(QStringLiteral("exec audiData '01','01001G','中标预算收入','01001G',1,1")));
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Fina002 where ComID='01' and ProjID='01001G' and ACType=0 and IsAudi=0")),
              0);
    w->TB_UndoClick();
    EXPECT_EQ(w->AttachKey, QStringLiteral("01001G-cbzb-1"));
}

}  // namespace
}  // namespace veltrane::costcontrol::test
