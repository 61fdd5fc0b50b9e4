// The write-off bill without a display, over the demo database in process: the handed-over
// counterparty, the tick proposal, the over-payment refusal, each line once with the sum of its
// write-offs, the written / open filters, both ends of the date range and the confirmation.
#include "finance_support.h"
#include "writeoff/writeoff_bill.h"
#include "veltrane/sheet/tcellga.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

struct WriteOffFixture : FinanceFixture {
    WriteOffFixture() {
        // an expense line of 1000 with 400 written off earlier, dated 2026-11-15
        server.exec(QStringLiteral(
            "insert into Oper004 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, JSYear, JSMonth, JSDate, TheType) "
            "values ('W1','01','01001G',0,'FY-1','CGW','威达建材',2026,11,'2026-11-15','费用')"));
        server.exec(
            QStringLiteral("insert into Oper0041 (PKID, MachID, ComID, ProjID, OperType, CostID, sName, TotalMoney) "
                           "values ('W1-1','W1','01','01001G',0,'002','砂石',1000)"));
        server.exec(QStringLiteral(
            "insert into Fina0012 (MachID, CredenceType, BillNO, ComID, ProjID, CGComID, CGComName, TotalMoney, HavePay, PayMoney, JSDate) "
            "values ('W1-1','其它费用','NO.1','01','01001G','CGW','威达建材',1000,0,400,'2026-11-16')"));
    }
};

std::unique_ptr<TFrmWriteOffBill> openWriteOff(const framework::AncestorEnvironment& env, const QString& party,
                                               const QString& begin = QStringLiteral("2026-01-01"),
                                               const QString& end = QStringLiteral("2026-12-31")) {
    env.context.Store().Record().CGComID = party;
    auto w = std::make_unique<TFrmWriteOffBill>(env);
    w->FormCreate();
    w->Controls.setText(QStringLiteral("medtBegin"), begin);
    w->Controls.setText(QStringLiteral("medtEnd"), end);
    w->btnQryExClick();
    return w;
}

// The sheet row of a line ("" when not listed).
int rowOf(TFrmWriteOffBill& w, const QString& pkid) {
    framework::SheetBinder& b = w.Sheet();
    for (int r = b.FieldRow + 1; r < b.LastRecordRow; ++r)
        if (b.GetColumnCellText(QStringLiteral("N_pkid"), r) == pkid) return r;
    return -1;
}

TEST(WriteOff, TickProposesTheRestAndOverPaymentIsRefused) {
    WriteOffFixture fx;
    auto w = openWriteOff(fx.env, QStringLiteral("CGW"));
    EXPECT_EQ(w->OperBill.recordCount(), 1);
    framework::SheetBinder& b = w->Sheet();
    const int row = rowOf(*w, QStringLiteral("W1-1"));
    ASSERT_EQ(row, b.FieldRow + 1);
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_pkid")), 10);  // the line's PKID in column 10
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_HavePay"), row).toDouble(), 400);
    // the row's bill: located by its key and PKID
    EXPECT_TRUE(b.RowKeyValueExists(w->OperBill, row, 10, QStringLiteral("PKID")));
    EXPECT_EQ(w->OperBill.fieldByName(QStringLiteral("machid")).asString(), QStringLiteral("W1"));
    // the contract pick: its number into the cell, its id on the left
    fx.picks[QStringLiteral("TfrmPickContract")] = {QStringLiteral("HT-9"), QStringLiteral("HT-NO-9")};
    w->CellExButtonCellClicked(b.NameColumn(QStringLiteral("N_ContractNO")), row);
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ContractNO"), row), QStringLiteral("HT-NO-9"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_ContractID"), row), QStringLiteral("HT-9"));
    const int tick = b.NameColumn(QStringLiteral("N_Tick"));
    ASSERT_TRUE(b.CellEx().toggleCheck(tick, row));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_PayMoney"), row).toDouble(), 600);
    ASSERT_TRUE(b.CellEx().toggleCheck(tick, row));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_PayMoney"), row).toDouble(), 0);
    // 700 is more than is open
    b.CellEx().moveToCell(w->PayColumn(), row);
    ASSERT_TRUE(b.CellEx().commitEdit(w->PayColumn(), row, QStringLiteral("700")));
    EXPECT_ANY_THROW(w->BtnApplyClick());
    ASSERT_FALSE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("系统提示:总支付金额已经超出应付金额,请填写正确的支付金额!"));
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0012 where MachID='W1-1'")), 1);
    // 600: saved as a new record; the line is listed once, fully written off
    ASSERT_TRUE(b.CellEx().commitEdit(w->PayColumn(), row, QStringLiteral("600")));
    w->BtnApplyClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0012 where MachID='W1-1' and CredenceType='其它费用' and PayMoney=600 and "
                                      "HavePay=400 and OperType=3 and ContractNO='HT-NO-9'")),
              1);
    EXPECT_EQ(w->OperBill.recordCount(), 1);
    EXPECT_EQ(w->OperBill.fieldByName(QStringLiteral("HavePay")).asFloat(), 1000);
    w->Controls.setChecked(QStringLiteral("chkNoWriteOff"), true);
    w->btnQryExClick();
    EXPECT_EQ(w->OperBill.recordCount(), 0);
    w->Controls.setChecked(QStringLiteral("chkNoWriteOff"), false);
    w->Controls.setChecked(QStringLiteral("chkHaveWriteOff"), true);
    w->btnQryExClick();
    EXPECT_EQ(w->OperBill.recordCount(), 1);
    // the confirmation locks the record written here
    w->Controls.setChecked(QStringLiteral("chkHaveWriteOff"), false);
    w->btnQryExClick();
    w->ToolBtnQueryClick();
    EXPECT_TRUE(w->Controls.enabled(QStringLiteral("ToolBtnUnApplu")));
    w->ToolBtnUnAppluClick();
    EXPECT_EQ(fx.count(QStringLiteral("select count(*) from Fina0012 where MachID='W1-1' and PayMoney=600 and IsLock=1")), 1);
    EXPECT_EQ(fx.boxes.last().text, QStringLiteral("校核完成，保存成功！"));
}

TEST(WriteOff, DatesIncludeBothEndsAndTheFiltersSelect) {
    WriteOffFixture fx;
    auto exact = openWriteOff(fx.env, QStringLiteral("CGW"), QStringLiteral("2026-11-15"), QStringLiteral("2026-11-15"));
    EXPECT_EQ(exact->OperBill.recordCount(), 1);
    auto before = openWriteOff(fx.env, QStringLiteral("CGW"), QStringLiteral("2026-11-16"), QStringLiteral("2026-12-31"));
    EXPECT_EQ(before->OperBill.recordCount(), 0);
    // none written off: "未核销"; the handed-over counterparty only
    auto steel = openWriteOff(fx.env, QStringLiteral("GYS002"), QStringLiteral("2023-01-01"), QStringLiteral("2026-12-31"));
    // its one payable line in 01001G: the steel received on 2023-05-10
    ASSERT_EQ(steel->OperBill.recordCount(), 1);
    EXPECT_EQ(steel->OperBill.fieldByName(QStringLiteral("pkid")).asString(), QStringLiteral("1{DEMO-RK-0001-1}"));
    for (steel->OperBill.first(); !steel->OperBill.eof(); steel->OperBill.next())
        EXPECT_EQ(steel->OperBill.fieldByName(QStringLiteral("CGComID")).asString(), QStringLiteral("GYS002"));
    steel->Controls.setChecked(QStringLiteral("chkNoWriteOff"), true);
    steel->btnQryExClick();
    EXPECT_EQ(steel->OperBill.recordCount(), 1);
    // a name with a quote stays one value
    steel->Controls.setText(QStringLiteral("edt3"), QStringLiteral("O'Neil"));
    steel->btnQryExClick();
    EXPECT_TRUE(steel->LastSql.contains(QStringLiteral("like '%O''Neil%'")));
    EXPECT_EQ(steel->OperBill.recordCount(), 0);
}

}  // namespace
