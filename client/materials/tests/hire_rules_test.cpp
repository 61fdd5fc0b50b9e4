// The hire windows' rules on the demo database in memory: the settlement period, the on-hire check
// (alone and in a return bill), the line dates, the amortisation checks against the store and the
// issues, and the equipment register's numbering and duplicate check.
#include "stock_support.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/materials/equipment_bills.h"
#include "veltrane/materials/hire_bills.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/server/hire.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// ------------------------------------------------------------------------------------------------
// the settlement period

struct PeriodCase {
    // The first and last day of the accounting month, then the year and month being settled. With
    // 26 and 25 the period opens in the month before the one named; with 1 and 31 it stays inside
    // that month.
    int acBegin, acEnd, year, month;
    // Expected dates as the exact text, so a missing or extra leading zero fails the case.
    const char* begin;
    const char* end;
};

// The parameterised cases register under "Cases/SettlementPeriod", so the plain TEST further down
// can use the same suite name without clashing with this fixture.
class SettlementPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(SettlementPeriod, DatesAsThePanelShowsThem) {
    const PeriodCase& c = GetParam();
    // The struct lists the days first, while the function takes year and month first. All four are
    // ints, so a swapped order would still compile.
    const HirePeriod p = HirePeriodDates(c.year, c.month, c.acBegin, c.acEnd);
    EXPECT_EQ(p.begin, QString::fromLatin1(c.begin));
    EXPECT_EQ(p.end, QString::fromLatin1(c.end));
}

// January 2009 with 26 to 25 steps back over the year, giving 2008-12-26 to 2009-1-25. In the
// cases from the 1st to the 31st, the end day is cut to the length of the month: 28 in February
// 2009 and 29 in the leap year 2008. The cut February ends come with a padded month, "2009-02-28",
// while the other single-digit months stay unpadded.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettlementPeriod,
    ::testing::Values(PeriodCase{26, 25, 2009, 1, "2008-12-26", "2009-1-25"}, PeriodCase{26, 25, 2009, 3, "2009-2-26", "2009-3-25"},
                      PeriodCase{26, 25, 2009, 9, "2009-8-26", "2009-9-25"}, PeriodCase{1, 31, 2009, 2, "2009-2-1", "2009-02-28"},
                      PeriodCase{1, 31, 2008, 2, "2008-2-1", "2008-02-29"}, PeriodCase{1, 31, 2009, 12, "2009-12-1", "2009-12-31"}));

// ShiftHireMonth changes year and month in place, so each step here starts from the result of the
// one before: January 2009 back to December 2008, then forward to January 2009 again. December
// 2009 forward must give January 2010, not month 13.
TEST(SettlementPeriod, MonthsStepAcrossTheYear) {
    int y = 2009, m = 1;
    ShiftHireMonth(y, m, -1);
    EXPECT_EQ(QStringLiteral("%1-%2").arg(y).arg(m), QStringLiteral("2008-12"));
    ShiftHireMonth(y, m, 1);
    EXPECT_EQ(QStringLiteral("%1-%2").arg(y).arg(m), QStringLiteral("2009-1"));
    y = 2009, m = 12;
    ShiftHireMonth(y, m, 1);
    EXPECT_EQ(QStringLiteral("%1-%2").arg(y).arg(m), QStringLiteral("2010-1"));
}

// ------------------------------------------------------------------------------------------------
// the on-hire check alone

struct OnHireCase {
    // Becomes part of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    std::vector<HireLine> lines;
    // Quantities already saved, by line key. For a line found here just the increase is checked,
    // because the saved part has already been taken off the quantity on hire.
    StoredHireLines stored;
    // What is still on hire of material m1; other materials have no entry at all.
    double onHire;
    const char* refusal;  // "" when it passes
};

class OnHire : public ::testing::TestWithParam<OnHireCase> {};

// The check gets its lines, the stored quantities and the quantities on hire as plain values, so
// these cases need no database and no window.
TEST_P(OnHire, LinesOfOneMaterialCountTogether) {
    const OnHireCase& c = GetParam();
    // The key is lower case while most lines say "M1". The cases therefore pass only when the
    // check ignores the case of material numbers.
    const OnHireQuantities q{{QStringLiteral("m1"), c.onHire}};
    EXPECT_EQ(OnHireRefusal(c.lines, c.stored, q), QString::fromUtf8(c.refusal));
}

// An empty key stands for a line that was never saved. Name and type are fixed because the refusal
// text quotes them as [钢模 P3015]; the cases vary only key, material and quantities.
HireLine line(const char* key, const char* material, double total, double loss = 0) {
    return HireLine{QString::fromLatin1(key), QString::fromLatin1(material), QStringLiteral("钢模"), QStringLiteral("P3015"), total, loss};
}

// A quantity equal to what is on hire passes and one more is refused. Raising a stored 20 to 25
// needs 5, which fits into 10 but not into 4. Two new lines of 20, written M1 and m1, add up to 40
// against 30. A return of 10 with a loss of 2 needs 12, so 11.5 is too little and 12 is enough. M9
// has no entry on hire and gets the other message, without a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnHire,
    ::testing::Values(
        OnHireCase{"AllReturned", {line("", "M1", 30)}, {}, 30, ""},
        OnHireCase{"OneTooMany", {line("", "M1", 31)}, {}, 30, "[钢模 P3015] 库存为[30]，库存不足!不允许操作!"},
        // the stored 20 already left the 30 on hire: 10 left, the increase is 5
        OnHireCase{"StoredRaisedByFive", {line("K", "M1", 25)}, {{QStringLiteral("K"), 20}}, 10, ""},
        OnHireCase{"StoredRaisedAboveWhatIsLeft",
                   {line("K", "M1", 25)},
                   {{QStringLiteral("K"), 20}},
                   4,
                   "[钢模 P3015] 库存为[4]，库存不足!不允许操作!"},
        OnHireCase{
            "TwoNewLinesOfTwenty", {line("", "M1", 20), line("", "m1", 20)}, {}, 30, "[钢模 P3015] 库存为[30]，库存不足!不允许操作!"},
        OnHireCase{"LossCountsWithTheReturn", {line("", "M1", 10, 2)}, {}, 11.5, "[钢模 P3015] 库存为[11.5]，库存不足!不允许操作!"},
        OnHireCase{"ReturnAndLossInFull", {line("", "M1", 10, 2)}, {}, 12, ""},
        OnHireCase{"NeverHired", {line("", "M9", 1)}, {}, 30, "[钢模 P3015] 没有库存!不允许操作!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Typed text goes into the SQL as literals, so a quote in it must be doubled or it would end the
// literal early. The expected strings are compared whole or by their end, which pins the spacing
// as well.
TEST(HireSql, TextsQuoteWhatTheUserTyped) {
    // The month limit is one number, year*100+month, so 202404 takes in the bills up to April 2024
    // and leaves out 202405.
    EXPECT_EQ(OnHireSql(QStringLiteral("01001G"), QStringLiteral("L'A"), 202404),
              QStringLiteral(
                  "select MaterialID,sum(SycTotal) as kcl from oper0021 where projid='01001G'  and (opertype=4 or opertype=5) "
                  "and machid in ( select machid from oper002 where CGCOMID='L''A' and jsyear*100+jsmonth<=202404) Group by MaterialID"));
    // Year and month come in as text but stand unquoted in the call, while the dates are quoted.
    // The last argument is the settlement mode.
    EXPECT_EQ(SettlementSql(QStringLiteral("MaterialZLJZ"), QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("2009"),
                            QStringLiteral("1"), QStringLiteral("2008-12-26"), QStringLiteral("2009-1-25"), 1),
              QStringLiteral("Exec MaterialZLJZ '01','01001G',2009,1,'2008-12-26','2009-1-25',1"));
    EXPECT_TRUE(IssuedQuantitySql(QStringLiteral("01"), QStringLiteral("01001G"), QStringLiteral("M"), QStringLiteral("B'1"))
                    .endsWith(QStringLiteral(" and isnull(a.projgroupid,'')='B''1'")));
    // The project is matched by prefix, so numbers used in sub-projects count as duplicates too.
    // The row's own AID is excluded, otherwise an edited row would collide with itself.
    EXPECT_EQ(FacilityDuplicateSql(QStringLiteral("01001G"), QStringLiteral("J'X"), QStringLiteral("7")),
              QStringLiteral("select FacilityID from base009 where projid like '01001G%' and FacilityID='J''X' and AID<>7"));
    // The typed text is searched for in both the number and the name, and the brackets keep the
    // "or" from escaping the project condition.
    EXPECT_EQ(FacilityListWhere(QStringLiteral("ProjID like '01001G%'"), QStringLiteral("a'b")),
              QStringLiteral(" where ProjID like '01001G%' and (FacilityID like '%a''b%' or SName like '%a''b%')"));
}

// ------------------------------------------------------------------------------------------------
// return bills on the demo database: 30 of HM1 hired from LA in April 2024, 50 more in May, 100
// from LB in April

struct HireFixture : StockFixture {
    // Both tables are needed: the on-hire query sums SycTotal from the lines in Oper0021 but
    // chooses bills by lessor and month from Oper002. The month comes from JSYear and JSMonth, not
    // from the date, so HA5, dated 2024-04-28, belongs to May because the periods run from the
    // 26th to the 25th.
    HireFixture() {
        server.exec(QStringLiteral(
            "insert into Oper002 (MachID, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, CGComName) values "
            "('HA4','01','01001G',4,2024,4,'2024-03-28','LA','甲租赁'), ('HA5','01','01001G',4,2024,5,'2024-04-28','LA','甲租赁'),"
            "('HB4','01','01001G',4,2024,4,'2024-03-28','LB','乙租赁')"));
        // A hire line stores its quantity as a positive SycTotal and a return stores a negative
        // one, so the plain sum is what is still on hire.
        server.exec(
            QStringLiteral("insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, Price, "
                           "Total, SycTotal, BeginTime) values "
                           "('ha4','HA4','01','01001G',4,'LA','HM1','钢模','P3015',0.1,30,30,'2024-03-28'),"
                           "('ha5','HA5','01','01001G',4,'LA','HM1','钢模','P3015',0.1,50,50,'2024-04-28'),"
                           "('hb4','HB4','01','01001G',4,'LB','HM1','钢模','P3015',0.1,100,100,'2024-03-28')"));
    }
};

// Drives the return window as a user would: start opens a bill of lessor LA, returns types a
// detail line, and the inherited save gives back the resulting message. The run descriptor must be
// set before this is built, since it decides whether the bill is a return or a settlement.
struct ReturnBill : BillDriver<TFrmMaterialReturnTenancy> {
    explicit ReturnBill(StockFixture& fx) : BillDriver<TFrmMaterialReturnTenancy>(fx) {}
    // The default date lies in the April period, 2024-03-26 to 2024-04-25, the month of the 30
    // hired from LA.
    void start(const char* date = "2024-04-10") {
        newBill("LA", "甲租赁");
        header("M_JSDate", QString::fromLatin1(date));
        // Set by hand next to the bill's own lessor, so that the form's idea of the current lessor
        // is certain to be LA.
        form->FormCGComID = QStringLiteral("LA");
    }
    // Typing into the same n again overwrites that line. Loss falls back to "0" when left out, so
    // a second call also clears a loss typed earlier.
    void returns(int n, const QString& total, const QString& loss = QStringLiteral("0")) {
        type("N_MaterialName", n, QStringLiteral("钢模"));
        type("N_MaterialID", n, QStringLiteral("HM1"));
        type("N_TheType", n, QStringLiteral("P3015"));
        type("N_Total", n, total);
        type("N_LossTotal", n, loss);
        type("N_Price", n, QStringLiteral("0.1"));
        type("N_BeginTime", n, QStringLiteral("2024-03-28"));
    }
};

// Follows one line through a refusal, a first save and two later changes, so each step depends on
// the quantity the step before it stored.
TEST(ReturnBills, ReturnsAreCheckedAgainstTheLessorsHireUpToTheMonth) {
    HireFixture fx;
    // The first argument is the operation type: saved bills carry it in OperType, 5 for a return
    // and 6 for a settlement. The last one ends up as the lines' JSType.
    StockFixture::descriptor("5", "CL材料还租单.cll", "周材还租");
    ReturnBill b(fx);
    b.start();
    // LA's April hire is 30, so 31 is one too many. Were May's 50 or LB's 100 counted, this would
    // pass.
    b.returns(1, QStringLiteral("31"));
    // May's hire and LB's do not count
    EXPECT_EQ(b.save(), QStringLiteral("[钢模 P3015] 库存为[30]，库存不足!不允许操作!"));
    EXPECT_EQ(fx.boxes.shown.back().title, QStringLiteral("警告"));
    // A refused bill must leave no trace on the server.
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from Oper0021 where OperType=5 and CGComID='LA'")), 0);
    b.returns(1, QStringLiteral("10"), QStringLiteral("2"));
    EXPECT_EQ(b.save(), kSaved);
    // Return and loss are stored together with the sign turned: -(10 + 2) = -12. That leaves 18 of
    // the 30 on hire.
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select SycTotal from Oper0021 where MachID='") + b.key() + '\'').toDouble(), -12.0);
    EXPECT_EQ(fx.server.value(QStringLiteral("select JSType from Oper0021 where MachID='") + b.key() + '\'').toString(),
              QStringLiteral("周材还租"));
    // stored: 12 of the 30 are back; raised to 25 it is checked as 13 against the 18 left
    b.returns(1, QStringLiteral("25"));
    EXPECT_EQ(b.save(), kSaved);
    // Now 25 are stored and 5 are left. Going to 31 means 6 more, so it is refused, and the
    // message names the 5 left rather than the 30 hired.
    b.returns(1, QStringLiteral("31"));
    EXPECT_EQ(b.save(), QStringLiteral("[钢模 P3015] 库存为[5]，库存不足!不允许操作!"));
}

TEST(ReturnBills, AMaterialNeverHiredIsRefused) {
    HireFixture fx;
    StockFixture::descriptor("5", "CL材料还租单.cll", "周材还租");
    ReturnBill b(fx);
    b.start();
    b.returns(1, QStringLiteral("1"));
    // Replaces the HM1 just typed. Name and type stay as they were, which is why the message still
    // reads [钢模 P3015].
    b.type("N_MaterialID", 1, QStringLiteral("HM9"));
    EXPECT_EQ(b.save(), QStringLiteral("[钢模 P3015] 没有库存!不允许操作!"));
}

// Three checks on one line, whose bill is dated 2024-04-10. Each step breaks one rule and leaves
// the others satisfied, so the message shows which check spoke.
TEST(ReturnBills, TheReturnDateLiesInTheBillsPeriodAndNotAfterItsDate) {
    HireFixture fx;
    StockFixture::descriptor("5", "CL材料还租单.cll", "周材还租");
    ReturnBill b(fx);
    b.start();
    b.returns(1, QStringLiteral("1"));
    b.type("N_EndTime", 1, QStringLiteral("2024-04-11"));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示:主表核算日期不能小于明细表中租赁结算日期,请检查"));
    // Both dates lie in the bill's period and before its date. What is wrong is their order alone,
    // the 27th against the 29th.
    b.type("N_EndTime", 1, QStringLiteral("2024-03-27"));
    b.type("N_BeginTime", 1, QStringLiteral("2024-03-29"));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示:归还(结算)日期不能小于开始日期,请检查"));
    b.type("N_BeginTime", 1, QStringLiteral("2024-03-28"));
    // An end equal to the bill's date is allowed; just a later one is refused.
    b.type("N_EndTime", 1, QStringLiteral("2024-04-10"));
    EXPECT_EQ(b.save(), kSaved);
}

// Walks the settlement panel through one session: opening, stepping the month, a refused run, two
// kinds of bad input and finally two good runs. The steps share the panel's fields, so their order
// matters.
TEST(ReturnBills, TheSettlementPanelRunsTheMonthWithCheckedDates) {
    HireFixture fx;
    StockFixture::descriptor("6", "CL周材月结单.cll", "周材月结");
    ReturnBill b(fx);
    TFrmMaterialReturnTenancy& w = *b.form;
    EXPECT_FALSE(w.Panel.Shown(w.Controls));
    w.AdvGlowButton1Click();
    EXPECT_TRUE(w.Panel.Shown(w.Controls));
    // The panel opens on April 2024, and the dates follow from the 26th to 25th period.
    EXPECT_EQ(w.Controls.text(QStringLiteral("DTPBegin")) + '|' + w.Controls.text(QStringLiteral("DTPEnd")),
              QStringLiteral("2024-3-26|2024-4-25"));
    // One month back. The begin date must move along with the month field, from 2024-3-26 to
    // 2024-2-26.
    w.SpeedButton1Click();
    EXPECT_EQ(w.Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("3"));
    EXPECT_EQ(w.Controls.text(QStringLiteral("DTPBegin")), QStringLiteral("2024-2-26"));
    // Forward again, so that the runs below settle April.
    w.SpeedButton2Click();
    // refused confirmation: nothing runs, the panel hides
    fx.boxes.answers = {core::IDNO};
    // An empty text means that no message came up: saying No is not an error.
    EXPECT_EQ(b.run([&] { w.BtnRunClick(); }), QString());
    EXPECT_FALSE(w.Panel.Shown(w.Controls));
    // The server calls are recorded in execs, so an empty filter result shows that the procedure
    // was not run.
    EXPECT_TRUE(fx.execs.filter(QStringLiteral("MaterialZLJZ")).isEmpty());
    // a date that is no date never reaches the server
    w.AdvGlowButton1Click();
    w.Controls.setText(QStringLiteral("DTPEnd"), QStringLiteral("2024-4-x"));
    EXPECT_TRUE(b.run([&] { w.BtnRunClick(); }).contains(QStringLiteral("日期不正确")));
    EXPECT_TRUE(fx.execs.filter(QStringLiteral("MaterialZLJZ")).isEmpty());
    // an empty year
    w.Controls.setText(QStringLiteral("EdtYear"), QString());
    EXPECT_EQ(b.run([&] { w.BtnRunClick(); }), QStringLiteral("请先输入年、月再进行结转！"));
    // run twice in mode 1: one settlement bill of LA for April, shown afterwards
    w.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    // Works the dates out again from year and month. Without this the unusable "2024-4-x" typed
    // above would still be in DTPEnd and the run would be refused.
    w.Panel.FillDates(w.Controls, w.Session());
    // 分段 is the mode that reaches the procedure as the final 1 in the call checked below.
    w.Controls.setText(QStringLiteral("cbbMode"), QStringLiteral("分段"));
    // No answer is queued here, so the confirmation is taken as Yes; the IDNO from before was used
    // up by the first run.
    EXPECT_EQ(b.run([&] { w.BtnRunClick(); }), QStringLiteral("月结成功！"));
    w.AdvGlowButton1Click();
    EXPECT_EQ(b.run([&] { w.BtnRunClick(); }), QStringLiteral("月结成功！"));
    // The procedure ran for both confirmations, yet one bill for LA remains. Settling a month
    // again must not pile up a second one.
    EXPECT_EQ(fx.execs.filter(QStringLiteral("Exec MaterialZLJZ '01','01001G',2024,4,'2024-3-26','2024-4-25',1")).size(), 2);
    EXPECT_EQ(
        fx.server.count(QStringLiteral("select count(*) from Oper002 where OperType=6 and JSYear=2024 and JSMonth=4 and CGComID='LA'")), 1);
    EXPECT_FALSE(w.Panel.Shown(w.Controls));
    // The window has moved to the settlement it produced, so the user sees April's bill of type 6
    // without looking for it.
    EXPECT_EQ(w.MaterialOper.fieldByName(QStringLiteral("OperType")).asInteger(), 6);
    EXPECT_EQ(w.MaterialOper.fieldByName(QStringLiteral("JSMonth")).asInteger(), 4);
}

// A settlement charges for the time on hire but brings nothing back. If its 30 were stored like a
// return's, as -30, LA's material would look fully returned.
TEST(ReturnBills, ASettlementLineStoresNothingOnHire) {
    HireFixture fx;
    StockFixture::descriptor("6", "CL周材月结单.cll", "周材月结");
    ReturnBill b(fx);
    b.start();
    b.returns(1, QStringLiteral("30"));
    b.type("N_EndTime", 1, QStringLiteral("2024-04-10"));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select SycTotal from Oper0021 where MachID='") + b.key() + '\'').toDouble(), 0.0);
}

TEST(ReturnBills, ASaveOutsideThePeriodAsksForANewSettlement) {
    HireFixture fx;
    StockFixture::descriptor("5", "CL材料还租单.cll", "周材还租");
    ReturnBill b(fx);
    // This date belongs to the March period, 2024-02-26 to 2024-03-25, while the session stands in
    // April.
    b.start("2024-03-20");
    b.returns(1, QStringLiteral("1"));
    // The helper typed 2024-03-28, which lies after this bill's date, so the start is moved into
    // the March period.
    b.type("N_BeginTime", 1, QStringLiteral("2024-03-01"));
    // Moves LA's first hire into March. The on-hire check counts hires up to the bill's month, so
    // without this nothing would be on hire and the save would be refused before the question
    // comes up.
    fx.server.exec(QStringLiteral("update Oper002 set JSYear=2024, JSMonth=3 where MachID='HA4'"));
    fx.boxes.answers = {core::IDNO};
    // The bill is stored whatever the answer is; No just keeps the settlement panel closed.
    EXPECT_EQ(b.save(), kSaved);
    bool asked = false;
    // Looks through all boxes shown, because the question need not be the last one.
    for (const auto& box : fx.boxes.shown) asked = asked || box.text.startsWith(QStringLiteral("系统提示：修改数据不在当前的会计期间中"));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(b.form->Panel.Shown(b.form->Controls));
    // Yes opens the panel
    b.type("N_sMemo", 1, QStringLiteral("再存"));
    EXPECT_EQ(b.save(), kSaved);
    EXPECT_TRUE(b.form->Panel.Shown(b.form->Controls));
}

// ------------------------------------------------------------------------------------------------
// amortisation: 11 of TM1 received into KF100 and 3 issued to team BZ001 (8 in store)

struct AmortisationFixture : StockFixture {
    // The receipt R1 adds 11 and the issue I1 takes 3 away, so KF100 holds 8 of TM1. Team BZ001 is
    // named on the issue, which lets the cases tell issues to one team from those to another.
    AmortisationFixture() {
        server.exec(QStringLiteral(
            "insert into Oper002 (MachID, ComID, ProjID, OperType, JSYear, JSMonth, JSDate, CGComID, StoreRoomID, ProjGroupID) values "
            "('R1','01','01001G',0,2024,4,'2024-04-01','CG002','KF100',null), "
            "('I1','01','01001G',1,2024,4,'2024-04-02','CG002','KF100','BZ001')"));
        server.exec(
            QStringLiteral("insert into Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, Price, "
                           "Total, SycTotal) values "
                           "('r1','R1','01','01001G',0,'CG002','TM1','钢模','P3015',5,11,11), "
                           "('i1','I1','01','01001G',1,'CG002','TM1','钢模','P3015',5,3,-3)"));
        // Puts the stock check on the fixture's own database. The lambda holds this fixture's
        // address, so it must not be called after the fixture is gone.
        calls.checkStorage = [this](qint64 aid, const QString& com, const QString& proj, const QString& store, const QString& material,
                                    double total, QString& memo) {
            checks.push_back(total);
            const double stock = server::MaterialStoreStock(*server.db, com.toStdString(), proj.toStdString(), store.toStdString(),
                                                            material.toStdString(), aid);
            // The small tolerance keeps rounding in the summed doubles from refusing a quantity
            // that equals the stock.
            if (total <= stock + 1e-6) return true;
            // This text comes back inside the window's refusal, as in "没有库存!库存为[8]".
            memo = QStringLiteral("库存为[%1]").arg(stock);
            return false;
        };
    }
    std::vector<double> checks;
};

struct AmortisationCase {
    const char* name;
    // One bill line for each entry, typed as text just as a user would enter it.
    std::vector<const char*> totals;
    // An empty team leaves the bill without one, and then the issues to all teams count.
    const char* team;
    const char* material;
    const char* refusal;
};

class Amortisation : public ::testing::TestWithParam<AmortisationCase> {};

// Positive amounts are held against the store, negative ones against what was issued. Each case
// saves one bill and compares the whole answer.
TEST_P(Amortisation, AgainstTheStoreAndTheIssues) {
    const AmortisationCase& c = GetParam();
    AmortisationFixture fx;
    StockFixture::descriptor("", "", "周材摊销");
    BillDriver<TFrmMaterialTX> b(fx);
    b.newBill();
    b.header("M_JSDate", QStringLiteral("2024-04-10"));
    b.header("M_StoreRoomID", QStringLiteral("KF100"));
    b.header("M_ProjGroupID", QString::fromLatin1(c.team));
    // A new bill takes its settlement type from the run descriptor's last text.
    EXPECT_EQ(b.cell("M_JSTYPE"), QStringLiteral("周材摊销"));
    for (size_t i = 0; i < c.totals.size(); ++i) {
        // Sheet lines count from 1, the vector from 0.
        const int n = static_cast<int>(i + 1);
        b.line(n, c.material, "钢模", "CG002", QString::fromLatin1(c.totals[i]), QStringLiteral("5"));
        b.type("N_TheType", n, QStringLiteral("P3015"));
        // The amortisation proportion is kept in N_TotalTime; leaving it out is refused, as the
        // last amortisation test shows.
        b.type("N_TotalTime", n, QStringLiteral("0.2"));
    }
    EXPECT_EQ(b.save(), *c.refusal ? QString::fromUtf8(c.refusal) : kSaved);
}

// The store holds 8, so 5 passes, while two lines of 5 make 10 and are refused together. For
// negative amounts the limit is the 3 issued: -3 passes and -5 does not. TM2 was never issued and
// BZ002 never got any TM1, so both have a limit of 0. BZ001 received all 3, so its -3 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Amortisation,
    ::testing::Values(AmortisationCase{"FiveOfEight", {"5"}, "", "TM1", ""},
                      AmortisationCase{"FivePlusFive", {"5", "5"}, "", "TM1", "[钢模 P3015] 没有库存!库存为[8]\r\n不允许摊销!"},
                      AmortisationCase{"MinusFiveWithThreeIssued", {"-5"}, "", "TM1", "系统提示:[钢模 P3015]摊销数量大于总数量[3],请检查"},
                      AmortisationCase{"MinusThree", {"-3"}, "", "TM1", ""},
                      AmortisationCase{"MinusOneNeverIssued", {"-1"}, "", "TM2", "系统提示:[钢模 P3015]摊销数量大于总数量[0],请检查"},
                      AmortisationCase{"MinusThreeOfTheTeam", {"-3"}, "BZ001", "TM1", ""},
                      AmortisationCase{
                          "MinusOneOfAnotherTeam", {"-1"}, "BZ002", "TM1", "系统提示:[钢模 P3015]摊销数量大于总数量[0],请检查"}),
    [](const auto& info) { return std::string(info.param.name); });

// The line is typed without N_TotalTime, and the message names the missing proportion.
TEST(Amortisation, TheProportionIsRequired) {
    AmortisationFixture fx;
    StockFixture::descriptor("", "", "周材摊销");
    BillDriver<TFrmMaterialTX> b(fx);
    b.newBill();
    b.header("M_JSDate", QStringLiteral("2024-04-10"));
    b.line(1, "TM1", "钢模", "CG002", QStringLiteral("1"), QStringLiteral("5"));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示：[摊销比例] 不能为空，请检查并且输入！"));
}

// ------------------------------------------------------------------------------------------------
// the equipment register

TEST(FacilityRegister, NumbersOfRowsEnteredAsZero) {
    QStringList kinds;
    // Stands in for the server's counter: it notes which number series was asked for and always
    // gives 003.
    auto next = [&](const QString& kind) {
        kinds << kind;
        return QStringLiteral("003");
    };
    // The parent's number is trimmed before use, both in the result and in the name of the series.
    // Each parent therefore has a series of its own, and rows without a parent share 设备编号 with the
    // prefix "NO.".
    EXPECT_EQ(FacilityNumber(QStringLiteral(" JX01 "), next), QStringLiteral("JX01003"));
    EXPECT_EQ(FacilityNumber(QString(), next), QStringLiteral("NO.003"));
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("设备编号JX01"), QStringLiteral("设备编号")}));
}

// Runs the register without a window. The constructor calls FormCreate and FormShow itself, in
// that order, since nothing else does so here.
struct RegisterDriver {
    TfrmFacilityInfo w;
    explicit RegisterDriver(const framework::AncestorEnvironment& env) : w(env) {
        w.FormCreate();
        w.FormShow();
    }
    // Fills in and posts one row, giving an empty text on success and "refused" otherwise. With
    // insert false it edits the current row, so the caller must locate that row first.
    QString post(const std::vector<std::pair<const char*, QString>>& values, bool insert = true) {
        try {
            if (insert) w.BtnInsertClick();
            else w.BtnEditClick();
            for (const auto& [f, v] : values) w.CdsMaster.fieldByName(QString::fromLatin1(f)).setAsString(v);
            w.CdsMaster.post();
        } catch (const core::SilentAbort&) {
            // The refused row is still being inserted or edited. Cancelling drops it, so the next
            // call starts from a clean state.
            w.CdsMaster.cancel();
            return QStringLiteral("refused");
        }
        return QString();
    }
};

// The steps build on one another in a single register: numbering, editing, the duplicate check,
// the pick lists, the month limit and quotes.
TEST(FacilityRegister, RowsAreNumberedAndUniqueInTheGroup) {
    StockFixture fx;
    // Clears the run variables, which outlive a single test, before the register is created.
    core::ResetRunVars();
    RegisterDriver r(fx.env);
    EXPECT_EQ(r.w.CdsMaster.recordCount(), 3);  // the demo's JX01, JX01001, JX02
    // under JX01: JX01 + the next number of "设备编号JX01" (the demo issued 1 and 2)
    ASSERT_TRUE(r.w.CdsMaster.locate(QStringLiteral("FacilityID"), QStringLiteral("JX01")));
    r.w.ToolBtnAddChildClick();
    r.w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("标准节"));
    // A zero asks for a number; it is filled in when the row is posted.
    r.w.CdsMaster.fieldByName(QStringLiteral("FacilityID")).setAsString(QStringLiteral("0"));
    r.w.CdsMaster.post();
    EXPECT_EQ(r.w.CdsMaster.fieldByName(QStringLiteral("FacilityID")).asString(), QStringLiteral("JX01003"));
    EXPECT_EQ(r.w.CdsMaster.fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("JX01"));
    EXPECT_TRUE(r.w.Controls[QStringLiteral("ToolBtnAddChildEx")].enabled);
    // without parent: "NO." + the next number of "设备编号"
    EXPECT_EQ(r.post({{"FacilityID", QStringLiteral("0")}, {"sName", QStringLiteral("钢筋弯曲机")}}), QString());
    // Checks the prefix alone, as the number behind it depends on what the demo data has already
    // used.
    EXPECT_TRUE(r.w.CdsMaster.fieldByName(QStringLiteral("FacilityID")).asString().startsWith(QStringLiteral("NO.")));
    // a stored row keeps its number when edited
    ASSERT_TRUE(r.w.CdsMaster.locate(QStringLiteral("FacilityID"), QStringLiteral("JX02")));
    EXPECT_EQ(r.post({{"sName", QStringLiteral("施工升降机")}}, false), QString());
    EXPECT_EQ(r.w.CdsMaster.fieldByName(QStringLiteral("FacilityID")).asString(), QStringLiteral("JX02"));
    // a number a sub-project of the group uses already
    fx.server.exec(QStringLiteral("insert into base009 (ComID, ProjID, FacilityID, sName) values ('01','01001G001P','JX09','混凝土泵')"));
    EXPECT_EQ(r.post({{"FacilityID", QStringLiteral("JX09")}, {"sName", QStringLiteral("另一台")}}), QStringLiteral("refused"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("系统提示:编号重复!请重新设定编号!"));
    // the number and name from the catalogue, the counterparty from its list
    fx.picks[QStringLiteral("TFrmMaterialInfo")] = {QStringLiteral("301001001"), QStringLiteral("塔式起重机"), QStringLiteral("QTZ80"),
                                                    QStringLiteral("台班")};
    fx.picks[QStringLiteral("TfrmCGComName")] = {QStringLiteral("CG005"), QStringLiteral("宏远机械设备租赁公司")};
    r.w.BtnInsertClick();
    r.w.btnPickClick();
    r.w.btn1Click();
    // Picking equipment leaves type code 3 in the session.
    EXPECT_EQ(fx.session.Record().TypeCode, QStringLiteral("3"));
    EXPECT_EQ(core::TrimmedFieldText(r.w.CdsMaster, "FacilityID") + '|' + core::TrimmedFieldText(r.w.CdsMaster, "sName") + '|' +
                  core::TrimmedFieldText(r.w.CdsMaster, "theUnit") + '|' + core::TrimmedFieldText(r.w.CdsMaster, "CGComName"),
              QStringLiteral("301001001|塔式起重机|台班|宏远机械设备租赁公司"));
    // Closes the open insert, so that the next post can begin one of its own.
    r.w.CdsMaster.post();
    // the inspection month
    EXPECT_EQ(r.post({{"FacilityID", QStringLiteral("JX10")}, {"sName", QStringLiteral("振动棒")}, {"CheckMonth", QStringLiteral("13")}}),
              QStringLiteral("refused"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("月份不能大于12！"));
    // quotes in a name are data
    EXPECT_EQ(r.post({{"FacilityID", QStringLiteral("JX'11")}, {"sName", QStringLiteral("O'Neil 吊篮")}}), QString());
    // The count below reads the server's table, so the posted rows have to be applied first. It
    // also shows that both quotes arrived once, neither lost nor doubled.
    r.w.BtnApplyClick();
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from base009 where FacilityID='JX''11' and sName='O''Neil 吊篮'")), 1);
}

}  // namespace

namespace {

// A hire bill against the same accounting period. It also fixes what a saved hire stores: a
// positive quantity, the type from the descriptor and the lessor's name with its quote.
TEST(HireBills, TheHireStartLiesInTheBillsPeriod) {
    StockFixture fx;
    StockFixture::descriptor("", "", "周材租赁");
    BillDriver<TFrmMaterialTenancy> b(fx);
    b.newBill("LA", "甲'租赁");
    EXPECT_EQ(b.cell("M_JSTYPE"), QStringLiteral("合同范围内"));
    b.header("M_JSDate", QStringLiteral("2024-04-10"));
    b.line(1, "HM1", "钢模", "LA", QStringLiteral("10"), QStringLiteral("0.1"));
    // April's period opens on 2024-03-26, so the 20th is too early although the bill's own date
    // fits.
    b.type("N_BeginTime", 1, QStringLiteral("2024-03-20"));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示：业务时间和会计期间[每月26到25]不匹配，请检查并且输入！"));
    // without a start the bill's date is taken
    b.type("N_BeginTime", 1, QString());
    EXPECT_EQ(b.save(), kSaved);
    const QString where = QStringLiteral(" from Oper0021 where MachID='") + b.key() + '\'';
    // Cut to ten characters to compare the day without a time part.
    EXPECT_EQ(fx.server.value(QStringLiteral("select BeginTime") + where).toString().left(10), QStringLiteral("2024-04-10"));
    // Stored as +10, the opposite sign to a return, so it adds to what is on hire.
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select SycTotal") + where).toDouble(), 10.0);
    EXPECT_EQ(fx.server.value(QStringLiteral("select JSType") + where).toString(), QStringLiteral("周材租赁"));
    EXPECT_EQ(fx.server.value(QStringLiteral("select CostID from Oper002 where MachID='") + b.key() + '\'').toString(),
              QStringLiteral("004"));
    EXPECT_EQ(fx.server.value(QStringLiteral("select CGComName from Oper002 where MachID='") + b.key() + '\'').toString(),
              QStringLiteral("甲'租赁"));
}

// One settlement line is completed step by step, and each save is refused for the next thing
// missing or wrong until the last one passes.
TEST(HireBills, AnEquipmentSettlementLineNeedsItsHireTime) {
    StockFixture fx;
    StockFixture::descriptor("3", "JX设备月结单.cll", "机械临设月结");
    BillDriver<TFrmFacilityReturnTenancy> b(fx);
    // The descriptor must have turned the return window into a settlement; otherwise the messages
    // below would belong to another kind of bill.
    ASSERT_TRUE(b.form->Settlement());
    b.newBill("CG005", "宏远机械设备租赁公司");
    b.header("M_JSDate", QStringLiteral("2024-04-10"));
    b.type("N_FacilityName", 1, QStringLiteral("塔式起重机"));
    // The number is put into the cell directly instead of being typed like the other columns.
    b.sheet().SetColumnCell(QStringLiteral("N_FacilityID"), QStringLiteral("JX01"), 0, b.row(1));
    b.type("N_Total", 1, QStringLiteral("1"));
    b.type("N_Price", 1, QStringLiteral("300"));
    // This start lies well before the April period and is still accepted by the final save, unlike
    // the start of a new hire.
    b.type("N_BeginTime", 1, QStringLiteral("2024-02-01"));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示：[租赁天数或月数] 不能为空，请检查并且输入！"));
    b.type("N_TotalTime", 1, QStringLiteral("16"));
    b.type("N_EndTime", 1, QStringLiteral("2024-04-11"));
    EXPECT_EQ(b.save(), QStringLiteral("系统提示:主表核算日期不能小于明细表中租赁结算日期,请检查"));
    b.type("N_EndTime", 1, QStringLiteral("2024-04-10"));
    EXPECT_EQ(b.save(), kSaved);
    const QString where = QStringLiteral(" from Oper0031 where MachID='") + b.key() + '\'';
    // As with materials, a settlement changes nothing on hire.
    EXPECT_DOUBLE_EQ(fx.server.value(QStringLiteral("select SycTotal") + where).toDouble(), 0.0);
    // The lines carry 机械费 here, not the descriptor's 机械临设月结.
    EXPECT_EQ(fx.server.value(QStringLiteral("select JSType") + where).toString(), QStringLiteral("机械费"));
    // the number of the return and settlement bills: <ComID><ProjID>SBZLHZLIST, no prefix, after the
    // demo's settlement 001
    EXPECT_EQ(fx.server.value(QStringLiteral("select BillNO from Oper003 where MachID='") + b.key() + '\'').toString(),
              QStringLiteral("002"));
}

}  // namespace
