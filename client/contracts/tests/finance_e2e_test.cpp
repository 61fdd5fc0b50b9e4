// The finance windows against the real stand-in server, logged in as Admin in project 01001G: both
// SPService ledger bodies through their proxies (bad arguments refused), the line ledger and the
// general ledger from their actions, a counterparty change refused to a user of data level 5, an
// opening balance, a receipt voucher saved, reversed and handed over twice, an accounting voucher
// refused unbalanced, saved and carried over twice, and a write-off ticked, saved and confirmed.
#include "contract_e2e_support.h"
#include "e2e_client.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/server/server.h"
#include "ledger/arap_ledgers.h"
#include "opening/financing_init.h"
#include "voucher/vouchers.h"
#include "writeoff/writeoff_bill.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/dataset/clientdataset.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::e2e;

namespace {

// Unpacks a server packet into a throwaway ClientDataSet and returns its record count, so the
// proxy results can be compared by number without a window.
int rows(const QByteArray& packet) {
    dataset::ClientDataSet ds;
    ds.setData(packet);
    return ds.recordCount();
}

}  // namespace

// One ArapArgs object serves every call and is changed along the way, so the order matters: the
// counts for the whole project come first, then the odd counterparty name, and last the bad date,
// which stays in the object.
TEST(FinanceE2E, LedgerBodiesThroughTheirProxiesAndBadArguments) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    framework::ArapArgs a;
    a.comId = QStringLiteral("01");
    a.projId = QStringLiteral("01001G");
    const framework::RunningClient running;
    const framework::ServerFacade& server = running.Context().Server();
    EXPECT_EQ(rows(server.arapTotal(a, 0)), 18);
    // The same arguments with 20 in place of 0 give 4 rows instead of 18, so the second argument
    // does change what the server returns.
    EXPECT_EQ(rows(server.arapTotal(a, 20)), 4);
    EXPECT_EQ(rows(server.arapDetail(a)), 41);
    // The apostrophe has to travel as part of the name. No counterparty matches it, so the right
    // answer is an empty packet with 0 rows, not an exception from a broken statement.
    a.cgCom = QStringLiteral("O'Neil");
    EXPECT_EQ(rows(server.arapTotal(a, 0)), 0);
    // Only the number differs from the call just above, which passed with the same arguments, so
    // the exception can only come from 15 being refused.
    EXPECT_ANY_THROW(server.arapTotal(a, 15));
    a.begin = QStringLiteral("not a date");
    EXPECT_ANY_THROW(server.arapDetail(a));
}

TEST(FinanceE2E, LineLedgerAndGeneralLedgerFromTheirActions) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // The action is run by name as the menu would run it. Pending events are then processed before
    // FormRef looks the window up by class name, and the QPointer turns null if the window is
    // destroyed elsewhere.
    core::DMC_Operation()->execute(QStringLiteral("actCGComAPARDetail"));
    QApplication::processEvents();
    QPointer<QWidget> detail = core::FormRef(QStringLiteral("TFrmCGComARAPDetail")).data();
    ASSERT_TRUE(detail);
    auto& lines = qobject_cast<framework::AncestorWindow*>(detail.data())->FormAs<TFrmCGComARAPDetail>();
    // The name box is given an id here, and the query still has to find the counterparty by it.
    lines.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("GYS002"));
    lines.btn1Click();
    // GYS002's steel received in 2023-05, its opening balance of 2026-01 and its voucher of 2026-11
    EXPECT_EQ(lines.CdsMaster.recordCount(), 3);
    delete detail.data();
    core::DMC_Operation()->execute(QStringLiteral("actCGComARAPTotal"));
    QApplication::processEvents();
    QPointer<QWidget> total = core::FormRef(QStringLiteral("TFrmCGComARAPTotal")).data();
    ASSERT_TRUE(total);
    auto& ledger = qobject_cast<framework::AncestorWindow*>(total.data())->FormAs<TFrmCGComARAPTotal>();
    // The same 18 rows that arapTotal returned for this project with 0, this time reached through
    // the window.
    EXPECT_EQ(ledger.CdsMaster.recordCount(), 18);  // the project's counterparties
    delete total.data();
}

// From the line ledger a voucher line opens its voucher; the monthly general ledger drills down into
// the lines of a row and merges counterparties of one name, all against the server.
TEST(FinanceE2E, LineOpensItsBillAndTheGeneralLedgerDrillsDownAndMerges) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::DMC_Operation()->execute(QStringLiteral("actCGComAPARDetail"));
    QApplication::processEvents();
    QPointer<QWidget> detail = core::FormRef(QStringLiteral("TFrmCGComARAPDetail")).data();
    ASSERT_TRUE(detail);
    auto& lines = qobject_cast<framework::AncestorWindow*>(detail.data())->FormAs<TFrmCGComARAPDetail>();
    lines.Controls.setText(QStringLiteral("EdtCGComName"), QStringLiteral("CG002"));
    lines.btn1Click();
    bool voucher = false;
    // The cursor moves on only while no voucher line has been found, so it stays on the match.
    // That position matters: BtnLookDetailClick further down is called without arguments and opens
    // the bill of the current line.
    for (lines.CdsMaster.first(); !lines.CdsMaster.eof() && !voucher;) {
        const QString t = lines.CdsMaster.fieldByName(QStringLiteral("sType")).asString();
        voucher = t == QStringLiteral("资金收支") || t == QStringLiteral("资金支付");
        if (!voucher) lines.CdsMaster.next();
    }
    ASSERT_TRUE(voucher) << "no voucher line of CG002";
    const QString machId = lines.CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    // the voucher window shows modally on the line's voucher
    QString shownBill;
    // The hook has to be in place before the click, because the bill opens modally and the click
    // does not return until the window closes. The hook notes the window class and the bill's
    // MachID, then closes it.
    core::SetModalShowHook([&](QWidget* w) {
        shownBill = QString::fromLatin1(w->metaObject()->className());
        if (auto* a = qobject_cast<framework::AncestorWindow*>(w))
            if (auto* voucher = dynamic_cast<framework::TFrmAncestorExCell*>(&a->Form()))
                if (voucher->MasterDataSet)
                    shownBill += QLatin1Char(' ') + voucher->MasterDataSet->fieldByName(QStringLiteral("MachID")).asString();
        veltrane::testsupport::CloseShown(w);
    });
    lines.BtnLookDetailClick();
    // The hook captures locals of this test by reference, so it is removed at once; a later modal
    // window would otherwise write to variables that no longer exist.
    core::SetModalShowHook(nullptr);
    // shownBill has the form "class MachID". Matching with the space in front demands the whole
    // id, so a longer id that merely ends alike does not pass.
    EXPECT_TRUE(shownBill.endsWith(QLatin1Char(' ') + machId)) << shownBill.toStdString() << " / " << machId.toStdString();
    // the voucher window took the router's pending voucher: the accounting vouchers opened next are
    // all of the project's, not narrowed to that voucher (none of them)
    EXPECT_TRUE(core::GVar().FundBillID.isEmpty());
    delete detail.data();
    const int vouchers = c.listedAccountingVouchers();
    // The list is compared with a direct count in the database, and then with the fixed 4, so that
    // two equal but wrong numbers, such as 0 and 0, cannot pass.
    EXPECT_EQ(vouchers, c.count(QStringLiteral("select count(*) from Fina006 where ProjID like '01001G%' and OperType=0")));
    EXPECT_EQ(vouchers, 4);

    // the monthly general ledger: a row's lines in the detail window
    TFrmCGComARAPMonthTotal month(framework::RunningClient::Installed());
    // Takes over the detail form that ShowDetail hands out. The callback replaces showing the form
    // and must be set before the double click; a null pointer afterwards means the drill-down
    // produced nothing.
    std::unique_ptr<TFrmQryCGComARAPDetail> shown;
    month.ShowDetail = [&](std::unique_ptr<TFrmQryCGComARAPDetail> d) { shown = std::move(d); };
    month.FormCreate();
    month.Controls.setChecked(QStringLiteral("chk3"), false);
    month.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("CG002"));
    month.btnQryExClick();
    framework::SheetBinder& b = month.Sheet();
    int row = -1;
    // Stops at the first match and gives up after 199 rows. The hyphen in the prefix ends the id,
    // so a key such as "CG0021-2024-2" would not be taken for CG002.
    for (int r = b.FieldRow + 1; r < b.FieldRow + 200 && row < 0; ++r)
        if (b.RowKey(r).startsWith(QStringLiteral("CG002-"))) row = r;
    ASSERT_EQ(row, b.FieldRow + 1);  // CG002's first month
    // The key joins id, year and month, with no leading zero on the month: February 2024 gives
    // "2024-2".
    EXPECT_EQ(b.RowKey(row), QStringLiteral("CG002-2024-2"));
    month.CellExMouseDClick(2, row);
    ASSERT_TRUE(shown);
    // that month's one line: the material received on 6{DEMO-RK-0150}
    ASSERT_EQ(shown->CdsMaster.recordCount(), 1);
    EXPECT_EQ(shown->CdsMaster.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("6{DEMO-RK-0150}"));
    // The drill-down also leaves the row's counterparty in the session-wide variables, where it
    // outlives the detail form.
    EXPECT_EQ(core::GVar().CGComID, QStringLiteral("CG002"));

    // "同名单位合并": the counterparty's business stays whole under its id
    const int before = c.count(QStringLiteral("select count(*) from Fina001 where CGComID='CG002'"));
    TFrmCGComARAPTotal total(framework::RunningClient::Installed());
    total.FormCreate();
    framework::SheetBinder& tb = total.Sheet();
    int totalRow = -1;
    // Rows of this ledger are keyed by the id alone, without year and month, so the whole key is
    // compared here.
    for (int r = tb.FieldRow + 1; r < tb.FieldRow + 200 && totalRow < 0; ++r)
        if (tb.RowKey(r) == QStringLiteral("CG002")) totalRow = r;
    ASSERT_EQ(totalRow, tb.FieldRow + 3);  // after the project's own 01001G and CG001
    // BtnROpenClick takes no row, so the counterparty's cell has to be made current first.
    tb.CellEx().moveToCell(2, totalRow);
    total.BtnROpenClick();
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina001 where CGComID='CG002'")), before);
}

TEST(FinanceE2E, CounterpartyChangeNeedsDataLevelNineOnTheServer) {
    e2eclient::Client low(veltrane::contracts::e2e::server().url());
    ASSERT_TRUE(low.logIn("zhangsan", "123456"));
    // The statement goes straight to the server, past every window, so the refusal has to come
    // from the server itself. The text is converted to GBK before it is sent.
    EXPECT_ANY_THROW(
        low.rsvr()->ExecSQL(e2eclient::gbk("Exec BGCGComName '01', '01001G','CG002','华北建材贸易有限公司','CG009','新单位',2"), 0));
    Client c;
    ASSERT_TRUE(c.loggedIn);
    // The exception alone would not show that nothing was written, so a second login checks that
    // no row of Fina001 carries the new id.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina001 where CGComID='CG009'")), 0);
}

// Everything up to the second hand-over happens inside the modal window; the two ids are kept
// outside the lambda so the stored rows can be checked once the window has closed.
TEST(FinanceE2E, VoucherSavedReversedAndHandedOverOnce) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString id, red;
    c.run(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmARAPInvoice>();
        form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        window->Click(QStringLiteral("BtnInsert"));
        Sheet s{*window};
        s.header("M_JSDate", QStringLiteral("2026-12-10"));
        s.header("M_JSYear", QStringLiteral("2026"));
        s.header("M_JSMonth", QStringLiteral("12"));
        s.line("N_CostID", 1, QStringLiteral("002002"));
        s.line("N_CostName", 1, QStringLiteral("辅助材料"));
        s.line("N_PayMoney", 1, QStringLiteral("300"));
        s.save();
        // The id is read before the reversal is made, because from then on the form shows the
        // reversing voucher and MachID returns that one's id.
        id = form.Text("MachID");
        form.btnColRowClick();
        s.save();
        red = form.Text("MachID");
        // the hand-over of the payment, twice
        form.ARAPInvoice.locate(QStringLiteral("MachID"), id);
        // The form stood on the reversal after the second save, so the original voucher was
        // located again first; the hand-over works on the current one.
        form.BtnWriteFYClick();
        EXPECT_EQ(c.lastText(), QStringLiteral("已列入费用!"));
        // A second hand-over throws instead of showing a message. The count of Oper004 below
        // confirms that the first one left a single row.
        EXPECT_ANY_THROW(form.BtnWriteFYClick());
    });
    // A failed ASSERT inside the lambda leaves only the lambda, not the test. The empty id catches
    // that case here, before it goes into the queries.
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(c.number(QStringLiteral("select PayMoney from Fina0011 where MachID='") + id + QLatin1Char('\'')), 300);
    // The reversal repeats the amount with the opposite sign, so the pair adds up to 300 - 300 =
    // 0.
    EXPECT_EQ(c.number(QStringLiteral("select PayMoney from Fina0011 where MachID='") + red + QLatin1Char('\'')), -300);
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina001 where MachID='") + red + QStringLiteral("' and IsHZ=1")), 1);
    // The expense bill's key is "FY" followed by the voucher's id, which ties the bill to its
    // voucher.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Oper004 where MachID='FY") + id + QLatin1Char('\'')), 1);
}

TEST(FinanceE2E, AccountingVoucherBalancedSavedAndCarriedOverOnce) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    QString id;
    c.run(QStringLiteral("actCWPZ"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmFinaInvoice>();
        form.Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        window->Click(QStringLiteral("BtnInsert"));
        Sheet s{*window};
        int dc = 0, dr = 0;
        // LocateName fills in the column and row of the date cell, and commitEdit takes them in
        // that order, column first.
        ASSERT_TRUE(s.b().LocateName(QStringLiteral("M_JSDate"), &dc, &dr));
        ASSERT_TRUE(s.b().CellEx().commitEdit(dc, dr, QStringLiteral("2026-10-20")));
        s.line("N_CostID", 1, QStringLiteral("6401"));
        s.line("N_CostNameEx", 1, QStringLiteral("主营业务成本"));
        s.line("N_ReceiptMoney", 1, QStringLiteral("100"));
        s.line("N_CostID", 2, QStringLiteral("100201"));
        s.line("N_CostNameEx", 2, QStringLiteral("工商银行"));
        s.line("N_PayMoney", 2, QStringLiteral("99.99"));
        s.save();
        EXPECT_EQ(c.lastText(), QStringLiteral("借100贷99.99不平衡，请检查！"));
        // The refused voucher stays open with its lines, so correcting the one credit cell is
        // enough for the next save.
        s.line("N_PayMoney", 2, QStringLiteral("100"));
        s.save();
        id = form.Text("MachID");
        form.BtnWriteFYClick();
        EXPECT_EQ(c.lastText(), QStringLiteral("已结转!"));
        EXPECT_ANY_THROW(form.BtnWriteFYClick());
    });
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina0061 where MachID='") + id + QLatin1Char('\'')), 2);
    // The carry-over voucher has a key made of company, project and month: 01, 01001G and 202610
    // from the date 2026-10-20. Changing the date above changes the key expected here.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Fina006 where MachID='JZ-01-01001G-202610'")), 1);
}

TEST(FinanceE2E, OpeningBalanceAndWriteOffSavedAndConfirmed) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    c.run(QStringLiteral("actFinancingInit"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmFinancingInit>();
        form.BtnInsertClick();
        form.CdsMaster.fieldByName(QStringLiteral("CGComID")).setAsString(QStringLiteral("CG002"));
        form.CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(QStringLiteral("华北建材贸易有限公司"));
        form.CdsMaster.fieldByName(QStringLiteral("AR")).setAsFloat(1000);
        form.CdsMaster.fieldByName(QStringLiteral("AP")).setAsFloat(400);
        form.BtnApplyClick();
    });
    // The balance is receivable less payable: 1000 - 400 = 600.
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from ARAP001 where CGComID='CG002' and Balance=600")), 1);
    // Set before the action runs, since the write-off window takes its counterparty from the
    // session variables and not from its own panel.
    core::GVar().CGComID = QStringLiteral("GYS002");
    c.run(QStringLiteral("actWriteOffBill"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::SheetFormWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmWriteOffBill>();
        form.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2023-01-01"));
        form.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-12-31"));
        form.btnQryExClick();
        framework::SheetBinder& b = form.Sheet();
        int row = -1;
        for (int r = b.FieldRow + 1; r < b.LastRecordRow && row < 0; ++r)
            if (b.GetColumnCellText(QStringLiteral("N_pkid"), r) == QLatin1String("1{DEMO-RK-0001-1}")) row = r;
        ASSERT_EQ(row, b.FieldRow + 1);  // GYS002's one payable line
        // Ticking the line fills in its N_PayMoney; the test never types the amount, so the 330000
        // checked next comes from the form.
        ASSERT_TRUE(b.CellEx().toggleCheck(b.NameColumn(QStringLiteral("N_Tick")), row));
        EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_PayMoney"), row).toDouble(), 330000);
        form.BtnApplyClick();
        form.ToolBtnQueryClick();
        form.ToolBtnUnAppluClick();
    });
    // Cleared so that later tests do not start with this counterparty. A failed ASSERT in the
    // lambda above returns only from the lambda, so this line is still reached.
    core::GVar().CGComID.clear();
    EXPECT_EQ(c.count(QStringLiteral(
                  "select count(*) from Fina0012 where MachID='1{DEMO-RK-0001-1}' and PayMoney=330000 and HavePay=100000 and IsLock=1")),
              1);
}

// 刷新 on the receipt and payment ledgers, whose rows come from their own query (no command text
// a provider could run again), runs the query of the panel again with what the user typed there.
TEST(FinanceE2E, LedgersRefreshRunTheirQueryAgain) {
    // Each case pairs an action and the window class it opens with two steps: panel types the
    // filter, check looks at the result. Both take base types so that one loop can drive different
    // forms.
    struct Case {
        const char* action;
        const char* cls;
        std::function<void(framework::ControlSet&)> panel;
        std::function<void(framework::TFrmAncestor&)> check;
    };
    const Case cases[] = {
        // GYS002's steel received in 2023-05, its opening balance of 2026-01 and its voucher of 2026-11
        {"actCGComAPARDetail", "TFrmCGComARAPDetail",
         [](framework::ControlSet& c) { c.setText(QStringLiteral("EdtCGComName"), QStringLiteral("GYS002")); },
         [](framework::TFrmAncestor& f) { EXPECT_EQ(dynamic_cast<TFrmCGComARAPDetail&>(f).CdsMaster.recordCount(), 3); }},
        // CG002's first month of the monthly general ledger
        {"actCGComARAPMonthTotal", "TFrmCGComARAPMonthTotal",
         [](framework::ControlSet& c) {
             c.setChecked(QStringLiteral("chk3"), false);
             c.setText(QStringLiteral("edtCGComName"), QStringLiteral("CG002"));
         },
         [](framework::TFrmAncestor& f) {
             // The cast is to a reference, so a form of another class throws std::bad_cast and
             // fails the case instead of passing unnoticed.
             framework::SheetBinder& b = dynamic_cast<TFrmCGComARAPMonthTotal&>(f).Sheet();
             EXPECT_EQ(b.RowKey(b.FieldRow + 1), QStringLiteral("CG002-2024-2"));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        // Logged in anew for each case, so session variables and message boxes of one ledger's
        // client do not carry over through this object.
        Client c;
        ASSERT_TRUE(c.loggedIn);
        core::DMC_Operation()->execute(QString::fromLatin1(k.action));
        QApplication::processEvents();
        QPointer<QWidget> opened = core::FormRef(QString::fromLatin1(k.cls)).data();
        ASSERT_TRUE(opened);
        auto* w = qobject_cast<framework::AncestorWindow*>(opened.data());
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::processEvents();
        framework::TFrmAncestor& form = w->Form();
        k.panel(form.Controls);
        // The filter was set on the form's ControlSet, not typed into the widgets, so the window
        // is synchronised before the real mouse click.
        w->Sync();
        // Emptied just before the click, so that any box found afterwards was raised by the
        // refresh itself.
        c.client->boxes.shown.clear();
        auto* refresh = w->findChild<QPushButton*>(QStringLiteral("BtnROpen"));
        ASSERT_NE(refresh, nullptr);
        // Qt does not deliver clicks to a disabled button, so without this check a dead button
        // would show up only as a wrong row count.
        ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled());
        QTest::mouseClick(refresh, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(c.client->boxes.shown.empty()) << c.lastText().toStdString();
        k.check(form);
        // The window is deleted and its pending events are processed while the client is still
        // alive; c goes out of scope at the end of this pass.
        delete opened.data();
        QApplication::processEvents();
    }
}
