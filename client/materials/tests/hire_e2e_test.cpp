// The hire windows against the real stand-in server, opened from their menu actions in a logged-in
// client: turnover materials hired, returned with a loss, settled twice into one bill, listed in
// the month's statistics and amortised; equipment picked from the register, hired, its lessor's
// equipment on hire taken into a return, settled and bought.
#include "materials_e2e_support.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/materials/equipment_bills.h"
#include "veltrane/materials/hire_bills.h"

using namespace veltrane;
using namespace veltrane::materials;
using veltrane::materials::test::Client;
using veltrane::materials::test::number;
using veltrane::materials::test::settle;
using veltrane::materials::test::shoot;
using veltrane::materials::test::Shown;

namespace {

// Compared in full with what save() gives back, so the full-width punctuation counts. A refused
// bill gives its refusal text by the same route, which is why one comparison tells both outcomes
// apart.
const QString kSaved = QStringLiteral("保存成功！继续进行数据添加请点击【增加】按钮！");

// A line of a turnover material: name, code, model, quantity and daily price.
template <typename W>
void material(Shown<W>& b, int n, const char* code, const char* name, const char* type, const char* total, const char* price) {
    // Name and model hold Chinese, Φ and ×, which are several bytes each in UTF-8 and would come
    // out garbled through fromLatin1. Code, quantity and price are plain ASCII digits, so Latin-1
    // is enough for them.
    b.type("N_MaterialName", n, QString::fromUtf8(name));
    b.type("N_MaterialID", n, QString::fromLatin1(code));
    b.type("N_TheType", n, QString::fromUtf8(type));
    b.type("N_Total", n, QString::fromLatin1(total));
    b.type("N_Price", n, QString::fromLatin1(price));
}

}  // namespace

// The blocks build on each other through the server's data and must keep their order: the return
// needs the 100 m hired first, the settlement needs both bills, and the month's statistics need
// the settlement. Each handler is queued in c.modal before the c.run that opens its window.
// Changing a quantity, price or date in one block changes the expected figures of the later ones.
TEST(HireE2E, TurnoverMaterialsFromHireToAmortisation) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // 100 m of tube hired from CG003 on 2025-01-10 (accounting month 2025-1: 2024-12-26 .. 2025-1-25)
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialTenancy> b(w, c.boxes);
        // An ASSERT inside a handler returns from that lambda only. The test then carries on with
        // the next window, so a failure here can bring further failures in the blocks that count
        // on this bill.
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG003", "京城模板租赁站");
        EXPECT_EQ(b.cell("M_JSTYPE"), QStringLiteral("合同范围内"));
        b.header("M_JSDate", QStringLiteral("2025-01-10"));
        material(b, 1, "204001001001", "钢管", "Φ48×3.5", "100", "0.02");
        EXPECT_EQ(b.save(), kSaved);
        // A hire is stored with a positive sign in SycTotal, a return with a negative one (see the
        // -35 below), so adding the lines up gives what is still on hire.
        EXPECT_EQ(number(c, QStringLiteral("select SycTotal from Oper0021 where MachID=") + core::QuotedStr(b.key())), 100.0);
    });
    c.run("actMaterialten");
    // returned on 2025-01-20: 101 refused, 30 with 5 lost taken; the bill lies outside the current
    // period, so the settlement is offered (declined)
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialReturnTenancy> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG003", "京城模板租赁站");
        b.rules->FormCGComID = QStringLiteral("CG003");
        b.header("M_JSDate", QStringLiteral("2025-01-20"));
        material(b, 1, "204001001001", "钢管", "Φ48×3.5", "101", "0.02");
        b.type("N_BeginTime", 1, QStringLiteral("2025-01-10"));
        // 101 is one more than the 100 on hire, the smallest whole quantity that must be refused.
        // The bill stays open after the refusal, and the same line is corrected and saved below.
        EXPECT_EQ(b.save(), QStringLiteral("[钢管 Φ48×3.5] 库存为[100]，库存不足!不允许操作!"));
        b.type("N_Total", 1, QStringLiteral("30"));
        b.type("N_LossTotal", 1, QStringLiteral("5"));
        // The answer has to be in place before save(), because the question about settling comes
        // up during that call.
        c.boxes.answers = {core::IDNO};
        EXPECT_EQ(b.save(), kSaved);
        // With the offer declined the settlement panel must stay hidden.
        EXPECT_FALSE(b.rules->Panel.Shown(b.rules->Controls));
        // Returned and lost pieces both leave the hire: -(30 + 5) = -35, which leaves 100 - 35 =
        // 65 m on hire for the settlement.
        EXPECT_EQ(number(c, QStringLiteral("select SycTotal from Oper0021 where MachID=") + core::QuotedStr(b.key())), -35.0);
        // The panel was just found hidden, so the picture is taken between two clicks of this
        // button.
        b.window->Click(QStringLiteral("AdvGlowButton1"));
        shoot(w, "materials-hire-return.png");
        b.window->Click(QStringLiteral("AdvGlowButton1"));
    });
    c.run("actMaterialReturnTenancy");
    // the month settled twice: one bill; 100 x 11 days + 65 x 5 days at 0.02 = 28.50
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialReturnTenancy> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        TFrmMaterialReturnTenancy& r = *b.rules;
        b.window->Click(QStringLiteral("AdvGlowButton1"));
        // The month goes in first, as FillDates works out the period from it: 2025-1 gives 26
        // December to 25 January. The dates are compared as text, and the end date has no leading
        // zero in its month.
        r.Panel.SetMonth(r.Controls, 2025, 1);
        r.Panel.FillDates(r.Controls, r.Session());
        EXPECT_EQ(r.Controls.text(QStringLiteral("DTPBegin")) + '|' + r.Controls.text(QStringLiteral("DTPEnd")),
                  QStringLiteral("2024-12-26|2025-1-25"));
        EXPECT_EQ(b.run([&] { r.BtnRunClick(); }), QStringLiteral("月结成功！"));
        b.window->Click(QStringLiteral("AdvGlowButton1"));
        EXPECT_EQ(b.run([&] { r.BtnRunClick(); }), QStringLiteral("月结成功！"));
        // Two runs for the same lessor and month must leave one settlement bill (OperType 6), so
        // the second run may not add another.
        EXPECT_EQ(
            c.count(QStringLiteral("select count(*) from Oper002 where OperType=6 and CGComID='CG003' and JSYear=2025 and JSMonth=1")), 1);
        // The day of return still counts at the full quantity: 10 to 20 January is 11 days, 100 x
        // 11 x 0.02 = 22.00, and 21 to 25 January is 5 days, 65 x 5 x 0.02 = 6.50. Lines left over
        // from the first run would double the sum to 57.
        EXPECT_EQ(number(c, QStringLiteral("select sum(TotalMoney) from Oper0021 where OperType=6 and CGComID='CG003' and "
                                           "MaterialID='204001001001' and MachID in (select MachID from Oper002 where JSYear=2025)")),
                  28.5);
        // the window shows a settlement bill of the month (the lessor's of the bill shown before)
        EXPECT_EQ(r.MaterialOper.fieldByName(QStringLiteral("OperType")).asInteger(), 6);
        // Year and month are folded into one number, 2025 x 100 + 1 = 202501, so that one
        // comparison checks both.
        EXPECT_EQ(r.MaterialOper.fieldByName(QStringLiteral("JSYear")).asInteger() * 100 +
                      r.MaterialOper.fieldByName(QStringLiteral("JSMonth")).asInteger(),
                  202501);
    });
    c.run("ActiZCYJ");
    // the month's statistics: the hire, return and settlement lines of CG003 in 2025-1 (the tube),
    // and the settlement of the demo's clamps still on hire
    core::DMC_Operation()->execute(QStringLiteral("actMonthYJHZ"));
    settle();
    {
        // This window is not handled through c.modal: the action is executed directly and the
        // window is then found through its FormRef. The QPointer is tested before use, since it is
        // null when no window exists.
        QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmMaterialMonthTenancy"));
        ASSERT_TRUE(ref);
        auto& s = qobject_cast<framework::AncestorWindow*>(ref.data())->FormAs<TFrmMaterialMonthTenancy>();
        // The values must stand in the same order as the field names between the semicolons.
        // ShowMonth comes after this, because it works on the row located here.
        ASSERT_TRUE(s.MaterialOper.locate(QStringLiteral("CGComID;JSYear;JSMonth"), QVariantList{QStringLiteral("CG003"), 2025, 1}));
        s.ShowMonth();
        QStringList kinds;
        for (s.MaterialOperDetail.first(); !s.MaterialOperDetail.eof(); s.MaterialOperDetail.next())
            kinds << s.MaterialOperDetail.fieldByName(QStringLiteral("OperType")).asString();
        // The order of the lines is checked too: hire (4), return (5), then the two settlement
        // lines (6).
        EXPECT_EQ(kinds, (QStringList{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("6")}));
        EXPECT_EQ(s.Sheet().RowState(s.Sheet().FieldRow + 1), framework::kStateReadOnly);
        // The form s was reached through this window and must not be used after the delete. The
        // QPointer becomes null by itself.
        delete ref.data();
        settle();
    }
    // amortisation of clamps from store KF100 (200 in store): 50 taken, 250 refused
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmMaterialTX> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG002", "华北建材贸易有限公司");
        b.header("M_JSDate", QStringLiteral("2025-01-20"));
        b.header("M_StoreRoomID", QStringLiteral("KF100"));
        material(b, 1, "204001001002", "扣件", "直角", "250", "5");
        b.type("N_TotalTime", 1, QStringLiteral("0.2"));
        // 250 is more than the 200 in store KF100, so the bill is refused; 50 typed over it on the
        // same line passes. The line break in the message is \r\n and is part of the comparison.
        EXPECT_EQ(b.save(), QStringLiteral("[扣件 直角] 没有库存!库存为[200]\r\n不允许摊销!"));
        b.type("N_Total", 1, QStringLiteral("50"));
        EXPECT_EQ(b.save(), kSaved);
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper0021 where OperType=7 and MachID=") + core::QuotedStr(b.key())), 1);
    });
    c.run("ActZZCTX");
}

// As in the test above, the order matters: the lift hired here is listed and returned in the next
// window, and the settlement charges the days between those two bills.
TEST(HireE2E, EquipmentFromTheRegisterToPurchase) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // the register: a row entered as "0" under JX01 gets JX01 + the next number of 设备编号JX01
    c.modal.push_back([&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& r = window->FormAs<TfrmFacilityInfo>();
        // JX01 has to be the current row before the child is added, for the new row is placed
        // under it; the query below checks this through ParentID.
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("FacilityID"), QStringLiteral("JX01")));
        window->Run([&] {
            r.ToolBtnAddChildClick();
            r.CdsMaster.fieldByName(QStringLiteral("FacilityID")).setAsString(QStringLiteral("0"));
            r.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("标准节"));
            r.BtnApplyClick();
        });
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base009 where FacilityID='JX01003' and ParentID='JX01'")), 1);
        shoot(w, "materials-equipment-register.png");
    });
    c.run("FacilityManagerFacilityInfo");
    // hire of the lift JX02 on 2025-01-10, picked from the register
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmFacilityTenancy> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG005", "宏远机械设备租赁公司");
        b.header("M_JSDate", QStringLiteral("2025-01-10"));
        b.sheet().CellEx().moveToCell(b.col("N_FacilityName"), b.row(1));
        // Queued from inside the running handler, because the register opens on top of this window
        // during PickRowFacility below. Queued after that call, it would come too late to choose
        // JX02 and press btnOK.
        c.modal.push_back([&](QWidget* pick) {
            auto* reg = qobject_cast<framework::AncestorWindow*>(pick);
            ASSERT_NE(reg, nullptr);
            ASSERT_TRUE(reg->FormAs<TfrmFacilityInfo>().CdsMaster.locate(QStringLiteral("FacilityID"), QStringLiteral("JX02")));
            reg->Click(QStringLiteral("btnOK"));
        });
        EXPECT_TRUE(b.sheet().PickRowFacility());
        EXPECT_EQ(b.lineCell("N_FacilityID", 1), QStringLiteral("JX02"));
        EXPECT_EQ(b.lineCell("N_FacilityName", 1), QStringLiteral("施工电梯"));
        b.type("N_Total", 1, QStringLiteral("1"));
        b.type("N_Price", 1, QStringLiteral("150"));
        EXPECT_EQ(b.save(), kSaved);
        EXPECT_EQ(number(c, QStringLiteral("select SycTotal from Oper0031 where MachID=") + core::QuotedStr(b.key())), 1.0);
        // The test does not enter JSType itself; the value has to come from the program.
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper0031 where JSType='机械费' and MachID=") + core::QuotedStr(b.key())), 1);
    });
    c.run("actFacilityTenancy");
    // the return: picking CG005 lists the crane (since 2024) and the lift; the lift goes back
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmFacilityReturnTenancy> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG005", "宏远机械设备租赁公司");
        b.header("M_JSDate", QStringLiteral("2025-01-20"));
        // This stands in for picking the lessor by hand: the code is set first, then
        // AfterPickCounterparty, which gets no argument, is run to list the equipment on hire.
        b.rules->Sheet().CounterpartyID = QStringLiteral("CG005");
        b.run([&] { b.rules->AfterPickCounterparty(); });
        EXPECT_EQ(b.lineCell("N_FacilityID", 1) + '|' + b.lineCell("N_FacilityID", 2), QStringLiteral("JX01|JX02"));
        b.sheet().DeleteRowRange(b.row(1), b.row(1));
        EXPECT_EQ(b.lineCell("N_FacilityID", 1), QStringLiteral("JX02"));
        EXPECT_EQ(b.save(), kSaved);
        EXPECT_EQ(number(c, QStringLiteral("select SycTotal from Oper0031 where MachID=") + core::QuotedStr(b.key())), -1.0);
    });
    c.run("actFacilityReturnTenancy");
    // the month settled twice into one bill: the crane 31 days at 300, the lift 11 days at 150
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmFacilityReturnTenancy> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        TFrmFacilityReturnTenancy& r = *b.rules;
        ASSERT_TRUE(r.Settlement());
        b.window->Click(QStringLiteral("BtnWriteZJ"));
        r.Panel.SetMonth(r.Controls, 2025, 1);
        r.Panel.FillDates(r.Controls, r.Session());
        EXPECT_EQ(b.run([&] { r.BtnRunClick(); }), QStringLiteral("月结成功！"));
        EXPECT_EQ(b.run([&] { r.BtnRunClick(); }), QStringLiteral("月结成功！"));
        EXPECT_EQ(
            c.count(QStringLiteral("select count(*) from Oper003 where OperType=3 and CGComID='CG005' and JSYear=2025 and JSMonth=1")), 1);
        // 26 December to 25 January is 6 + 25 = 31 days, and 31 x 300 = 9300.
        EXPECT_EQ(
            number(c, QStringLiteral("select TotalMoney from Oper0031 where OperType=3 and FacilityID='JX01' and EndTime='2025-01-25'")),
            9300.0);
        // The lift was on hire from 10 to 20 January, 11 days with both ends counted, and 11 x 150
        // = 1650. EndTime is the end of the period here too, not the day of return.
        EXPECT_EQ(
            number(c, QStringLiteral("select TotalMoney from Oper0031 where OperType=3 and FacilityID='JX02' and EndTime='2025-01-25'")),
            1650.0);
    });
    c.run("Actijxyj");
    // a purchase numbered in "SBCGLIST"
    c.modal.push_back([&](QWidget* w) {
        Shown<TFrmFacilityStock> b(w, c.boxes);
        ASSERT_NE(b.rules, nullptr);
        b.newBill("CG005", "宏远机械设备租赁公司");
        b.header("M_JSDate", QStringLiteral("2025-01-20"));
        b.type("N_FacilityName", 1, QStringLiteral("振动棒"));
        // The code is put straight into its cell, whereas the name, quantity and price are typed.
        b.sheet().SetColumnCell(QStringLiteral("N_FacilityID"), QStringLiteral("JX03"), 0, b.row(1));
        b.type("N_Total", 1, QStringLiteral("2"));
        b.type("N_Price", 1, QStringLiteral("800"));
        EXPECT_EQ(b.save(), kSaved);
        // Only the beginning of the number is checked, so the test does not depend on how many
        // purchases were numbered before.
        EXPECT_TRUE(core::RemoteSqlLookup(QStringLiteral("select BillNO from Oper003 where MachID=") + core::QuotedStr(b.key()))
                        .toString()
                        .startsWith(QStringLiteral("NO.")));
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper003 where OperType=2 and CostID='003' and MachID=") +
                          core::QuotedStr(b.key())),
                  1);
    });
    c.run("actFacilityStock");
}
