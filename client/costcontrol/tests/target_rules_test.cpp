// The rules of the target sheets without a window: query texts, class numbers, generated codes,
// link prices, quota amounts, the price ladder and post rules of the class window, the unique
// code check and the subtotal formulas.
#include "targets/target_rules.h"

#include <gtest/gtest.h>

namespace veltrane::costcontrol {
namespace {

// The blanks at both ends are part of the value and show up in the expected clauses: "where " plus
// this text gives two blanks before ComID and, with the next " and", two after it.
const QString kRange = QStringLiteral(" ComID like '01%' ");

// Initialised by position, so the field order must match the cases below. An empty project, stage,
// text or spec means that filter is left out of the clause.
struct WhereCase {
    TargetQueryKind kind;
    const char* theType;
    const char* project;
    const char* stage;
    const char* text;
    const char* spec;
    bool nameSort, codeSort;
    const char* expected;
};
class Where : public ::testing::TestWithParam<WhereCase> {};

// The clause is compared as one whole string, so a change in spacing, letter case or the order of
// conditions fails here even where SQL would read it the same.
TEST_P(Where, ClauseAndOrder) {
    const WhereCase& c = GetParam();
    TargetQuery q;
    q.kind = c.kind;
    q.comRangeFilter = kRange;
    q.theType = QString::fromUtf8(c.theType);
    q.sqlVar = QStringLiteral(" and CostID='002' ");
    q.project = QString::fromUtf8(c.project);
    q.stage = QString::fromUtf8(c.stage);
    q.text = QString::fromUtf8(c.text);
    q.spec = QString::fromUtf8(c.spec);
    q.nameSort = c.nameSort;
    q.codeSort = c.codeSort;
    EXPECT_EQ(TargetWhere(q), QString::fromUtf8(c.expected));
}

// Project matches by prefix for Target and Quota (projid like '01001G%') but exactly for Stage.
// The sort columns follow the type: 材料 sorts by sName or MaterialID, 人工 and 分包 by subprojname or
// subprojID, and AID applies when neither sort flag is set. The Quota text search looks in
// SubProjid and SubProjName only. Apostrophes are doubled, so 0'1 becomes '0''1%'.
INSTANTIATE_TEST_SUITE_P(
    Cases, Where,
    ::testing::Values(
        // the read-only overview (no TheType): deleted rows listed too
        WhereCase{TargetQueryKind::Target, "", "", "", "", "", false, false, " where  ComID like '01%'  and CostID='002' order by AID"},
        WhereCase{TargetQueryKind::Target, "材料", "01001G", "", "", "", true, false,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and projid like '01001G%' and CostID='002' order by  sName,TheType"},
        WhereCase{TargetQueryKind::Target, "材料", "", "", "", "", false, true,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and CostID='002' order by  MaterialID"},
        WhereCase{TargetQueryKind::Target, "人工", "", "", "", "", true, false,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and CostID='002' order by subprojname,TheType"},
        WhereCase{TargetQueryKind::Target, "分包", "", "", "", "", false, true,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and CostID='002' order by subprojID"},
        // an apostrophe in every filter stays inside its literal
        WhereCase{TargetQueryKind::Target, "材料", "0'1", "", "钢'筋", "Φ'12", false, false,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and projid like '0''1%' and (SubProjid like '%钢''筋%' or "
                  "MaterialID like '%钢''筋%' or  SubProjName like '%钢''筋%' or sName like  '%钢''筋%') and TheType like 'Φ''12%' "
                  "and CostID='002' order by AID"},
        WhereCase{TargetQueryKind::Quota, "人工", "01001G", "", "挖'方", "", false, true,
                  " where  ComID like '01%'   and CostID='002'  and isnull(isdelete,0)<>1 and projid like '01001G%' and (SubProjid like "
                  "'%挖''方%' or  SubProjName like '%挖''方%' ) and CostID='002' order by subprojID"},
        WhereCase{TargetQueryKind::Stage, "材料", "01001G", "", "", "", false, false,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and projid = '01001G' and CostID='002' order by AID"},
        WhereCase{TargetQueryKind::Stage, "材料", "01001G", "0'02", "", "", false, false,
                  " where  ComID like '01%'  and isnull(isdelete,0)<>1 and projid = '01001G' and jdid = '0''02' and CostID='002' "
                  "order by AID"}));

TEST(TargetRules, ClassNumbers) {
    // Leading zeros drop out because the whole code is read as one number; the result can't be
    // turned back into a code without knowing its width.
    EXPECT_EQ(ClassNumber(QStringLiteral("002002")), 2002);
    EXPECT_EQ(ClassNumber(QStringLiteral("001")), 1);
    // An empty code gives 0 rather than an error.
    EXPECT_EQ(ClassNumber(QString()), 0);
}

// The arguments are quantity, then amount. A quantity of zero or below gives 0, so no division by
// zero and no negative price comes out.
TEST(TargetRules, LinkPriceIsZeroWithoutQuantity) {
    EXPECT_EQ(LinkPrice(0, 500), 0);
    EXPECT_EQ(LinkPrice(-2, 500), 0);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place of a double, so a result that
    // passed through float would fail.
    EXPECT_DOUBLE_EQ(LinkPrice(3, 10), 10.0 / 3.0);  // not cut to single precision
    // Ten significant digits are more than a float can hold, which makes this the stricter check
    // of the two on large amounts.
    EXPECT_DOUBLE_EQ(LinkPrice(3, 12345678.91), 12345678.91 / 3);
    EXPECT_DOUBLE_EQ(LinkPrice(4, 10), 2.5);
}

TEST(TargetRules, GeneratedCodesSkipCodesInUse) {
    // The calls below share this variable and NextSeedId advances it, so their order matters:
    // 1501, then 1502, then 1504.
    int seed = 1500;  // max(aid) 500 + 1000
    EXPECT_EQ(NextSeedId(QStringLiteral("材料"), seed, {}), QStringLiteral("材料1501"));
    EXPECT_EQ(NextSeedId(QStringLiteral("材料"), seed, {}), QStringLiteral("材料1502"));
    // The seed stands at 1502 here. 1503 is in the list of used codes, so the counter moves on
    // once more.
    EXPECT_EQ(NextSeedId(QStringLiteral("材料"), seed, {QStringLiteral("材料1503")}), QStringLiteral("材料1504"));
    // The code joins the tail 0003 of the second argument, the kind, and a number counted from
    // 1000: 1000 + 4 + 1 = 1005.
    EXPECT_EQ(QuotaCode(QStringLiteral("0"), QStringLiteral("00001G0003"), QStringLiteral("qd"), 4, {}), QStringLiteral("0003-qd-1005"));
    EXPECT_EQ(QuotaCode(QStringLiteral("0"), QStringLiteral("00001G0003"), QStringLiteral("de"), 4, {}), QStringLiteral("0003-de-1005"));
    // The used list holds full codes, so the comparison is with "0003-qd-1005", not with the bare
    // number.
    EXPECT_EQ(QuotaCode(QStringLiteral("0"), QStringLiteral("00001G0003"), QStringLiteral("qd"), 4, {QStringLiteral("0003-qd-1005")}),
              QStringLiteral("0003-qd-1006"));
    EXPECT_EQ(NextCountId(4, {}), QStringLiteral("1005"));
    // Skipping repeats until a free number is found: 1005 and 1006 are both taken, so 1007 comes
    // back.
    EXPECT_EQ(NextCountId(4, {QStringLiteral("1005"), QStringLiteral("1006")}), QStringLiteral("1007"));
    EXPECT_DOUBLE_EQ(QuotaAmount(10, 12.5), 125);
}

// ---- the price ladder: tab x chkkzj x prices ----
struct LadderCase {
    int tab;
    bool chkkzj;
    // Prices stay text because input that is not a number must reach the rule and be refused
    // there.
    const char *kzj, *qyxj, *cgxj;
    bool refused;
};
class Ladder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(Ladder, ControlAboveLimitAbovePurchase) {
    const LadderCase& c = GetParam();
    const QString e = PriceLadderError(c.tab, QStringLiteral("螺纹钢"), QStringLiteral("Φ12"), QString::fromUtf8(c.kzj),
                                       QString::fromUtf8(c.qyxj), QString::fromUtf8(c.cgxj), c.chkkzj);
    EXPECT_EQ(!e.isEmpty(), c.refused) << e.toStdString();
    // Text that is empty or not a number converts to 0, so for such purchase prices only the
    // refusal is checked, not the wording.
    if (c.refused && QString::fromUtf8(c.cgxj).toDouble() > 0) {
        EXPECT_TRUE(e == QStringLiteral("螺纹钢Φ12采购单价不能大于招标确认价!") || e.contains(QStringLiteral("数字")));
    }
}

// With 96 over a limit of 95, chkkzj lets tabs 3 and 5 pass but not tabs 6 and 7. Equal prices
// pass. Tab 2 has no ladder yet still refuses "abc", so the number check doesn't depend on the
// ladder.
INSTANTIATE_TEST_SUITE_P(Cases, Ladder,
                         ::testing::Values(LadderCase{3, false, "100", "95", "96", true}, LadderCase{3, true, "100", "95", "96", false},
                                           LadderCase{4, false, "100", "95", "96", true}, LadderCase{5, true, "100", "95", "96", false},
                                           LadderCase{4, false, "100", "101", "90", true}, LadderCase{6, true, "100", "95", "96", true},
                                           LadderCase{6, false, "100", "95", "96", true}, LadderCase{7, true, "100", "95", "96", true},
                                           LadderCase{3, false, "100", "100", "100", false}, LadderCase{6, false, "100", "95", "95", false},
                                           // tabs without a ladder
                                           LadderCase{2, false, "100", "95", "96", false}, LadderCase{0, false, "1", "95", "96", false},
                                           // prices that are not numbers
                                           LadderCase{3, true, "100", "九十五", "96", true}, LadderCase{2, true, "abc", "", "", true}));

// ---- the per-tab post rules ----
struct PostCase {
    int tab;
    bool l1, l2, l3;
    const char* cllb;
    const char* qyxj;
    const char* cgxj;
    bool isAudi2;
    // A refusal names either an empty required field here or a full message in the next member; a
    // case never fills both. Both empty means the post is accepted.
    const char* required;  // label
    const char* message;   // or message
    // This and reqAudi are compared only for accepted posts, so their empty values in refused
    // cases assert nothing.
    const char* cllbAfter;
    const char* reqAudi;
};
class ClassPost : public ::testing::TestWithParam<PostCase> {};

TEST_P(ClassPost, RulesOfTheTab) {
    const PostCase& c = GetParam();
    ClassTarget t;
    t.sName = QStringLiteral("钢筋");
    t.theType = QStringLiteral("Φ12");
    t.cllb = QString::fromUtf8(c.cllb);
    t.mlmc = QStringLiteral("钢材");
    // Fixed above every limit price used in the cases, so a price refusal comes from the purchase
    // price against the limit.
    t.kzj = QStringLiteral("100");
    t.qyxj = QString::fromUtf8(c.qyxj);
    t.cgxj = QString::fromUtf8(c.cgxj);
    t.yzrj = QStringLiteral("90");
    t.jdxz = QStringLiteral("三层");
    t.level1 = c.l1;
    t.level2 = c.l2;
    t.level3 = c.l3;
    // On tab 0 the flag follows the first tick, which lets the case without ticks expect an empty
    // reqAudi while the ticked one expects 已初审.
    t.isAudi = c.tab == 0 ? c.l1 : true;
    t.isAudi2 = c.isAudi2;
    t.dataLevel = 20;
    // The rules change the target in place, so the checks below read the outcome from t as well as
    // from the returned refusal.
    const PostRefusal r = ApplyClassPostRules(c.tab, t, false, 9);
    EXPECT_EQ(r.requiredLabel, QString::fromUtf8(c.required));
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    if (!r.refused()) {
        EXPECT_EQ(t.cllb, QString::fromUtf8(c.cllbAfter));
        EXPECT_EQ(t.reqAudi, QString::fromUtf8(c.reqAudi));
    }
}

// Each tick brings its own required field. On tab 3 the first asks for qyxj and the second for
// cgxj; on tab 7 the second tick alone already asks for cgxj. Tabs 2, 3, 5 and 7 fill an empty
// cllb with their own class, such as 招标定价 for tab 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassPost,
    ::testing::Values(PostCase{0, true, false, false, "", "", "", false, "材料属性", "", "", ""},
                      PostCase{0, true, false, false, "甲控材料", "", "", false, "", "", "甲控材料", "已初审"},
                      PostCase{0, false, false, false, "", "", "", false, "", "", "", ""},
                      PostCase{1, true, false, false, "甲控材料", "", "", false, "", "请选择材料钢筋属性!", "", ""},
                      PostCase{1, true, false, false, "甲供材料", "", "", true, "", "", "甲供材料", "已审核"},
                      PostCase{2, false, true, false, "", "", "", false, "", "", "甲供材料", ""},
                      PostCase{3, true, false, false, "", "", "", false, "招标确认单价", "", "", ""},
                      PostCase{3, true, true, false, "", "95", "", false, "采购确认单价", "", "", ""},
                      PostCase{3, true, true, true, "", "95", "96", false, "", "钢筋Φ12采购单价不能大于招标确认价!", "", ""},
                      PostCase{3, true, true, true, "", "95", "90", true, "", "", "招标定价", "已审核"},
                      PostCase{4, true, false, false, "", "", "", false, "企业限定单价", "", "", ""},
                      PostCase{5, true, true, false, "", "95", "95", false, "", "", "零星控价", ""},
                      PostCase{6, true, false, false, "", "", "", false, "企业限定单价", "", "", ""},
                      PostCase{6, true, true, false, "", "95", "96", false, "", "钢筋Φ12采购单价不能大于招标确认价!", "", ""},
                      PostCase{7, false, true, false, "", "95", "", false, "采购确认单价", "", "", ""},
                      PostCase{7, true, true, false, "", "95", "94", true, "", "", "分类材料", "已审核"}));

// On tab 2 the value of jdxz is moved, not copied: useAddr receives it and jdxz ends empty. The
// last argument lowers a higher data level, here from 20 to 9.
TEST(ClassPost, MovesThePlaceOfUseAndLowersTheDataLevel) {
    ClassTarget t;
    t.jdxz = QStringLiteral("三层");
    t.level2 = true;
    EXPECT_FALSE(ApplyClassPostRules(2, t, false, 9).refused());
    EXPECT_EQ(t.useAddr, QStringLiteral("三层"));
    EXPECT_TRUE(t.jdxz.isEmpty());
    ClassTarget o;
    o.dataLevel = 20;
    ApplyClassPostRules(0, o, false, 9);
    EXPECT_EQ(o.dataLevel, 9);
    ClassTarget aux;
    aux.qyxj = QStringLiteral("10");
    aux.level1 = true;
    // With the third argument true, the post on tab 6 must leave isAudi set, though the test
    // itself never sets it.
    ApplyClassPostRules(6, aux, true, 9);
    EXPECT_TRUE(aux.isAudi);
}

TEST(ClassTabsTable, LevelsOfTabsZeroAndOneAreAlwaysAudiOneAndTwo) {
    for (int tab : {0, 1}) {
        const AuditFields f = AuditFieldsOf(tab);
        EXPECT_EQ(f.level2, QStringLiteral("IsAudi1"));
        EXPECT_EQ(f.level3, QStringLiteral("IsAudi2"));
    }
    EXPECT_EQ(AuditFieldsOf(1).level1, QStringLiteral("isAudi4"));
    EXPECT_EQ(AuditFieldsOf(5).level3, QStringLiteral("isAudi3"));
    // Eight entries cover the tab indexes 0 to 7 used by the cases above.
    EXPECT_EQ(ClassTabs().size(), 8u);
}

TEST(UniqueCodes, CaseAndTrailingBlankRepeat) {
    // The result is the zero-based index of the later entry, the one that repeats, not of the
    // entry it repeats.
    EXPECT_EQ(FirstRepeatedCode({QStringLiteral("ab01"), QStringLiteral("CD02"), QStringLiteral("AB01 ")}), 2);
    EXPECT_EQ(FirstRepeatedCode({QStringLiteral("ab01"), QStringLiteral("ab02"), QString()}), -1);
    // A leading blank is ignored as well, so " x" and "X" count as the same code.
    EXPECT_EQ(FirstRepeatedCode({QStringLiteral(" x"), QStringLiteral("X")}), 1);
}

// ---- subtotals ----
TEST(Subtotals, GroupsOfTheLevelRows) {
    // The arguments are the level rows, the last record row and the column number, where 8 is H.
    // Each group runs from the row below its level row to the row above the next one, or to the
    // last record row: 6 to 8, then 10 to 12.
    auto g = SubtotalGroups({5, 9}, 12, 8);
    // ASSERT stops the test here, since the lines below index into g and would read past its end
    // if a group were absent.
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].formula, QStringLiteral("sum(第1页!H6:H8)"));
    EXPECT_EQ(g[1].formula, QStringLiteral("sum(第1页!H10:H12)"));
    EXPECT_EQ(g[1].firstRow, 10);
    EXPECT_EQ(g[1].lastRow, 12);
    // adjacent level rows: the first gets nothing
    g = SubtotalGroups({5, 6}, 9, 8);
    // Row 5 has no records before row 6, so its range would be empty and no group is made for it.
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].levelRow, 6);
    // the last record row is itself a level row: not summed into the group above, sums nothing
    g = SubtotalGroups({5, 12}, 12, 8);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].formula, QStringLiteral("sum(第1页!H6:H11)"));
    // more than 39 level rows
    std::vector<int> rows;
    // Gives 50 level rows, 6, 9 and so on up to 153, each with two record rows beneath it.
    for (int r = 6; r < 6 + 3 * 50; r += 3) rows.push_back(r);
    // Column 27 is the first with a two-letter name, AA, so this also checks the column naming
    // past Z.
    g = SubtotalGroups(rows, rows.back() + 2, 27);
    EXPECT_EQ(g.size(), 50u);
    // The last level row is 153, so the formula covers AA154 to AA155.
    EXPECT_EQ(g.back().formula, QStringLiteral("sum(第1页!AA%1:AA%2)").arg(rows.back() + 1).arg(rows.back() + 2));
}

}  // namespace
}  // namespace veltrane::costcontrol
