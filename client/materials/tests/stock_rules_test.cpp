// The stock bills' rules on the demo database in memory: the levelling rule alone, automatic
// levelling of issue and transfer lines (10 kg of paint worth 100.00 in stock from CG002), the
// receipt's checks (sporadic limit, own purchase, plan mode with lines counted together), the
// direct bill's numbering, the count's refusals and the store room's code.
#include "material_forms.h"
#include "stock_support.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/materials/plan_check.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// The SQL texts further down spell this id out as '202002001001', so a change here has to be made
// in them as well, or their counts look at another material.
const char* kPaint = "202002001001";  // 10 kg worth 100.00 in stock from CG002

// ------------------------------------------------------------------------------------------------
// the rule alone

struct LevelCase {
    const char* name;
    // 1 is an issue and 3 a transfer. The type decides just the sign of the levelling difference,
    // not whether the line is refused or levelled.
    int operType;
    double total, money;
    // The two exclude each other: a line above the stock is refused and left alone. Levelled is
    // set only where the amount really changes, so a whole-stock line that already carries 100 has
    // both flags false.
    bool refused, levelled;
    // newMoney is compared unless the line is refused, and wxje only when it is levelled. The
    // zeros in the other rows are fillers that no expectation reads.
    double newMoney, wxje;
};

class Levelling : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Levelling, AgainstStockOfTenWorthOneHundred) {
    const LevelCase& c = GetParam();
    // The stock is fixed at 10 worth 100 for every case, so the average is 10 while the cases are
    // priced at about 9.5. That gap is what the levelling has to carry.
    const LevelOutcome o = LevelLine(c.operType, c.total, c.money, StockAnswer{10, 100});
    EXPECT_EQ(o.refused, c.refused);
    EXPECT_EQ(o.levelled, c.levelled);
    if (!c.refused) {
        EXPECT_DOUBLE_EQ(o.money, c.newMoney);
    }
    if (c.levelled) {
        EXPECT_DOUBLE_EQ(o.wxje, c.wxje);
    }
}

// Taking the whole 10 at 9.5 gives 95, so the line is raised to 100 and the difference of 5 is
// kept apart: 95 - 100 = -5 for an issue, +5 for a transfer. Quantities are compared to five
// decimals, so 10.000004 still counts as 10, while 10.5 is refused. A part such as 8 keeps its own
// 76. The last argument turns the name field into the test's name, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, Levelling,
                         ::testing::Values(LevelCase{"IssueOfTheWholeStock", 1, 10, 95, false, true, 100, -5},
                                           LevelCase{"TransferOfTheWholeStock", 3, 10, 95, false, true, 100, 5},
                                           LevelCase{"AboveTheStock", 1, 10.5, 105, true, false, 0, 0},
                                           LevelCase{"PartOfTheStock", 1, 8, 76, false, false, 76, 0},
                                           LevelCase{"WholeStockToFiveDecimals", 1, 10.000004, 95, false, true, 100, -5},
                                           LevelCase{"JustAboveAtTheSixthDecimalIsWhole", 1, 10.0000001, 95, false, true, 100, -5},
                                           LevelCase{"AmountAlreadyRight", 1, 10, 100, false, false, 100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StockTally, LinesOfOneMaterialAndSupplierCountTogether) {
    StockTally t;
    // The last two arguments are the quantity and money the line already has on the server. They
    // are 0 for a new line, so the full 4 and 38 count as taken.
    t.add(QStringLiteral("M1"), QStringLiteral("CG002"), 4, 38, 0, 0);
    // Ids match without regard to case: "m1" and "cg002" find the entry made as "M1" and "CG002".
    // What is left is 10 - 4 = 6 and 100 - 38 = 62.
    const StockAnswer left = t.available(QStringLiteral("m1"), QStringLiteral("cg002"), StockAnswer{10, 100});
    EXPECT_DOUBLE_EQ(left.quantity, 6);
    EXPECT_DOUBLE_EQ(left.money, 62);
    // another supplier's stock is its own
    EXPECT_DOUBLE_EQ(t.available(QStringLiteral("M1"), QStringLiteral("CG003"), StockAnswer{10, 100}).quantity, 10);
    // a stored line raised from 5 to 7 takes 2 more
    t.clear();
    // The server's answer of 3 is already reduced by the stored 5, so the tally must take off just
    // the increase: 7 - 5 = 2, which leaves 3 - 2 = 1. Taking off the full 7 would refuse an edit
    // that fits.
    t.add(QStringLiteral("M1"), QStringLiteral("CG002"), 7, 70, 5, 50);
    EXPECT_DOUBLE_EQ(t.available(QStringLiteral("M1"), QStringLiteral("CG002"), StockAnswer{3, 30}).quantity, 1);
}

TEST(ManualLevelling, SumsFilterAndSign) {
    // The first sum is the receipts and the second the issues. The levelling is issues minus
    // receipts, 1020 - 1000 = 20. An issue takes it as it is and a transfer with the sign turned,
    // as the next two expectations show.
    const LevellingSums s = LevellingFromSums(QStringLiteral("1000"), QStringLiteral("1020"));
    EXPECT_EQ(s.levelling, QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(ManualLevelValue(1, s.amount), 20);
    EXPECT_DOUBLE_EQ(ManualLevelValue(3, s.amount), -20);
    // Null sums, which a group without amounts yields, are written as "0" and not left blank, so
    // the dialog has figures to show.
    const LevellingSums none = LevellingFromSums(QString(), QString());
    EXPECT_EQ(none.receipts + '|' + none.issues + '|' + none.levelling, QStringLiteral("0|0|0"));
    // No filter means the sums run over every supplier. That happens for the entry "无" even when
    // it is flagged as known, and for a code that is not known.
    EXPECT_EQ(LevellingSupplierFilter(QStringLiteral("无"), true), QString());
    EXPECT_EQ(LevellingSupplierFilter(QStringLiteral("X9"), false), QString());
    // The filter is appended to a where clause, hence the leading "and" with spaces around it. A
    // quote in the code is doubled so that it stays inside the SQL literal.
    EXPECT_EQ(LevellingSupplierFilter(QStringLiteral("O'Neil"), true), QStringLiteral("  and cgcomid='O''Neil' "));
    EXPECT_EQ(StockQuerySql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("a'b"), QStringLiteral("M"), 9.5,
                            QStringLiteral("{K}")),
              QStringLiteral("exec GetCKJETZ '01','01001G','a''b','M',9.5,'{K}',1"));
}

TEST(ManualLevelling, TheDialogSumsTheGroupsAmounts) {
    StockFixture fx;
    TFrmTZje d;
    // This is a reference to the fixture's list, not a copy, so it also sees the lookups made by
    // the later FormShow calls.
    const QStringList& asked = fx.calls.lookups;
    d.cgcomid = QStringLiteral("CG002");
    d.materialid = QString::fromLatin1(kPaint);
    d.FormShow(fx.env.context);
    // The demo's paint from CG002 has receipts of 150 and issues of 50, so the levelling field
    // shows 50 - 150 = -100. The dialog keeps this plain difference; the sign for a transfer is
    // applied when the amount goes into a line.
    EXPECT_EQ(d.edtrkje + '|' + d.edtckje + '|' + d.edtktje, QStringLiteral("150|50|-100"));
    // an unknown supplier: no filter
    d.cgcomid = QStringLiteral("NOBODY");
    // The check of the supplier code is a lookup that names cgcomid itself. The last lookup is
    // therefore the one to look at: it is one of the sums, and it must come without the filter.
    d.FormShow(fx.env.context);
    EXPECT_FALSE(asked.last().contains(QStringLiteral("cgcomid")));
    // no amounts at all
    d.materialid = QStringLiteral("NONE");
    d.FormShow(fx.env.context);
    EXPECT_EQ(d.edtktje, QStringLiteral("0"));
}

// ------------------------------------------------------------------------------------------------
// issues and transfers on the demo stock

template <typename W>
struct Issue : BillDriver<W> {
    // The sheet helpers come from a base that depends on W, so the calls below need "this->" for
    // the compiler to find them.
    explicit Issue(StockFixture& fx) : BillDriver<W>(fx) {}
    // Types a complete paint line for supplier CG002. The default price of 9.5 differs on purpose
    // from the stock's average of 10, so that taking all 10 leaves 100 - 95 = 5 to level. The type
    // "内墙" is typed as well because the refusals quote it: "[乳胶漆 内墙]".
    void paint(int n, const QString& total, const QString& price = QStringLiteral("9.5")) {
        this->line(n, kPaint, "乳胶漆", "CG002", total, price);
        this->type("N_TheType", n, QStringLiteral("内墙"));
    }
};

// Reads one field of a bill's lines as the server stored them, not as the sheet shows them. The
// rows are ordered by AID, so with several lines the first one stored is meant. The optional
// condition goes into the SQL as it stands and has to begin with "and".
double lineValue(StockFixture& fx, const QString& bill, const char* field, const char* where = "") {
    return fx.server
        .value(QStringLiteral("select %1 from Oper0021 where MachID='%2' %3 order by AID")
                   .arg(QString::fromLatin1(field), bill, QString::fromLatin1(where)))
        .toDouble();
}

TEST(StockLevelling, AnIssueTakingTheWholeStockCarriesItsMoney) {
    StockFixture fx;
    Issue<TFrmMaterialOut> b(fx);
    // Automatic levelling is switched on by default for issues. The transfer window starts with it
    // off, which is why the transfer test ticks the box itself.
    EXPECT_TRUE(b.form->Controls.checked(QStringLiteral("chkTZje")));
    b.newBill();
    EXPECT_EQ(b.cell("M_JSTYPE"), QStringLiteral("生产耗用"));
    b.paint(1, QStringLiteral("10"));
    EXPECT_EQ(b.save(), kSaved);
    // The line was typed as 10 at 9.5 = 95 but takes the whole stock, so it is stored with the
    // stock's 100 and the difference 95 - 100 = -5 in wxje. SycTotal carries the quantity signed,
    // negative for goods going out.
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "TotalMoney"), 100.0);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "wxje"), -5.0);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "SycTotal"), -10.0);
    // The stock question names the company, project, supplier, material and price, and ends with a
    // key in braces. The test stops at the opening brace because the key differs from run to run.
    EXPECT_TRUE(fx.sql.queries.last().startsWith(QStringLiteral("exec GetCKJETZ '01','01001G','CG002','202002001001',9.5,'{")));
    // The plan update belongs to the save as a whole and must run exactly once for it. The bill's
    // key is part of the text, so calls for other bills would not be counted.
    EXPECT_EQ(fx.execs.filter(QStringLiteral("exec UpdateMaterialPlan '01','01001G','") + b.key() + QStringLiteral("',5")).size(), 1);
    // the sheet shows the amount the line carries; saved again it levels the same
    EXPECT_EQ(b.lineCell("N_TotalMoney", 1).toDouble(), 100.0);
    // Editing the memo gives the second save a changed line to write. The line's own stored 10
    // must not be counted against it, or the stock would look empty and the save would be refused.
    // The difference also has to stay at -5 and neither drop to 0 nor add up to -10.
    ASSERT_TRUE(b.type("N_sMemo", 1, QStringLiteral("再存")));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "TotalMoney"), 100.0);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "wxje"), -5.0);
    // no longer the whole stock: its own amount again
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("8")));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "TotalMoney"), 76.0);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "wxje"), 0.0);
    // an empty number got one
    EXPECT_TRUE(fx.server.value(QStringLiteral("select BillNO from Oper002 where MachID='") + b.key() + '\'')
                    .toString()
                    .startsWith(QStringLiteral("NO.")));
}

TEST(StockLevelling, ATransferLevelsWithTheOppositeSign) {
    StockFixture fx;
    Issue<TFrmMaterialMove> b(fx);
    EXPECT_FALSE(b.form->Controls.checked(QStringLiteral("chkTZje")));
    // Without this tick the transfer would be stored with its own 95 and no difference. It must be
    // set before the save, since that is when the lines are levelled.
    b.form->Controls.setChecked(QStringLiteral("chkTZje"), true);
    b.newBill("01002G", "示范二期工程");
    EXPECT_EQ(b.cell("M_JSTYPE"), QStringLiteral("内部调拨"));
    b.paint(1, QStringLiteral("10"));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "TotalMoney"), 100.0);
    // Same figures as for the issue, 95 typed against 100 in stock, but a transfer records the
    // difference as +5.
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "wxje"), 5.0);
    // the receiving project got the receipt once, however often it runs
    const QString move = QStringLiteral("Exec MaterialMove '01','01001G','") + b.key() + QStringLiteral("',0");
    EXPECT_EQ(fx.execs.filter(move).size(), 1);
    fx.server.exec(move);
    // OperType 0 is a receipt. The row is looked for in 01002G, the project the bill was sent to,
    // not in the sending project 01001G.
    EXPECT_EQ(
        fx.server.count(QStringLiteral("select count(*) from Oper0021 where ProjID='01002G' and OperType=0 and MaterialID='202002001001'")),
        1);
}

struct RefusalCase {
    const char* name;
    // One sheet line is typed for each entry, all for the same material and supplier, so that they
    // compete for the same stock of 10.
    std::vector<const char*> totals;
    const char* refusal;  // "" when saved
    // The money of the last line on a bill that is saved. Refused cases return before it is read,
    // so they carry 0.
    double lastMoney;
};

class StockRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StockRefusals, LinesOfOneBillCountTogether) {
    const RefusalCase& c = GetParam();
    StockFixture fx;
    Issue<TFrmMaterialOut> b(fx);
    b.newBill();
    for (size_t i = 0; i < c.totals.size(); ++i) b.paint(static_cast<int>(i + 1), QString::fromLatin1(c.totals[i]));
    const QString said = b.save();
    // A refusal must leave no trace on the server. The single issue row counted here is the demo's
    // own, so a count of 2 would mean that a line got through before the check. The sheet keeps
    // what was typed so that the user can correct it.
    if (*c.refusal) {
        EXPECT_EQ(said, QString::fromUtf8(c.refusal));
        EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper0021 where OperType=1 and MaterialID='202002001001'")), 1);
        EXPECT_EQ(b.lineCell("N_Total", 1), QString::fromLatin1(c.totals[0]));  // the sheet keeps the entries
        return;
    }
    EXPECT_EQ(said, kSaved);
    // The order puts the largest and latest line first, and value() is read as that row. For 4 and
    // 6 this is the 6, the line that uses up the stock.
    EXPECT_DOUBLE_EQ(fx.server
                         .value(QStringLiteral("select TotalMoney from Oper0021 where MachID='") + b.key() +
                                QStringLiteral("' order by Total desc, AID desc"))
                         .toDouble(),
                     c.lastMoney);
}

// With two lines of 6 the first leaves 4, so the refusal of the second quotes 4 and not 10. With 4
// and 6 the first keeps 4 * 9.5 = 38, and the second takes the rest of the stock and is levelled
// from 57 to 100 - 38 = 62.
INSTANTIATE_TEST_SUITE_P(Cases, StockRefusals,
                         ::testing::Values(RefusalCase{"AboveTheStock", {"10.5"}, "系统提示:[乳胶漆 内墙] 库存[10]小于领用数量,请检查", 0},
                                           RefusalCase{"PartKeepsItsAmount", {"8"}, "", 76},
                                           RefusalCase{
                                               "SixAndSixInOneBill", {"6", "6"}, "系统提示:[乳胶漆 内墙] 库存[4]小于领用数量,请检查", 0},
                                           RefusalCase{"FourAndSixLevelTheLast", {"4", "6"}, "", 62}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stock is 10, the stored line holds 5 and another issue takes 2, which leaves 3. Raising the
// line to 7 needs 2 more and passes.
TEST(StockLevelling, AStoredLineRaisedWithinWhatIsLeftPasses) {
    StockFixture fx;
    Issue<TFrmMaterialOut> b(fx);
    b.newBill();
    b.paint(1, QStringLiteral("5"));
    ASSERT_EQ(b.save(), kSaved);
    // another issue of 2 leaves 3 (its bill first: a line without its bill is refused)
    fx.server.exec(QStringLiteral("insert into Oper002 (MachID, ComID, ProjID, OperType) values ('X', '01', '01001G', 1)"));
    // The row is written past the program's own checks, so it has to be complete by itself:
    // SycTotal is given as -2, the sign the program stores for an issue.
    fx.server.exec(
        QStringLiteral("insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, Total, "
                       "TotalMoney, SycTotal) values ('X1', 'X', '01', '01001G', 1, 'CG002', '202002001001', 2, 20, -2)"));
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("7")));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "Total"), 7.0);
    // 7 are now stored and 1 is left, so 8.5 is too much. The refusal quotes 8, the most this line
    // could hold: its own 7 plus the 1 left.
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("8.5")));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示:[乳胶漆 内墙] 库存[8]小于领用数量,请检查"));
}

TEST(StockLevelling, ManualLevellingWritesTheDialogsAmountIntoAStoredLine) {
    StockFixture fx;
    Issue<TFrmMaterialMove> b(fx);
    b.newBill("01002G", "示范二期工程");
    b.paint(1, QStringLiteral("2"));
    ASSERT_EQ(b.save(), kSaved);
    // The dialog is one shared instance, so the handler set here outlives the test unless it is
    // removed. It refers to the local counter, which is why the test sets it back to null at its
    // end.
    TFrmTZje& d = TFrmTZje::Instance();
    int shown = 0;
    d.ShowModal = [&](TFrmTZje&) { return ++shown, 1; };
    // PickMaterial acts on the sheet's current cell. Only when that is the wxje cell of a stored
    // line does it lead to the levelling dialog, so the move has to come first.
    b.sheet().CellEx().moveToCell(b.col("N_wxje"), b.row(1));
    EXPECT_TRUE(b.form->PickMaterial());
    EXPECT_EQ(shown, 1);
    // receipts 150, issues and transfers 50 + 19: the transfer row gets -(69 - 150)
    EXPECT_EQ(b.lineCell("N_wxje", 1).toDouble(), 81.0);
    // The amount is written into the sheet alone for now. The edit state marks the row as changed,
    // so that the next save takes it along.
    EXPECT_EQ(b.sheet().RowState(b.row(1)), framework::kStateEdit);
    // a new row has no stored line: no dialog
    b.paint(2, QStringLiteral("1"));
    b.sheet().CellEx().moveToCell(b.col("N_wxje"), b.row(2));
    b.form->PickMaterial();
    EXPECT_EQ(shown, 1);
    d.ShowModal = nullptr;
}

TEST(StockLevelling, ATransferWithAProfitAndLossBillIsNotDeleted) {
    StockFixture fx;
    Issue<TFrmMaterialMove> b(fx);
    b.newBill("01002G", "示范二期工程");
    b.paint(1, QStringLiteral("1"));
    ASSERT_EQ(b.save(), kSaved);
    // The profit and loss bill is tied to the transfer by its key: the transfer's key with "-DB"
    // appended. That row in oper004 is what holds up the deletion.
    fx.server.exec(QStringLiteral("insert into oper004 (MachID, ComID, ProjID) values ('") + b.key() +
                   QStringLiteral("-DB', '01', '01001G')"));
    std::vector<std::pair<QString, std::vector<core::RunSet>>> opened;
    // Takes the place of the real opener and notes which action was asked for and what was handed
    // over, so no window appears. Returning true reports the action as carried out.
    fx.opener.execute = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        opened.emplace_back(action, handed);
        return true;
    };
    // Emptied first so that the check further down proves something: the bill's key must reach the
    // expense window through the handed values and not through the session.
    fx.session.Record().ExpenseID.clear();
    // The deletion asks for confirmation, and the recorder answers yes. The answer is set again
    // before the second deletion.
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->BtnDelClick(); }), QStringLiteral("请先删除损益单据！"));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper002 where MachID='") + b.key() + QLatin1Char('\'')), 1);
    // the expense window is opened for deleting it first, handed the bill; the session is not written
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QStringLiteral("CostringPaymentInfo"));
    EXPECT_EQ(opened[0].second, (std::vector<core::RunSet>{{core::RunField::MachID, b.key() + QStringLiteral("-DB")}}));
    EXPECT_TRUE(fx.session.Record().ExpenseID.isEmpty());
    // without it the bill goes (the window then shows another bill: the key is the one deleted)
    const QString deleted = b.key();
    fx.server.exec(QStringLiteral("delete from oper004"));
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->BtnDelClick(); }), QString());
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper002 where MachID='") + deleted + QLatin1Char('\'')), 0);
}

// An audited issue or transfer, shown again in a window opened afresh, keeps its header and lines:
// the whole bill and its line are refused with the framework's texts and the stock stays moved.
template <typename W>
void expectAuditedBillKept(const char* project, const char* projectName) {
    StockFixture fx;
    QString key;
    {
        // The block ends the first window before the audit flags are set behind its back. The
        // second window then loads the bill from the server with the flags in place and cannot
        // work from older rows.
        Issue<W> b(fx);
        b.newBill(project, projectName);
        b.paint(1, QStringLiteral("2"));
        ASSERT_EQ(b.save(), kSaved);
        key = b.key();
    }
    // The header and the line carry separate flags, and both are set, since the two deletions
    // below are refused with different texts.
    fx.server.exec(QStringLiteral("update Oper002 set IsAudi=1 where MachID='") + key + QLatin1Char('\''));
    fx.server.exec(QStringLiteral("update Oper0021 set IsAudi=1 where MachID='") + key + QLatin1Char('\''));
    // Drops the procedure calls made by the save, so that a call found at the end can only come
    // from one of the refused deletions.
    fx.execs.clear();
    Issue<W> b(fx);
    ASSERT_TRUE(b.form->MaterialOper.locate(QStringLiteral("MachID"), key));
    ASSERT_EQ(b.cell("M_IsAudi"), QStringLiteral("1"));
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->BtnDelClick(); }), QStringLiteral("错误：数据已经审核,不允许删除!"));
    // The row deletion works on the current row, so the cursor must stand on the stored line
    // first.
    b.sheet().CellEx().moveToCell(b.col("N_sMemo"), b.row(1));
    fx.boxes.answers = {core::IDYES};
    EXPECT_EQ(b.run([&] { b.form->TlbtnDelRowClick(); }), QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper002 where IsAudi=1 and MachID='") + key + QLatin1Char('\'')), 1);
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper0021 where Total=2 and MachID='") + key + QLatin1Char('\'')), 1);
    // No pending change may stay in the window's list. Otherwise a later save could still carry
    // the deletion to the server although it was refused here.
    EXPECT_EQ(b.form->MaterialOper.changeCount(), 0);
    EXPECT_TRUE(fx.execs.isEmpty()) << fx.execs.join(QLatin1Char('\n')).toStdString();
}

// The two arguments go to newBill unchanged. An issue is given a company code, while the transfer
// below is given the receiving project.
TEST(AuditedStockBill, AnIssueIsNeitherDeletedNorItsLine) { expectAuditedBillKept<TFrmMaterialOut>("CG002", "华北建材贸易有限公司"); }

TEST(AuditedStockBill, ATransferIsNeitherDeletedNorItsLine) { expectAuditedBillKept<TFrmMaterialMove>("01002G", "示范二期工程"); }

// ------------------------------------------------------------------------------------------------
// receipts

struct ReceiptCase {
    const char* name;
    const char* theType;  // "零星" sporadic, "大宗" bulk
    // "自购" is an own purchase, which needs an amount; "甲供" is supplied by the owner and may come
    // without one.
    const char* jsType;
    const char* total;
    const char* price;
    const char* refusal;
};

class Receipts : public ::testing::TestWithParam<ReceiptCase> {};

TEST_P(Receipts, LimitsAndOwnPurchase) {
    const ReceiptCase& c = GetParam();
    StockFixture fx;
    // The descriptor has to be set before the window is made, because the window takes from it
    // whether it handles sporadic or bulk receipts.
    StockFixture::descriptor(c.theType, "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    b.header("M_JSTYPE", QString::fromUtf8(c.jsType));
    b.line(1, "202001001001", "螺纹钢", "CG002", QString::fromLatin1(c.total), QString::fromLatin1(c.price));
    const QString said = b.save();
    EXPECT_EQ(said, *c.refusal ? QString::fromUtf8(c.refusal) : kSaved);
    if (!*c.refusal) {
        // Sporadic receipts are stored with itype 9 and bulk ones with 0. Both are OperType 0, so
        // the itype alone tells them apart.
        EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper002 where OperType=0 and itype=") +
                                  (QString::fromUtf8(c.theType) == QStringLiteral("零星") ? QStringLiteral("9") : QStringLiteral("0")) +
                                  QStringLiteral(" and MachID='") + b.key() + '\''),
                  1);
        // A receipt raises the stock, so its signed quantity equals the quantity typed, where an
        // issue stores it negative.
        EXPECT_DOUBLE_EQ(lineValue(fx, b.key(), "SycTotal"), QString::fromLatin1(c.total).toDouble());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Receipts,
                         ::testing::Values(ReceiptCase{"SporadicAtTheLimit", "零星", "自购", "1", "30000", ""},
                                           ReceiptCase{"SporadicAboveTheLimit", "零星", "自购", "1", "30000.01",
                                                       "零星采购金额不能大于30000.00元"},
                                           ReceiptCase{"BulkAboveTheSporadicLimit", "大宗", "自购", "1", "30000.01", ""},
                                           ReceiptCase{"OwnPurchaseWithoutAmount", "大宗", "自购", "1", "0", "总金额不能为0"},
                                           ReceiptCase{"OwnerSuppliedWithoutAmount", "大宗", "甲供", "1", "0", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiptList, BulkListsEveryReceiptSporadicOnlyItsOwn) {
    StockFixture fx;
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> bulk(fx);
    const int all = bulk.form->MaterialOper.recordCount();
    // The bulk window hands its list on through the session. This is compared before the sporadic
    // window is made, since that window works with the same session.
    EXPECT_EQ(fx.session.Record().StockInListData, bulk.form->MaterialOper.data());
    StockFixture::descriptor("零星", "CL材料入库单");
    BillDriver<TFrmStockInInfo> sporadic(fx);
    EXPECT_EQ(sporadic.form->MaterialOper.recordCount(), 1);  // the demo's sporadic receipt
    // the demo's six receipts of 01001G
    EXPECT_EQ(all, 6);
    EXPECT_TRUE(sporadic.form->ListWhere().contains(QStringLiteral(" and opertype=0 and itype=9 order by JSDate,aid")));
}

TEST(ReceiptList, APendingBillIsLocatedOnce) {
    StockFixture fx;
    // Set before the window is made: on opening, the window moves to this bill and empties the
    // field. If the field stayed filled, the next window would jump to the same bill again.
    fx.session.Record().MaterialBillID = QStringLiteral("1{DEMO-RK-0001}");
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    EXPECT_EQ(b.key(), QStringLiteral("1{DEMO-RK-0001}"));
    EXPECT_EQ(b.cell("M_BillNo"), QStringLiteral("NO.001"));
    EXPECT_TRUE(fx.session.Record().MaterialBillID.isEmpty());
}

TEST(ReceiptSupplier, OnlyAStoredLinesChangeIsWarnedOfAndTheSaveGoesOn) {
    StockFixture fx;
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    b.line(1, "202001001001", "螺纹钢", "CG002", QStringLiteral("1"), QStringLiteral("4300"));
    ASSERT_EQ(b.save(), kSaved);
    EXPECT_FALSE(b.form->SupplierChangeWarned);  // a new line has no stored supplier
    // The supplier is changed in the header, code and name together. On saving, the header's
    // supplier is carried into the line, which is why the stored line is read back at the end.
    b.header("M_CGComID", QStringLiteral("CG001"));
    b.header("M_CGComName", QStringLiteral("北京示范置业有限公司"));
    b.type("N_sMemo", 1, QStringLiteral("换供应商"));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_TRUE(b.form->SupplierChangeWarned);
    EXPECT_EQ(fx.server.value(QStringLiteral("select CGComID from Oper0021 where MachID='") + b.key() + QLatin1Char('\'')).toString(),
              QStringLiteral("CG001"));
}

// The plan pick dialog over the project's plan lines: the ticked line is the one located. The
// windows made over the fixture's environment while it lives pick from it.
class PlanPick : public framework::PickWindow, public framework::PickWindows {
public:
    // Loads the plan lines at once, which counts as the first query, and then puts itself in place
    // of the fixture's pick windows. It has to be declared after the fixture and before the bill
    // window: the window is then made over it, and destruction in reverse order ends the window
    // first and restores the registry while the fixture still exists.
    explicit PlanPick(StockFixture& fx) : fx_(fx) {
        plans.setRemoteServer(&fx.server);
        plans.setProviderName(QStringLiteral("DSP_PickData"));
        Run(QStringLiteral("QueryPlanPage"));
        fx.env.context.SetPickWindows(this);
    }
    ~PlanPick() override { fx_.env.context.SetPickWindows(&fx_.pickRegistry); }
    int ShowModal() override { return framework::kPickOk; }
    dataset::ClientDataSet* DataSet(const QString& = QString()) override { return &plans; }
    // Stands for one ticked row: imageIndex 1 is the tick, the second text the material id and the
    // tenth the plan id "1", the value the tests type into N_PlanID. The blanks between them keep
    // these positions, so none may be dropped.
    std::vector<framework::PickNode> Nodes() const override {
        framework::PickNode n;
        n.imageIndex = 1;
        n.texts = QStringList{QString(), ticked,    QString(), QString(), QString(),
                              QString(), QString(), QString(), QString(), QStringLiteral("1")};
        return {n};
    }
    // Other operations are ignored and not counted, so the counter holds just the plan queries.
    // The list is closed and read again each time, so changes made to Plan002 in between are seen
    // by the next check.
    void Run(const QString& operation, const QString& = QString()) override {
        if (operation != QLatin1String("QueryPlanPage")) return;
        ++queries;
        plans.close();
        // The plan price jhj is delivered under the name Price, the name the line check reads, and
        // the plan id is turned into text to compare with the sheet's cell. The project is fixed
        // to 01001G, the one the fixture's session works in.
        plans.setCommandText(
            QStringLiteral("select MaterialID, cast(PlanID as varchar(10)) as PlanID, SName, theType, theUnit, ResID, "
                           "ZLDJ as zldj, xyl, sjl, jhj as Price from Plan002 where ProjID='01001G'"));
        plans.open();
    }
    // Answers for the plan pick alone and returns null for other classes. The caller gets the
    // object itself, which lives on the test's stack, so Free does nothing.
    framework::PickWindow* Open(const QString& cls) override {
        if (cls != QLatin1String("TFrmPickCtlMaterialPlan")) return nullptr;
        ++opens;
        return this;
    }
    bool Exists(const QString&) const override { return true; }
    void Free(const QString&) override {}
    dataset::ClientDataSet plans;
    QString ticked = QStringLiteral("202001001003");
    int queries = 0;
    int opens = 0;  // the bill asking the plan pick

private:
    StockFixture& fx_;
};

struct PlanCase {
    const char* name;
    std::vector<const char*> totals;
    const char* price;
    // When set, the price may exceed the plan price; the quantity check is a separate matter.
    bool chkkzj;
    bool refused;
};

class PlanReceipts : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanReceipts, RemainingTenOfThePlanLine) {
    const PlanCase& c = GetParam();
    StockFixture fx;
    // Plan mode comes from the session. Without it the receipt would be saved without looking at
    // the plan.
    fx.session.Record().IsMaterialPlan = true;
    fx.session.Record().chkkzj = c.chkkzj;
    PlanPick pick(fx);
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    for (size_t i = 0; i < c.totals.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        b.line(n, "202001001003", "圆钢", "CG002", QString::fromLatin1(c.totals[i]), QString::fromLatin1(c.price));
        b.type("N_PlanID", n, QStringLiteral("1"));
    }
    const QString said = b.save();
    // the dialog's own query, once more before the check and once per line checked
    EXPECT_EQ(pick.queries, 2 + static_cast<int>(c.totals.size()));
    if (c.refused) {
        EXPECT_TRUE(said.endsWith(QStringLiteral("!请检查!"))) << said.toStdString();
        return;
    }
    EXPECT_EQ(said, kSaved);
    // the plan's used quantity follows the receipts
    double sum = 0;
    for (const char* t : c.totals) sum += QString::fromLatin1(t).toDouble();
    // Compared with the sum of what was typed, so 10.0005 must be counted in full even though it
    // lies over the plan by the slack.
    EXPECT_NEAR(fx.server.value(QStringLiteral("select sjl from Plan002 where MachID='PL-0005'")).toDouble(), sum, 1e-6);
}

// The plan line has 10 left. 10.0005 passes as a rounding slack and 10.01 does not. Two lines of 6
// would each fit alone but make 12 together and are refused. A price of 4400 is within the plan
// price and 4500 is above it, unless the session lets prices float.
INSTANTIATE_TEST_SUITE_P(Cases, PlanReceipts,
                         ::testing::Values(PlanCase{"WithinTheSlack", {"10.0005"}, "4400", false, false},
                                           PlanCase{"AboveTheRemaining", {"10.01"}, "4400", false, true},
                                           PlanCase{"TwoNewLinesOfSix", {"6", "6"}, "4400", false, true},
                                           PlanCase{"PriceAboveThePlanPrice", {"5"}, "4500", false, true},
                                           PlanCase{"PriceFloatsWithChkkzj", {"5"}, "4500", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlanReceipt, APlanPriceOfZeroNeverLimitsThePrice) {
    StockFixture fx;
    fx.session.Record().IsMaterialPlan = true;
    // A plan price of 0 stands for no price set, so even 99999 is accepted. The quantity of 5
    // stays within the 10 left, so that no other check can refuse the line.
    fx.server.exec(QStringLiteral("update Plan002 set jhj = 0 where MachID='PL-0005'"));
    PlanPick pick(fx);
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    b.line(1, "202001001003", "圆钢", "CG002", QStringLiteral("5"), QStringLiteral("99999"));
    b.type("N_PlanID", 1, QStringLiteral("1"));
    EXPECT_EQ(b.save(), kSaved);
}

TEST(PlanReceipt, AnEditedLineMayGrowByTheSlackOfTen) {
    StockFixture fx;
    fx.session.Record().IsMaterialPlan = true;
    PlanPick pick(fx);
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    b.line(1, "202001001003", "圆钢", "CG002", QStringLiteral("5"), QStringLiteral("4400"));
    b.type("N_PlanID", 1, QStringLiteral("1"));
    ASSERT_EQ(b.save(), kSaved);
    fx.server.exec(QStringLiteral("update Plan002 set sjl = xyl where MachID='PL-0005'"));  // nothing left
    // With nothing left on the plan, a stored line may still grow by up to 10: from 5 to 15.5 is
    // 10.5 more and refused, while 15 is exactly 10 more and saved.
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("15.5")));
    EXPECT_TRUE(b.save().endsWith(QStringLiteral("数量超出剩余计划量!请检查!")));
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("15")));
    EXPECT_EQ(b.save(), kSaved);
}

TEST(PlanReceipt, AUsedUpPlanLineIsRefusedAtThePick) {
    StockFixture fx;
    fx.session.Record().IsMaterialPlan = true;
    fx.server.exec(QStringLiteral("update Plan002 set sjl = xyl where MachID='PL-0005'"));
    PlanPick pick(fx);
    pick.Run(QStringLiteral("QueryPlanPage"));
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    // The pick fills the row of the current cell, so the cursor is put on the name cell of the
    // first, still empty line.
    b.sheet().CellEx().moveToCell(b.col("N_MaterialName"), b.row(1));
    EXPECT_EQ(b.run([&] { b.form->PickMaterial(); }),
              QStringLiteral("[圆钢 HPB300 Φ8] 的采购计划额度已经用完,不允许入库,请先调整本月需用计划!"));
    // The refusal comes before anything is written, so the line stays empty and is free for the
    // next pick.
    EXPECT_EQ(b.lineCell("N_MaterialName", 1), QString());
    // a line with quantity left is written
    pick.ticked = QStringLiteral("0101001");
    b.run([&] { b.form->PickMaterial(); });
    EXPECT_EQ(b.lineCell("N_MaterialName", 1), QStringLiteral("螺纹钢"));
}

// One save of a bill with a plan line asks the plan once before it posts (the dialog's list) and
// once for the line: one check of the line, one query of its plan lines, one refusal when over.
TEST(PlanReceipt, EachLineIsCheckedOncePerSave) {
    StockFixture fx;
    fx.session.Record().IsMaterialPlan = true;
    PlanPick pick(fx);
    StockFixture::descriptor("大宗", "CL材料入库单");
    BillDriver<TFrmStockInInfo> b(fx);
    b.newBill();
    b.line(1, "202001001003", "圆钢", "CG002", QStringLiteral("4"), QStringLiteral("4400"));
    b.type("N_TheType", 1, QStringLiteral("HPB300 Φ8"));
    b.type("N_PlanID", 1, QStringLiteral("1"));
    // Cleared right before the save, because making the dialog has already counted a query. The
    // expected 2 are then one for the list and one for the single line.
    pick.opens = pick.queries = 0;
    ASSERT_EQ(b.save(), kSaved);
    EXPECT_EQ(pick.opens, 2);
    EXPECT_EQ(pick.queries, 2);
    // over the plan: the one check refuses, once
    ASSERT_TRUE(b.type("N_Total", 1, QStringLiteral("30")));
    pick.opens = pick.queries = 0;
    // The stored 4 would grow by 26 with 6 left, far beyond the slack. The counts stay at 2 and
    // there is one message box, so the line was neither checked nor reported twice.
    EXPECT_EQ(b.save(), QStringLiteral("[圆钢  HPB300 Φ8] 数量超出剩余计划量!请检查!"));
    EXPECT_EQ(pick.opens, 2);
    EXPECT_EQ(pick.queries, 2);
    EXPECT_EQ(fx.boxes.shown.size(), 1u);
}

// A line against its plan line: what is left of the planned quantity, the slack of an edited
// line, a line moved to a material without a plan line, and the plan price.
struct PlanLineCase {
    const char* name;
    // True checks a new line, false a change to a stored line of 30 at 90. For a change just the
    // increase counts, and a further 10 is allowed.
    bool insert;
    double total;
    double price;
    const char* material;  // for an edit: the new material (empty: unchanged)
    bool pricesFloat;
    const char* refusal;  // empty: passes
};

// Lets the test framework print a case by its name when it fails, where it would otherwise show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const PlanLineCase& c) { return os << c.name; }

class PlanLine : public ::testing::TestWithParam<PlanLineCase> {};

TEST_P(PlanLine, AgainstTheRemainingPlannedQuantityAndPrice) {
    const PlanLineCase& c = GetParam();
    using dataset::DataType;
    // Both data sets are built in memory, so the rule runs without server or window. The plan line
    // has 100 planned and 60 received, which leaves 40, at a plan price of 100.
    dataset::ClientDataSet plan;
    plan.setFieldDefs({{QStringLiteral("MaterialID"), DataType::String, 20},
                       {QStringLiteral("planid"), DataType::String, 10},
                       {QStringLiteral("xyl"), DataType::Float},
                       {QStringLiteral("sjl"), DataType::Float},
                       {QStringLiteral("Price"), DataType::Float}});
    plan.createDataSet();
    plan.append();
    plan.fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("M01"));
    plan.fieldByName(QStringLiteral("planid")).setAsString(QStringLiteral("P1"));
    plan.fieldByName(QStringLiteral("xyl")).setAsFloat(100);
    plan.fieldByName(QStringLiteral("sjl")).setAsFloat(60);
    plan.fieldByName(QStringLiteral("Price")).setAsFloat(100);
    plan.post();
    dataset::ClientDataSet line;
    line.setFieldDefs({{QStringLiteral("MaterialID"), DataType::String, 20},
                       {QStringLiteral("planid"), DataType::String, 10},
                       {QStringLiteral("sName"), DataType::String, 20},
                       {QStringLiteral("TheType"), DataType::String, 20},
                       {QStringLiteral("Total"), DataType::Float},
                       {QStringLiteral("Price"), DataType::Float}});
    line.createDataSet();
    auto fillLine = [&] {
        line.fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("M01"));
        line.fieldByName(QStringLiteral("planid")).setAsString(QStringLiteral("P1"));
        line.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("螺纹钢"));
        line.fieldByName(QStringLiteral("TheType")).setAsString(QStringLiteral("Φ16"));
    };
    if (!c.insert) {  // a stored line of 30 at 90
        line.append();
        fillLine();
        line.fieldByName(QStringLiteral("Total")).setAsFloat(30);
        line.fieldByName(QStringLiteral("Price")).setAsFloat(90);
        line.post();
        // Makes the 30 at 90 the stored values. The edit that follows then has old values to
        // compare with; without the merge the row would still count as newly inserted.
        line.mergeChangeLog();
        line.edit();
        if (*c.material) line.fieldByName(QStringLiteral("MaterialID")).setAsString(QString::fromLatin1(c.material));
    } else {
        line.append();
        fillLine();
    }
    line.fieldByName(QStringLiteral("Total")).setAsFloat(c.total);
    line.fieldByName(QStringLiteral("Price")).setAsFloat(c.price);
    // The line is handed over while its insert or edit is still open, as it is just before a post.
    // The check reads the new values and, for an edit, the old ones too.
    EXPECT_EQ(PlanLineRefusal(line, &plan, c.pricesFloat), QString::fromUtf8(c.refusal));
}

// A new line may take the 40 left, and 40.01 is refused. An edit may grow by those 40 plus 10:
// from 30 to 45 passes, while 81 is 51 more and refused. A line moved to M09 finds no plan line,
// so it may not exceed its stored 30: 31 is refused and 20 passes.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlanLine,
    ::testing::Values(PlanLineCase{"InsertWithinTheRemainder", true, 40, 90, "", false, ""},
                      PlanLineCase{"InsertOverTheRemainder", true, 40.01, 90, "", false, "[螺纹钢  Φ16] 数量超出剩余计划量!请检查!"},
                      PlanLineCase{"EditWithinTheTolerance", false, 45, 90, "", false, ""},
                      PlanLineCase{"EditOverTheTolerance", false, 81, 90, "", false, "[螺纹钢  Φ16] 数量超出剩余计划量!请检查!"},
                      PlanLineCase{"PriceOverThePlan", true, 10, 101, "", false, "[螺纹钢  Φ16] 价格大于计划价!请检查!"},
                      PlanLineCase{"PriceOverThePlanAllowed", true, 10, 101, "", true, ""},
                      PlanLineCase{"NoPlanLineAndMoreQuantity", false, 31, 90, "M09", false, "[螺纹钢  Φ16] 数量超出剩余计划量!请检查!"},
                      PlanLineCase{"NoPlanLineLessQuantity", false, 20, 90, "M09", false, ""}),
    [](const ::testing::TestParamInfo<PlanLineCase>& info) { return std::string(info.param.name); });

// The lines of one bill on one plan line (100 planned, 60 received), the need of a plan or request
// line against its control quantity and the plan price against the control price: every check
// answers its refusal or an empty text.
struct PlanFigureCase {
    const char* name;
    // Held as a function so that the rule runs inside the test and not while the list of cases is
    // being set up.
    std::function<QString()> check;
    const char* refusal;  // empty: passes
};

std::ostream& operator<<(std::ostream& os, const PlanFigureCase& c) { return os << c.name; }

class PlanFigures : public ::testing::TestWithParam<PlanFigureCase> {};

TEST_P(PlanFigures, RefuseWithTheirOwnText) { EXPECT_EQ(GetParam().check(), QString::fromUtf8(GetParam().refusal)); }

// These two are used by the lambdas without being captured, which works because they live at
// namespace level and not inside a function.
const QString kName = QStringLiteral("螺纹钢");
const QString kType = QStringLiteral("Φ16");

// The plan figures are planned, already received, then two quantities added together: 60 + 25 + 15
// is exactly 100 and passes, 0.0005 more is tolerated, 0.01 more is not, and a negative part gives
// quantity back, as 60 + 50 - 10 = 100. The need may reach control minus used, 50 - 20 = 30.
// Without a control quantity every need above 0 is refused. A price equal to the control price
// passes.
INSTANTIATE_TEST_SUITE_P(
    Checks, PlanFigures,
    ::testing::Values(PlanFigureCase{"TogetherWithinThePlan", [] { return PlanTogetherRefusal(kName, kType, 100, 60, 25, 15); }, ""},
                      PlanFigureCase{"TogetherWithinTheTolerance", [] { return PlanTogetherRefusal(kName, kType, 100, 60, 25, 15.0005); },
                                     ""},
                      PlanFigureCase{"TogetherOverThePlan", [] { return PlanTogetherRefusal(kName, kType, 100, 60, 25, 15.01); },
                                     "[螺纹钢  Φ16] 数量超出剩余计划量!请检查!"},
                      PlanFigureCase{"TogetherALineTakenBack", [] { return PlanTogetherRefusal(kName, kType, 100, 60, 50, -10); }, ""},
                      PlanFigureCase{"OverThePlanText", [] { return OverPlanRefusal(QStringLiteral("水泥"), QStringLiteral("P.O42.5")); },
                                     "[水泥  P.O42.5] 数量超出剩余计划量!请检查!"},
                      PlanFigureCase{"NeedWithinTheControl", [] { return ControlQuantityRefusal(kName, kType, 30, 50, 20); }, ""},
                      PlanFigureCase{"NeedOverTheControl", [] { return ControlQuantityRefusal(kName, kType, 30.5, 50, 20); },
                                     "[螺纹钢  Φ16] 需用量超出剩余控制量!请检查!"},
                      PlanFigureCase{"NeedWithoutAControlQuantity", [] { return ControlQuantityRefusal(kName, kType, 1, 0, 0); },
                                     "[螺纹钢  Φ16] 需用量超出剩余控制量!请检查!"},
                      PlanFigureCase{"NoNeedWithoutAControlQuantity", [] { return ControlQuantityRefusal(kName, kType, 0, 0, 0); }, ""},
                      PlanFigureCase{"PlanPriceAtTheControl", [] { return ControlPriceRefusal(kName, kType, 95, 95); }, ""},
                      PlanFigureCase{"PlanPriceOverTheControl", [] { return ControlPriceRefusal(kName, kType, 95.5, 95); },
                                     "[螺纹钢  Φ16] 计划价格超出控制!请检查!"}),
    [](const ::testing::TestParamInfo<PlanFigureCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------------
// direct bills

TEST(DirectBill, OwnerSuppliedWithoutPriceGetsANumberOfItsKind) {
    StockFixture fx;
    BillDriver<TFrmStockInOut> b(fx);
    b.newBill();
    EXPECT_EQ(b.cell("M_JSTYPE"), QStringLiteral("自购"));
    // The number is emptied so that the save has to draw one itself.
    b.header("M_BillNo", QString());
    b.line(1, "202001001001", "螺纹钢", "CG002", QStringLiteral("2"), QString());
    EXPECT_EQ(b.save(), QStringLiteral("系统提示：[单价] 不能为空，请检查并且输入！"));
    // The line is not typed again: the refused save left it in the sheet, and changing the kind in
    // the header alone is enough to let the missing price through.
    b.header("M_JSTYPE", QStringLiteral("甲供"));
    EXPECT_EQ(b.save(), kSaved);
    // the project's second (the demo has its NO.001)
    EXPECT_EQ(fx.server.value(QStringLiteral("select BillNO from Oper002 where MachID='") + b.key() + '\'').toString(),
              QStringLiteral("NO.002"));
    // A direct bill is received and used up at once, so its SycTotal is 0 and the stock does not
    // move. The line carries "生产耗用" as its kind although the header says "甲供".
    EXPECT_EQ(
        fx.server.count(QStringLiteral("select count(*) from Oper0021 where OperType=2 and SycTotal=0 and JSType='生产耗用' and MachID='") +
                        b.key() + '\''),
        1);
}

// ------------------------------------------------------------------------------------------------
// count and store rooms

TEST(CountRules, PeriodAndNote) {
    // Years 1899 to 2999 and months 1 to 12 are accepted, the bounds included. Each case outside
    // them breaks just one of the two limits.
    for (auto [year, month, ok] :
         {std::tuple{1899, 1, true}, {2999, 12, true}, {1898, 1, false}, {3000, 1, false}, {2024, 0, false}, {2024, 13, false}})
        EXPECT_EQ(CountPeriodError(year, month).isEmpty(), ok) << year << '/' << month;
    // A difference other than 0 needs a note, even one as small as 0.4 that rounding would hide. A
    // note of blanks counts as no note.
    EXPECT_TRUE(CountNeedsNote(3, QString()));
    EXPECT_FALSE(CountNeedsNote(0, QString()));
    EXPECT_TRUE(CountNeedsNote(0.4, QStringLiteral("  ")));
    EXPECT_FALSE(CountNeedsNote(3, QStringLiteral("损耗")));
}

struct CountFixture : StockFixture {
    std::unique_ptr<TFrmRepStoreDetail> w;
    // The order matters: the descriptor, the table name and the user's rights are read by the
    // window, so they are in place before it is made. Its create and show handlers are then called
    // by hand, as no display does it here.
    void open(bool audit = true) {
        StockFixture::descriptor("0", "Cl材料盘点.cll", "材料盘点");
        services::TRunVarStruct& r = core::RunVars();
        r.MasterTableName = "KC001";
        core::TUserRights granted = allRights();
        granted.CanAudit = granted.CanReAudit = audit;
        logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), granted);
        w = std::make_unique<TFrmRepStoreDetail>(env);
        w->FormCreate();
        w->FormShow();
    }
    // A count row posted directly; the refusal's text.
    QString post(int year, int month, double diff, const QString& note, bool audited = false) {
        boxes.shown.clear();
        ClientDataSet& ds = w->CdsMaster;
        ds.append();
        ds.fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("202001001001"));
        ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("螺纹钢"));
        ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(year);
        ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(month);
        ds.fieldByName(QStringLiteral("SycTotal")).setAsFloat(diff);
        ds.fieldByName(QStringLiteral("sMemo")).setAsString(note);
        ds.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(audited);
        try {
            ds.post();
        } catch (const core::SilentAbort&) {
            // The refused row is taken back so that the next call can append a fresh one.
            // "<abort>" marks a refusal that showed no message, which an empty text would make
            // look like a success.
            ds.cancel();
            return boxes.shown.empty() ? QStringLiteral("<abort>") : boxes.shown.back().text;
        }
        // A post that goes through can still have shown a message, so the last text is returned
        // here as well. An empty result means accepted without a word.
        return boxes.shown.empty() ? QString() : boxes.shown.back().text;
    }
};

TEST(StockCount, TheMonthIsPreparedOnceAndRowsAreChecked) {
    CountFixture fx;
    fx.open();
    // The window opens on March 2024 and has that month prepared by the server, which fills in a
    // row for each material in stock.
    EXPECT_TRUE(fx.execs.contains(QStringLiteral("exec GetClMonth '01', '01001G', '', '', '', 2024, 3, 0")));
    const int rows = fx.w->CdsMaster.recordCount();
    EXPECT_EQ(rows, 4);  // concrete, rebar, paint and fasteners are in stock
    fx.w->btnQryExClick();
    EXPECT_EQ(fx.w->CdsMaster.recordCount(), rows);  // never twice
    EXPECT_EQ(fx.post(2024, 3, 3, QString()), QStringLiteral("请填写盘点盈亏说明!"));
    EXPECT_EQ(fx.post(2024, 3, 0.4, QString()), QStringLiteral("请填写盘点盈亏说明!"));
    EXPECT_EQ(fx.post(2024, 3, 0, QString()), QString());
    EXPECT_EQ(fx.post(1898, 3, 0, QString()), QStringLiteral("年份错误!请检查!"));
    EXPECT_EQ(fx.post(3000, 3, 0, QString()), QStringLiteral("年份错误!请检查!"));
    EXPECT_EQ(fx.post(1899, 3, 0, QString()), QString());
    EXPECT_EQ(fx.post(2999, 3, 0, QString()), QString());
    EXPECT_EQ(fx.post(2024, 0, 0, QString()), QStringLiteral("月份错误!请检查!"));
    EXPECT_EQ(fx.post(2024, 13, 0, QString()), QStringLiteral("月份错误!请检查!"));
}

TEST(StockCount, AuditedRowsAreShaded) {
    CountFixture fx;
    fx.open();
    // February holds the demo's audited row. Asking for that month also prepares it, so the four
    // stock rows join the audited one and make five.
    fx.w->Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    fx.w->Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("2"));
    fx.w->btnQryExClick();
    framework::SheetBinder& b = fx.w->Sheet();
    // the demo's audited row (cement) and the four materials in stock
    ASSERT_EQ(fx.w->CdsMaster.recordCount(), 5);
    const sheet::SheetModel& m = b.CellEx().model();
    const int col = b.NameColumn(QStringLiteral("N_sName"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_IsAudi"), b.FieldRow + 1), QStringLiteral("1"));  // the demo's audited row
    // The mask drops the top byte and leaves the bare colour. The second row, which is not
    // audited, must differ, or a sheet shaded all over would pass too.
    EXPECT_EQ(m.style(col, b.FieldRow + 1, 0).backColor & 0xFFFFFF, 0xFCFCE7u);
    EXPECT_NE(m.style(col, b.FieldRow + 2, 0).backColor & 0xFFFFFF, 0xFCFCE7u);
}

TEST(StockCount, WithoutTheAuditRightTheFlagIsClearedAndTheColumnHidden) {
    CountFixture fx;
    fx.open(false);
    EXPECT_FALSE(fx.w->CanAudit);
    const int col = fx.w->Sheet().NameColumn(QStringLiteral("N_IsAudi"));
    // The column is hidden but still there: it is found by its name, so code that writes the flag
    // through the sheet keeps working.
    EXPECT_TRUE(fx.w->Sheet().CellEx().model().colHidden(col, 0));
    EXPECT_EQ(fx.post(2024, 3, 0, QString(), true), QStringLiteral("没有审核权限！审核无效！"));
    // The message alone would also come back from an aborted post, so the flag is read from the
    // data set as well.
    EXPECT_FALSE(fx.w->CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean());
}

TEST(StoreRooms, AnEmptyCodeGetsKFAndTheServersNumberInBoth) {
    StockFixture fx;
    TFrmStoreRoomInfo w(fx.env);
    w.FormCreate();
    EXPECT_EQ(w.CdsMaster.recordCount(), 1);
    w.CdsMaster.append();
    w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("二号库房"));
    w.CdsMaster.post();
    const QString code = w.CdsMaster.fieldByName(QStringLiteral("sID")).asString();
    EXPECT_TRUE(code.startsWith(QStringLiteral("KF"))) << code.toStdString();
    // The code is the prefix "KF" with the number drawn from the server, padded to three digits,
    // and the same text is written to sID and sNO.
    EXPECT_EQ(code, QStringLiteral("KF001"));  // the first number of a new sequence
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("sNO")).asString(), code);
    // a name is required
    w.CdsMaster.append();
    fx.boxes.shown.clear();
    // The missing name stops the post by an exception that carries no text for the user; the
    // message itself went through the box recorder.
    EXPECT_THROW(w.CdsMaster.post(), core::SilentAbort);
    EXPECT_EQ(fx.boxes.shown.back().text, QStringLiteral("系统提示：[库房名称] 不能为空，请检查并且输入！"));
}

}  // namespace

namespace {

// Pick windows that only note the classes asked for.
struct AskedPicks : framework::PickWindows {
    QStringList asked;
    // Returning null ends the pick without a choice, so the test can look at which class was asked
    // for without needing a window.
    framework::PickWindow* Open(const QString& cls) override {
        asked << cls;
        return nullptr;
    }
    bool Exists(const QString&) const override { return false; }
    void Free(const QString&) override {}
};

TEST(IssueBill, TheSubProjectCellOpensTheBillItemsOrInControlModeTheQuotaItems) {
    StockFixture fx;
    BillDriver<TFrmMaterialOut> b(fx);
    int col = 0, row = 0;
    ASSERT_TRUE(b.sheet().LocateName(QStringLiteral("M_SubProjName"), &col, &row));
    AskedPicks picks;
    b.sheet().Context.SetPickWindows(&picks);  // the sheet's picks of the window under test
    for (bool control : {false, true}) {
        // The mode is changed after the window was made, so the choice has to be made at the click
        // and not stored when the window opens.
        fx.session.Record().IsAZ = control;
        picks.asked.clear();
        b.sheet().CellEx().moveToCell(col, row);
        b.run([&] { b.sheet().CellExButtonCellClicked(col, row); });
        EXPECT_TRUE(picks.asked.contains(control ? QStringLiteral("TFrmSubProjQYDE") : QStringLiteral("TFrmSubProjQD"))) << control;
    }
}

// A bill window works with the session of its context: one whose context holds the session of
// another project (and of a user who sees only own records, in control mode) lists that project's
// bills with that user's condition, while the program's session stays in 01001G.
TEST(BillContext, TheListsFollowTheSessionOfTheWindowsContext) {
    StockFixture fx;
    // A second session beside the fixture's. It is filled completely before the windows are made,
    // and the program's own session is left alone so that the two can be told apart.
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    session.UserID = QStringLiteral("Z3");
    session.UserName = QStringLiteral("张三");
    session.UserComID = session.ComID = QStringLiteral("01");
    session.ProjID = QStringLiteral("01002G");
    session.UserDataLevel = 5;
    session.UserProjLevel = 77;
    session.IsAZ = true;
    fx.env.context.SetSession(&sessions);
    // Called after the context got its session, so that the windows made below are built over the
    // changed context.
    fx.installEnvironment();
    ASSERT_EQ(fx.session.Record().ProjID, QStringLiteral("01001G"));
    TFrmStockInInfo receipt(fx.env);
    TFrmMaterialOut issue(fx.env);
    TFrmMaterialMove transfer(fx.env);
    // The expected texts are compared to the letter, spaces included. All three filter on the
    // project with its sub-projects by "like", but just the transfer list adds the condition on
    // the operator's name.
    const std::vector<std::pair<MaterialBill*, QString>> cases = {
        {&receipt, QStringLiteral(" where   ProjID like '01002G%'   and opertype=0 order by JSDate,aid")},
        {&issue, QStringLiteral(" where   ProjID like '01002G%'   and opertype=1 order by jsdate,AID")},
        {&transfer, QStringLiteral(" where   ProjID like '01002G%'   and OperaterID like '%张三%' and opertype=3 order by jsdate,aid")},
    };
    for (const auto& [bill, where] : cases) EXPECT_EQ(bill->ListWhere().toStdString(), where.toStdString()) << bill->Caption.toStdString();
    // control mode is plan mode: the context's session says so, not the program's
    EXPECT_FALSE(fx.session.Record().IsAZ);
    // Control mode is on in the context's session alone, so a true answer shows which of the two
    // sessions was read.
    EXPECT_TRUE(receipt.MaterialPlanMode());
}

// The levelling dialog asks the server of the window's context for the group's sums.
TEST(BillContext, TheLevellingDialogAsksTheServerOfTheWindowsContext) {
    StockFixture fx;
    QStringList asked;
    // A copy of the fixture's server calls in which just the lookup is replaced. It notes the text
    // and passes the question on, so the figures stay the demo's. It is declared before the bill
    // window and so outlives it.
    framework::ServerFacade server = fx.calls;
    server.lookup = [&](const QString& sql) {
        asked << sql;
        return fx.calls.lookup(sql);
    };
    fx.env.context.SetServer(&server);
    fx.installEnvironment();
    Issue<TFrmMaterialMove> b(fx);
    b.newBill("01002G", "示范二期工程");
    b.paint(1, QStringLiteral("2"));
    ASSERT_EQ(b.save(), kSaved);
    TFrmTZje& d = TFrmTZje::Instance();
    // Answers 1 as if the user had confirmed. The dialog is shared by the program, so the handler
    // is taken away again after the pick.
    d.ShowModal = [](TFrmTZje&) { return 1; };
    b.sheet().CellEx().moveToCell(b.col("N_wxje"), b.row(1));
    EXPECT_TRUE(b.form->PickMaterial());
    d.ShowModal = nullptr;
    // The expected questions are built with the module's own functions, so this test checks who is
    // asked and what for, and leaves the wording of the SQL to the tests of those functions.
    const QString filter = LevellingSupplierFilter(QStringLiteral("CG002"), true);
    QStringList expected{QStringLiteral("select cgcomid from base004 where cgcomid='CG002'"),
                         LevellingReceiptSql(QStringLiteral("01001G"), QString::fromLatin1(kPaint), filter),
                         LevellingIssueSql(QStringLiteral("01001G"), QString::fromLatin1(kPaint), filter)};
    // the two sums in either order
    asked.sort();
    expected.sort();
    EXPECT_EQ(asked.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    // Issues are the demo's 50 plus this transfer's 2 * 9.5 = 19, so 69 - 150 = -81 in the dialog.
    // The transfer line gets it with the sign turned, 81.
    EXPECT_EQ(d.edtrkje + '|' + d.edtckje + '|' + d.edtktje, QStringLiteral("150|69|-81"));
    EXPECT_EQ(b.lineCell("N_wxje", 1).toDouble(), 81.0);
}

// The templates the program delivers (committed in forms/, copied to FormList) are the ones the
// module's generator writes today: a generator change that was not written out shows the old sheets.
TEST(MaterialsForms, TheDeliveredTemplatesAreTheGeneratedOnes) {
    // The source directory comes in as a string literal from the build and is joined to the path
    // at compile time, so the committed templates are compared and not the copies beside the
    // program.
    const QStringList differing = framework::formgen::FormsDifferingFrom(QStringLiteral(VELTRANE_SOURCE_DIR "/client/materials/forms"),
                                                                         forms::MaterialsForms());
    // A failure lists the names of the templates that differ and the command that writes them out
    // again.
    EXPECT_EQ(differing.join(QStringLiteral(", ")).toStdString(), "") << "run make_materials_forms client/materials/forms";
}

}  // namespace
