// The finance windows headless: each opens from its menu action (never the placeholder) and a main
// path is driven through its window; the voucher's "单据核销" opens the write-off window for its
// counterparty.
#include "finance_support.h"
#include "ledger/arap_ledgers.h"
#include "opening/financing_init.h"
#include "voucher/vouchers.h"
#include "writeoff/writeoff_bill.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

#include "veltrane/core/helpers/settings.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

using Program = FinanceProgram;

}  // namespace

// Each ledger opens on the whole of project 01001G (no dates, no year or month). Its movements with a
// counterparty are 194: 165 other-expense bills (the 160 routine bills, NO.FY002 and its red reversal
// booked to the project itself as "本项目" 01001G, two of GYS001 and one of CG208) and 29 others (7
// material receipts, the direct bill among them, 6 vouchers, 3 labour and 2 subcontract bills, 2 hire returns and 1 hire month,
// 4 machinery bills, 2 income contracts, 2 opening balances). The total has a row per counterparty:
// the 17 of those movements and XMB01, which has contracts only. The monthly ledger has a row per
// counterparty and month: 12 of the project's own (January to November 2026 for the routine bills,
// December for NO.FY002 and its reversal) and 29 of the other 16 counterparties.
TEST(FinanceWindows, LedgersOpenFromTheirActionsWithRows) {
    Program p;
    const struct {
        const char* action;
        const char* cls;
        int rows;
    } actions[] = {{"actCGComAPARDetail", "TFrmCGComARAPDetail", 194},
                   {"actCGComARAPTotal", "TFrmCGComARAPTotal", 18},
                   {"actCGComARAPMonthTotal", "TFrmCGComARAPMonthTotal", 41}};
    for (const auto& [action, cls, count] : actions) {
        QWidget* w = p.child(QString::fromLatin1(action), QString::fromLatin1(cls));
        ASSERT_NE(w, nullptr) << action;
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr) << action;
        EXPECT_EQ(w->property("windowClass").toString(), QString::fromLatin1(cls));
        dataset::ClientDataSet* rows = window->Form().DSMaster;
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->recordCount(), count) << action;
        delete w;
    }
}

// The line ledger as described: its fields titled, the line and its amounts first, "序号" numbered from the
// first fill; a counterparty typed into its box and queried is kept in the box's history.
// The line ledger opened from its action in a main window of 1280 x 800: its four amounts, 已收 and 已付
// too, lie whole in the grid's view without scrolling.
TEST(FinanceWindows, LineLedgerShowsItsAmountsInViewAt1280x800) {
    Program p;
    QWidget* w = p.child(QStringLiteral("actCGComAPARDetail"), QStringLiteral("TFrmCGComARAPDetail"));
    auto* window = qobject_cast<framework::AncestorWindow*>(w);
    ASSERT_NE(window, nullptr);
    window->resize(1280 - 80, 800 - 70);  // the main window's tab area at 1280 x 800
    window->show();
    QApplication::processEvents();
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 0);
    for (const char* field : {"应付", "应收", "已收", "已付"}) {
        SCOPED_TRACE(field);
        const int column = grid->dataModel()->columnOf(QString::fromUtf8(field));
        ASSERT_GE(column, 0);
        const QRect cell = grid->visualRect(grid->model()->index(0, column));
        EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << cell.left() << ".." << cell.right() << " of " << grid->viewport()->width();
    }
    delete w;
}

TEST(FinanceWindows, LineLedgerColumnsRowNumbersAndCounterpartyHistory) {
    Program p;
    QWidget* w = p.child(QStringLiteral("actCGComAPARDetail"), QStringLiteral("TFrmCGComARAPDetail"));
    auto* window = qobject_cast<framework::AncestorWindow*>(w);
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::processEvents();
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    auto& ledger = window->FormAs<TFrmCGComARAPDetail>();
    const int rows = ledger.CdsMaster.recordCount();
    ASSERT_EQ(rows, 194);
    QStringList titles;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->gridColumnVisible(c)) titles << grid->gridColumnField(c)->displayLabel();
    EXPECT_EQ(titles, (QStringList{"序号", "系统结算日", "往来单位", "业务类别", "应付/费用(元)", "应收(元)", "已收(元)", "已付(元)",
                                   "单据号", "年", "月", "往来单位编号", "公司编号", "工程编号", "标识"}));
    const int recNo = grid->dataModel()->columnOf(QStringLiteral("RecNo"));
    ASSERT_EQ(recNo, 14);  // the calculated field comes after the packet's 14 shown fields (its key is out of sight)
    for (int r = 0; r < rows; ++r) EXPECT_EQ(grid->model()->index(r, recNo).data().toInt(), r + 1);
    auto* party = qobject_cast<QComboBox*>(window->Widget(QStringLiteral("EdtCGComName")));
    ASSERT_NE(party, nullptr);
    party->lineEdit()->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("华东建材"));
    QApplication::sendEvent(party->lineEdit(), &commit);
    EXPECT_EQ(party->currentText(), QStringLiteral("华东建材"));
    EXPECT_EQ(ledger.Controls.text(QStringLiteral("EdtCGComName")), QStringLiteral("华东建材"));
    window->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(ledger.LastSql.contains(QStringLiteral("'华东建材'"))) << ledger.LastSql.toStdString();
    EXPECT_EQ(party->count(), 1);
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmCGComARAPDetail"), QStringLiteral("EdtCGComName"), false),
              QStringList{QStringLiteral("华东建材")});
    delete w;
    // a new ledger offers it, its box empty; a second name queried there joins the list, the first kept
    w = p.child(QStringLiteral("actCGComAPARDetail"), QStringLiteral("TFrmCGComARAPDetail"));
    window = qobject_cast<framework::AncestorWindow*>(w);
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::processEvents();
    party = qobject_cast<QComboBox*>(window->Widget(QStringLiteral("EdtCGComName")));
    ASSERT_NE(party, nullptr);
    ASSERT_EQ(party->count(), 1);
    EXPECT_EQ(party->itemText(0), QStringLiteral("华东建材"));
    EXPECT_EQ(party->currentText(), QString());
    party->lineEdit()->setFocus();
    QInputMethodEvent second;
    second.setCommitString(QStringLiteral("京津机械"));
    QApplication::sendEvent(party->lineEdit(), &second);
    window->Click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmCGComARAPDetail"), QStringLiteral("EdtCGComName"), false),
              (QStringList{QStringLiteral("华东建材"), QStringLiteral("京津机械")}));
    delete w;
}

TEST(FinanceWindows, ModalWindowsOpenFromTheirActions) {
    Program p;
    const std::pair<const char*, const char*> actions[] = {{"actFinancingInit", "TFrmFinancingInit"},
                                                           {"actARAPInvoice", "TFrmARAPInvoice"},
                                                           {"actHTSZJZ", "TFrmARAPInvoice"},
                                                           {"actCWPZ", "TFrmFinaInvoice"},
                                                           {"actWriteOffBill", "TFrmWriteOffBill"}};
    for (const auto& [action, cls] : actions) {
        bool real = false;
        const QString opened = p.modal(QString::fromLatin1(action),
                                       [&](QWidget* w) { real = qobject_cast<framework::AncestorWindow*>(w) != nullptr; });
        EXPECT_EQ(opened, QString::fromLatin1(cls)) << action;
        EXPECT_TRUE(real) << action;
    }
}

// The opening balances: the grid's columns in their order; the input panel's year and month under "结算年月".
TEST(FinanceWindows, OpeningBalanceColumnsAndInputPanel) {
    Program p;
    p.modal(QStringLiteral("actFinancingInit"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(window->Widget(QStringLiteral("DBGEHMaster")));
        ASSERT_NE(grid, nullptr);
        QStringList titles;
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->gridColumnVisible(c)) titles << grid->gridColumnField(c)->displayLabel();
        EXPECT_EQ(titles, (QStringList{"结算至|年", "结算至|月", "往来单位", "应收", "应付", "已收", "已付", "余额", "货币"}));
        auto* insert = qobject_cast<QAbstractButton*>(window->Widget(QStringLiteral("BtnInsert")));
        ASSERT_NE(insert, nullptr);
        QTest::mouseClick(insert, Qt::LeftButton);
        QApplication::processEvents();
        auto* label = qobject_cast<QLabel*>(window->Widget(QStringLiteral("lblJSNY")));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("结算年月"));
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(window->Widget(QStringLiteral("edtJSYear"))->isVisible());
    });
}

// "清空(&R)" of the write-off clears the counterparty box the user typed into.
TEST(FinanceWindows, WriteOffClearEmptiesTheQueryBox) {
    Program p;
    p.modal(QStringLiteral("actWriteOffBill"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto* party = qobject_cast<QComboBox*>(window->Widget(QStringLiteral("edt3")));
        auto* clear = qobject_cast<QAbstractButton*>(window->Widget(QStringLiteral("BtnClearQryInfo")));
        ASSERT_NE(party, nullptr);
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->text(), QStringLiteral("清空(&R)"));
        QTest::mouseClick(party->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(party->lineEdit(), QStringLiteral("GYS002"));
        auto& form = window->FormAs<TFrmWriteOffBill>();
        EXPECT_EQ(form.Controls.text(QStringLiteral("edt3")), QStringLiteral("GYS002"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(party->currentText(), QString());
        EXPECT_EQ(form.Controls.text(QStringLiteral("edt3")), QString());
        EXPECT_EQ(form.Controls.text(QStringLiteral("edt4")), p.session.Record().GetProjID());  // the project boxes stay
    });
}

TEST(FinanceWindows, VoucherWriteOffHandsItsCounterpartyToTheWriteOff) {
    Program p;
    p.session.Record().FundBillID = QStringLiteral("1{DEMO-FV-0001}");
    QStringList parties, lineIds;
    int lines = -1;
    p.modal(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto& form = window->FormAs<TFrmARAPInvoice>();
        EXPECT_EQ(form.Text("MachID"), QStringLiteral("1{DEMO-FV-0001}"));
        // the write-off window as the voucher opens it, its rules only
        form.ShowWriteOff = [&] {
            TFrmWriteOffBill writeOff(form.Env);
            writeOff.FormCreate();
            writeOff.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2023-01-01"));
            writeOff.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2026-12-31"));
            writeOff.btnQryExClick();
            lines = writeOff.OperBill.recordCount();
            for (writeOff.OperBill.first(); !writeOff.OperBill.eof(); writeOff.OperBill.next()) {
                parties << writeOff.OperBill.fieldByName(QStringLiteral("CGComID")).asString();
                lineIds << writeOff.OperBill.fieldByName(QStringLiteral("pkid")).asString();
            }
        };
        window->Click(QStringLiteral("BtnWriteOff"));
    });
    // GYS002's one bill line in 01001G: the steel received on 2023-05-10 (its issues are no payables)
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(lineIds, QStringList{QStringLiteral("1{DEMO-RK-0001-1}")});
    parties.removeDuplicates();
    EXPECT_EQ(parties, QStringList{QStringLiteral("GYS002")});
    EXPECT_TRUE(p.session.Record().CGComID.isEmpty());
}

// "单据核销" of the voucher opens the write-off window with its own caption, not the voucher's.
TEST(FinanceWindows, TheVouchersWriteOffWindowCarriesItsOwnCaption) {
    Program p;
    p.session.Record().FundBillID = QStringLiteral("1{DEMO-FV-0001}");
    QString voucherTitle, writeOffTitle;
    p.modal(QStringLiteral("actARAPInvoice"), [&](QWidget* w) {
        if (w->property("windowClass").toString() == QLatin1String("TFrmWriteOffBill")) {
            writeOffTitle = w->windowTitle();
            return;  // closed by the program
        }
        voucherTitle = w->windowTitle();
        auto* window = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(window, nullptr);
        window->Click(QStringLiteral("BtnWriteOff"));  // the real write-off, shown modally
    });
    EXPECT_EQ(voucherTitle, QStringLiteral("财务收付凭证"));
    EXPECT_EQ(writeOffTitle, QStringLiteral("单据核销"));
}
