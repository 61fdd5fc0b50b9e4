// The bill tables' rules: families, posting, query conditions, save batches, carry-over
// statements, grid colours and library prefixes.
#include "veltrane/boq/billfamily.h"
#include "veltrane/core/helpers/errors.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using dataset::ClientDataSet;
using dataset::DataType;

namespace {

// A dataset with the fields the posting rules read.
void bills(ClientDataSet& ds, bool material) {
    std::vector<dataset::FieldDef> defs;
    auto add = [&](const char* n, DataType t, int size = 0) { defs.push_back({QString::fromLatin1(n), t, size}); };
    for (const char* n : {"MachID", "ComID", "ProjID", "SubProjID", "StandardNO", "OperaterID"}) add(n, DataType::WideString, 50);
    add("UpdateTime", DataType::DateTime);
    for (const char* n :
         {"ysl", "ysj", "yse", "oldysl", "oldysj", "rgdj", "rgf", "cldj", "clf", "jxdj", "jxf", "zhdj", "zhf", "declj", "declf"})
        add(n, DataType::Float);
    // Bill and material rows have different fields: only materials carry MaterialID, while name,
    // parent, layer and the flags belong to bills. Posting rules for one kind can therefore not
    // rely on the other's fields.
    if (material) {
        add("MaterialID", DataType::WideString, 50);
    } else {
        for (const char* n : {"SubProjName", "ParentID", "sLayer"}) add(n, DataType::WideString, 150);
        add("iType", DataType::SmallInt);
        add("IsValid", DataType::Boolean);
        add("IsUse", DataType::Boolean);
    }
    ds.setFieldDefs(defs);
    ds.createDataSet();
}

// User, clock and GUID are pinned so that posted values can be compared exactly. The two
// parameters are the switches the tests vary: cost budget and automatic calculation.
PostContext context(bool cost, bool autoCalc) {
    PostContext c;
    c.comId = QStringLiteral("01");
    c.projId = QStringLiteral("01001G001");
    c.userName = QStringLiteral("张三");
    c.now = QDateTime(QDate(2024, 5, 6), QTime(8, 0));
    c.newGuid = [] { return QStringLiteral("{G}"); };
    c.costBudget = cost;
    c.autoCalc = autoCalc;
    return c;
}

TEST(BillFamily, TypesChooseTheirTables) {
    // Types 10, 11 and 12 use the tables of 0, 1 and 2 and differ only in the variations flag.
    // Types 5 and 6 share one pair of tables, and only 2 and 12 count as cost budget.
    struct Case {
        const char* type;
        const char* bills;
        const char* fees;
        bool cost, variations;
    } cases[] = {{"0", "Base130", "Base100", false, false}, {"10", "Base130", "Base100", false, true},
                 {"1", "Base230", "Base200", false, false}, {"11", "Base230", "Base200", false, true},
                 {"2", "Base330", "Base300", true, false},  {"12", "Base330", "Base300", true, true},
                 {"5", "Base530", "Base500", false, false}, {"6", "Base530", "Base500", false, false}};
    for (const Case& c : cases) {
        const BillFamily f = FamilyOfType(QString::fromLatin1(c.type));
        EXPECT_EQ(f.bills, QLatin1String(c.bills)) << c.type;
        EXPECT_EQ(f.fees, QLatin1String(c.fees)) << c.type;
        EXPECT_EQ(f.costBudget, c.cost) << c.type;
        EXPECT_EQ(f.variations, c.variations) << c.type;
    }
    // one batched fetch, quota lines and materials top 1, variations only IsAdd rows
    const BillFamily v = FamilyOfType(QStringLiteral("11"));
    // Each item pairs a dataset name with its SQL. The names keep the Base1xx numbering whatever
    // the family: DSP_Base131 reads from Base231 here, and DSP_Base100 from Base200. The items are
    // checked by position, so their order matters too.
    const auto items = FetchRequest(v, FetchCondition(v, QStringLiteral("01"), QStringLiteral("01001G001P")));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].first, QStringLiteral("DSP_Base131"));
    EXPECT_EQ(items[1].second,
              QStringLiteral(
                  "select  top 1  * from Base231 where comid='01' and Projid='01001G001P'  and isnull(isadd,0)=1   order by projid,AID"));
    EXPECT_EQ(items[3].first, QStringLiteral("DSP_Base100"));
    EXPECT_TRUE(items[3].second.contains(QStringLiteral("from Base200")));
}

TEST(BillFamily, CountCodesSkipNumbersInUse) {
    // The number is 1000 plus the count plus one, so 4 existing rows give 1005.
    EXPECT_EQ(CountCode(QStringLiteral("001-qd-"), 4, {}), QStringLiteral("001-qd-1005"));
    // A number already in use is stepped over, so 1005 becomes 1006.
    EXPECT_EQ(CountCode(QStringLiteral("001-qd-"), 4, {QStringLiteral("001-qd-1005")}), QStringLiteral("001-qd-1006"));
    // Two taken codes in a row move 1001 on to 1003. The second is in capitals, which shows that
    // the comparison ignores case; otherwise cl-1002 would come back.
    EXPECT_EQ(CountCode(QStringLiteral("cl-"), 0, {QStringLiteral("cl-1001"), QStringLiteral("CL-1002")}), QStringLiteral("cl-1003"));
}

TEST(BillFamily, BillRowPostingFillsCodesAndFees) {
    ClientDataSet ds;
    bills(ds, false);
    // Four rows are posted before the beforePost handler is attached, so they keep exactly these
    // codes. The last one occupies 001-qd-1005, the number the next row would otherwise get.
    for (int i = 0; i < 4; ++i) {
        ds.append();
        ds.fieldByName(QStringLiteral("SubProjID")).setAsString(i == 3 ? QStringLiteral("001-qd-1005") : QStringLiteral("X%1").arg(i));
        ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("n"));
        ds.post();
    }
    // Automatic calculation is on and the cost budget off. The callback receives the field that
    // fails the check and aborts, which is what the empty-name case at the end relies on.
    ds.beforePost = [](ClientDataSet& d) { PostBillRow(d, context(false, true), [](dataset::Field&) { core::Abort(); }); };
    ds.append();
    ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("砖墙"));
    ds.fieldByName(QStringLiteral("ParentID")).setAsString(QStringLiteral("P1"));
    ds.fieldByName(QStringLiteral("ysl")).setAsFloat(2);
    ds.fieldByName(QStringLiteral("ysj")).setAsFloat(10);
    ds.fieldByName(QStringLiteral("rgdj")).setAsFloat(3);
    ds.post();
    // the fifth row: 1005 is taken, so 1006
    EXPECT_EQ(ds.fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("001-qd-1006"));
    // StandardNO was left empty, so it takes the generated code.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("StandardNO")).asString(), QStringLiteral("001-qd-1006"));
    // The layer is the parent's code followed by the row's own: P1 plus 001-qd-1006.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("sLayer")).asString(), QStringLiteral("P1001-qd-1006"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("{G}"));
    // Labour fee is unit price times quantity: 3 * 2 = 6.
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("rgf")).asFloat(), 6);
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("oldysl")).asFloat(), 2);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("iType")).asInteger(), 0);
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("IsValid")).asBoolean());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("OperaterID")).asString(), QStringLiteral("张三"));
    // oldysl keeps the first posted value; a standard number of its own stays
    ds.edit();
    ds.fieldByName(QStringLiteral("ysl")).setAsFloat(7);
    ds.post();
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("oldysl")).asFloat(), 2);
    ds.append();
    ds.fieldByName(QStringLiteral("StandardNO")).setAsString(QStringLiteral("010101001"));
    ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("平整场地"));
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("StandardNO")).asString(), QStringLiteral("010101001"));
    // With five rows present the count gives 1006, which the previous bill holds, so the code
    // moves on to 1007. A standard number typed by the user does not stop SubProjID from being
    // generated.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("001-qd-1007"));
    // an empty name is refused and the row stays in insert
    ds.append();
    // The abort raised in the callback leaves post() as SilentAbort before the row is stored. The
    // row is still in insert state, so cancel() is needed to drop it.
    EXPECT_THROW(ds.post(), core::SilentAbort);
    EXPECT_EQ(ds.state(), dataset::DataSetState::Insert);
    ds.cancel();
}

TEST(BillFamily, BillRowsWithTheBoxUntickedKeepTheirFees) {
    for (bool cost : {false, true}) {
        ClientDataSet ds;
        bills(ds, false);
        // Automatic calculation is off in both rounds. The error callback can stay empty because
        // the name is filled in and the check passes.
        ds.beforePost = [cost](ClientDataSet& d) { PostBillRow(d, context(cost, false), {}); };
        ds.append();
        ds.fieldByName(QStringLiteral("SubProjName")).setAsString(QStringLiteral("砖墙"));
        ds.fieldByName(QStringLiteral("ysl")).setAsFloat(4);
        ds.fieldByName(QStringLiteral("ysj")).setAsFloat(100);
        ds.fieldByName(QStringLiteral("rgdj")).setAsFloat(3);
        ds.post();
        // Null is tested, not zero: the fees must be left untouched, although rgdj and ysl would
        // give 12 for rgf.
        for (const char* fee : {"rgf", "clf", "jxf", "zhf", "declf"}) EXPECT_TRUE(ds.fieldByName(QString::fromLatin1(fee)).isNull()) << fee;
        // only the cost budget's amount follows the quantity
        EXPECT_EQ(ds.fieldByName(QStringLiteral("yse")).isNull(), !cost);
        if (cost) {
            // Quantity times price: 4 * 100 = 400.
            EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("yse")).asFloat(), 400);
        }
    }
}

TEST(BillFamily, MaterialPostingInTheCostBudget) {
    // Without an amount, the cost budget takes the entered price as the amount and divides it by
    // the quantity: 100 becomes yse, and 100 / 4 = 25 becomes ysj. Quantity 0 skips the division,
    // so the price stays 100. An amount already present keeps both values: 5 and 3 stay, although
    // 5 / 2 is 2.5. Outside the cost budget nothing moves.
    struct Case {
        double ysl, ysj, yse;
        bool cost;
        double wantYse, wantYsj;
    } cases[] = {{4, 100, 0, true, 100, 25}, {0, 100, 0, true, 100, 100}, {4, 100, 0, false, 0, 100}, {2, 3, 5, true, 5, 3}};
    for (const Case& c : cases) {
        ClientDataSet ds;
        bills(ds, true);
        ds.beforePost = [&](ClientDataSet& d) { PostMaterialRow(d, context(c.cost, false)); };
        ds.append();
        ds.fieldByName(QStringLiteral("StandardNO")).setAsString(QStringLiteral("A3-8"));
        ds.fieldByName(QStringLiteral("ysl")).setAsFloat(c.ysl);
        ds.fieldByName(QStringLiteral("ysj")).setAsFloat(c.ysj);
        ds.fieldByName(QStringLiteral("yse")).setAsFloat(c.yse);
        // A labour price is given so that the null check on rgf means something; with calculation
        // on there would be a price to multiply.
        ds.fieldByName(QStringLiteral("rgdj")).setAsFloat(9);
        ds.post();
        EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("yse")).asFloat(), c.wantYse) << c.ysl << " " << c.cost;
        EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("ysj")).asFloat(), c.wantYsj) << c.ysl << " " << c.cost;
        // nothing else is recalculated with the box unticked
        EXPECT_TRUE(ds.fieldByName(QStringLiteral("rgf")).isNull());
        // The dataset is new in every round, so the count is 0 and the first material code is
        // cl-1001.
        EXPECT_EQ(ds.fieldByName(QStringLiteral("MaterialID")).asString(), QStringLiteral("cl-1001"));
        // For materials the copy goes from StandardNO to SubProjID, the reverse of a bill row
        // without a standard number.
        EXPECT_EQ(ds.fieldByName(QStringLiteral("SubProjID")).asString(), QStringLiteral("A3-8"));
        EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("oldysl")).asFloat(), c.ysl);
    }
}

TEST(BillFamily, QueryConditionsPerPageAndBox) {
    // One builder serves the whole test and keeps its settings between calls, so every expected
    // string depends on all the assignments above it.
    QueryConditionBuilder in;
    in.comId = QStringLiteral("01");
    in.projId = QStringLiteral("01001G001P");
    // The blanks around the text are trimmed before it enters the patterns. On this page costID
    // must begin with the text, while the other fields may contain it anywhere.
    in.text = QStringLiteral(" 钢 ");
    EXPECT_EQ(in.build(), QStringLiteral(" where comid='01'  and Projid like '01001G001P%' and (costID like '钢%' or EasyID like '%钢%' or "
                                         "subprojid like '%钢%'  or StandardNO like '%钢%' or SubProjName like '%钢%')"));
    in.page = PageMaterials;
    // Without sub-projects the project is compared with = and no longer with a trailing wildcard.
    in.includeSub = false;
    // The quote is doubled in the SQL, O'N becoming O''N, so it stays inside the string literal.
    in.text = QStringLiteral("O'N");
    // The specification matches anywhere in TheType, but the unit below must be equal, so t does
    // not also find longer units containing that letter.
    in.spec = QStringLiteral("φ20");
    in.unit = QStringLiteral("t");
    in.measures = true;
    in.variations = true;
    in.nonMix = true;
    EXPECT_EQ(in.build(),
              QStringLiteral(" where comid='01'  and Projid = '01001G001P' and (EasyID like '%O''N%'  or subprojid like '%O''N%' "
                             " or StandardNO like '%O''N%' or materialid like '%O''N%' or SName like '%O''N%') and (TheType like "
                             "'%φ20%'  ) and (TheUnit = 't'  ) and isnull(iscs,0)<>0  and isnull(isAdd,0)<>0  and isnull(isth,0)=0"));
    // both boxes ticked: no measure condition; fee pages: account, code, name and the order
    in.items = true;
    // Specification, unit, variations and nonMix are still set from the material query, yet none
    // of them appears in the fee condition. The account must match exactly here, unlike the prefix
    // match on the bills page.
    in.page = PageFees;
    in.text = QStringLiteral("015");
    EXPECT_EQ(in.build(), QStringLiteral(" where comid='01'  and Projid = '01001G001P' and (costid = '015' or fybh like '%015%' or mc like "
                                         "'%015%') order by Projid,AID"));
    in.page = PageBills;
    in.text.clear();
    in.spec.clear();
    in.unit.clear();
    // With items still ticked and measures off, the condition turns to iscs = 0. nonMix is also
    // still on, but nothing follows the iscs part on this page.
    in.measures = false;
    in.variations = false;
    EXPECT_TRUE(in.build().endsWith(QStringLiteral(" and isnull(iscs,0)=0 ")));
}

TEST(BillFamily, SaveBatches) {
    // Full batches come first and the remainder last: 500 + 500 + 234 = 1234.
    EXPECT_EQ(SaveBatches(1234, QStringLiteral("500")), (std::vector<int>{500, 500, 234}));
    EXPECT_EQ(SaveBatches(400, QStringLiteral("500")), (std::vector<int>{400}));
    // A size that is not a number puts all rows into one batch, and so does a size of 0, which
    // could never use up the rows.
    EXPECT_EQ(SaveBatches(300, QStringLiteral("abc")), (std::vector<int>{300}));
    EXPECT_EQ(SaveBatches(300, QStringLiteral("0")), (std::vector<int>{300}));
    // An exact multiple must not leave an empty batch at the end.
    EXPECT_EQ(SaveBatches(1000, QStringLiteral("500")), (std::vector<int>{500, 500}));
    EXPECT_TRUE(SaveBatches(0, QStringLiteral("500")).empty());
    // The size parser reports text that is not a number as -1, which tells it apart from an
    // entered 0.
    EXPECT_EQ(BatchSizeOf(QStringLiteral("x")), -1);
}

TEST(BillFamily, CarryOverStatementsByTypeAndMode) {
    const QString c = QStringLiteral("01"), p = QStringLiteral("01001G001P");
    // Turns each step into one comparable string: a non-zero remoteCall becomes "call n",
    // otherwise the SQL is taken. The suffix +1000 is fixed text marking any non-zero pauseMs, so
    // it does not show the length of the pause.
    auto sqls = [](const std::vector<CarryStep>& s) {
        QStringList out;
        for (const CarryStep& x : s)
            out << (x.remoteCall ? QStringLiteral("call %1").arg(x.remoteCall) : x.sql) +
                       (x.pauseMs ? QStringLiteral(" +1000") : QString());
        return out;
    };
    // Bills carry over only from the cost types tried here, 2 and 12; type 0 yields no steps. The
    // pricing mode goes with the procedure: the QDex one with an extra argument under Bills, the
    // QD one under EnterpriseQuota.
    EXPECT_EQ(sqls(CarryOverSteps(CarryKind::Bills, QStringLiteral("2"), PricingMode::Bills, c, p)),
              QStringList{QStringLiteral("Exec MoveSubToQYDE_QDex '01','01001G001P',1")});
    EXPECT_EQ(sqls(CarryOverSteps(CarryKind::Bills, QStringLiteral("12"), PricingMode::EnterpriseQuota, c, p)),
              QStringList{QStringLiteral("Exec MoveSubToQYDE_QD '01','01001G001P'")});
    EXPECT_TRUE(CarryOverSteps(CarryKind::Bills, QStringLiteral("0"), PricingMode::Bills, c, p).empty());
    EXPECT_EQ(sqls(CarryOverSteps(CarryKind::Materials, QStringLiteral("2"), PricingMode::Bills, c, p)),
              QStringList{QStringLiteral("Exec MoveSubToQYDECLZB '01','01001G001P'")});
    EXPECT_TRUE(CarryOverSteps(CarryKind::Materials, QStringLiteral("1"), PricingMode::Bills, c, p).empty());
    // Accounts of types 10 and 11 go through numbered remote calls and carry no SQL.
    EXPECT_EQ(sqls(CarryOverSteps(CarryKind::Accounts, QStringLiteral("10"), PricingMode::Bills, c, p)),
              QStringList{QStringLiteral("call 1")});
    EXPECT_EQ(sqls(CarryOverSteps(CarryKind::Accounts, QStringLiteral("11"), PricingMode::Bills, c, p)),
              QStringList{QStringLiteral("call 2")});
    // In the enterprise-quota mode the accounts step runs the bills statement first and then the
    // materials one. Only the second is followed by a pause.
    EXPECT_EQ(sqls(CarryOverSteps(CarryKind::Accounts, QStringLiteral("2"), PricingMode::EnterpriseQuota, c, p)),
              (QStringList{QStringLiteral("Exec MoveSubToQYDE_QD '01','01001G001P'"),
                           QStringLiteral("Exec MoveSubToQYDECLZB '01','01001G001P' +1000")}));
}

TEST(BillFamily, RowColours) {
    // The tip colour is a parameter, so a fixed value keeps the result independent of the
    // desktop's palette.
    const QColor tip(255, 255, 225);
    EXPECT_EQ(ColourOfValue(kLightBlue), QColor(166, 202, 240));
    // The first argument chooses the base colour: 1 is light blue, 2 is cyan, and 0 gives an
    // invalid QColor, meaning no colour of its own.
    EXPECT_EQ(QuotaRowColour(1, 1, 1, 1, 1, tip), QColor(166, 202, 240));
    EXPECT_EQ(QuotaRowColour(2, 1, 1, 1, 1, tip), QColor(0, 255, 255));
    EXPECT_FALSE(QuotaRowColour(0, 1, 1, 1, 1, tip).isValid());
    // A zero in the second argument replaces the light blue that the first would give, so that
    // rule is applied later.
    EXPECT_EQ(QuotaRowColour(1, 0, 1, 1, 1, tip), tip);
    EXPECT_EQ(QuotaRowColour(0, 0, 1, 1, 0, tip), QColor(255, 0, 0));  // the last rule wins
    // Zero in the first argument with 5 in the second paints the row red; with 1 in the first it
    // has no colour.
    EXPECT_EQ(MaterialRowColour(0, 5), QColor(255, 0, 0));
    EXPECT_FALSE(MaterialRowColour(1, 5).isValid());
}

TEST(BillFamily, ChapterParentsAndLibraryPrefixes) {
    // The second argument is the length of a top-level code, which has no parent. Longer codes
    // lose their last two characters: A101 gives A1, and 010101 gives 0101.
    EXPECT_EQ(ChapterParent(QStringLiteral("A1"), 2), QString());
    EXPECT_EQ(ChapterParent(QStringLiteral("A101"), 2), QStringLiteral("A1"));
    EXPECT_EQ(ChapterParent(QStringLiteral("0101"), 4), QString());
    EXPECT_EQ(ChapterParent(QStringLiteral("010101"), 4), QStringLiteral("0101"));
    // The last underscore and what follows it are cut off; an empty name stays empty and is not an
    // error.
    EXPECT_EQ(LibraryPrefix(QStringLiteral("de_sc04_tj_de")), QStringLiteral("de_sc04_tj"));
    EXPECT_EQ(LibraryPrefix(QString()), QString());
    // Names with a semicolon or a blank raise an error; they are not cleaned up and used. The
    // second case shows that a blank alone is enough.
    EXPECT_THROW(LibraryPrefix(QStringLiteral("x;drop tab_de")), core::Error);
    EXPECT_THROW(LibraryPrefix(QStringLiteral("de sc04_tj")), core::Error);
}

}  // namespace
