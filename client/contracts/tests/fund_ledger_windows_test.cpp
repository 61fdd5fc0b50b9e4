// The fund ledgers, the account ledger and the statements headless: each opens from its menu action
// (never the placeholder) and a main path is driven through its widgets: the query button, the tab
// bar and a double click on a sheet row.
#include "finance_support.h"
#include "accountledger/account_books.h"
#include "fundledgers/fund_ledgers.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

// Hides the base class's child() to return the report window type directly. qobject_cast gives
// null when the opened window is of another class, so the tests' null checks catch a wrong kind of
// window as well as one that did not open.
struct Program : FinanceProgram {
    SettlementReportWindow* child(const QString& action, const QString& cls) {
        return qobject_cast<SettlementReportWindow*>(FinanceProgram::child(action, cls));
    }
};

// A double click on a sheet row as the user does it.
void doubleClick(SettlementReportWindow& w, framework::TFrmAncestorExCell& form, int row) {
    // The mouse event below lands on the same point whatever the row, so the row under test has to
    // be made current first. Without this move each call would act on whichever cell was current
    // before.
    form.Sheet().CellEx().moveToCell(3, row);
    QWidget* viewport = w.SheetPart()->Sheet()->viewport();
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and callers can check the outcome on the next line.
    QApplication::sendEvent(viewport, &e);
}

// Returns the first data row whose text in the named column matches, or 0 if none does. A data row
// lies below FieldRow, so 0 cannot be mistaken for a hit. It looks at the 299 rows after FieldRow.
// Only outer blanks are trimmed: the two spaces inside "月  结" must match exactly.
int rowWith(framework::TFrmAncestorExCell& form, const char* column, const QString& text) {
    framework::SheetBinder& b = form.Sheet();
    for (int r = b.FieldRow + 1; r < b.FieldRow + 300; ++r)
        if (b.GetColumnCellText(QString::fromLatin1(column), r).trimmed() == text) return r;
    return 0;
}

}  // namespace

TEST(FundLedgerWindows, EachOpensFromItsActionAndQueries) {
    Program p;
    struct Action {
        // Action and class names are plain ASCII and are read with fromLatin1; the Chinese
        // captions need fromUtf8 or the comparison would fail.
        const char* action;
        const char* cls;
        const char* caption;  // the action's: the window's caption and rights object
    } actions[] = {{"actARAPDetail", "TFrmARAPDetail", "收付统计台帐"},
                   {"actARAPTotal", "TFrmARAPTotal", "收付统计汇总"},
                   {"actRepExpenseDetail", "TFrmRepExpenseDetail", "其它费用台帐"},
                   {"actCWZZ", "TFrmFinaDetail", "财务总账报表"},
                   {"actcwbb", "TFrmRepCWDetail", "资产负债表"}};
    for (const auto& [action, cls, caption] : actions) {
        SettlementReportWindow* w = p.child(QString::fromLatin1(action), QString::fromLatin1(cls));
        ASSERT_NE(w, nullptr) << action;
        EXPECT_EQ(w->property("windowClass").toString(), QString::fromLatin1(cls));
        // The common base is enough here, since caption, controls and last query text are reached
        // the same way for all five windows. Tests that need a ledger's own members ask for the
        // derived form.
        auto& form = w->FormAs<SettlementReport>();
        EXPECT_EQ(form.Caption, QString::fromUtf8(caption)) << action;
        form.Controls.setChecked(QStringLiteral("chk3"), false);
        w->Click(QStringLiteral("btnQryEx"));
        EXPECT_FALSE(form.LastSql.isEmpty()) << action;
        delete w;
    }
}

// The expense ledger's "查看(&E)" is there and does nothing: no query, no message, the rows stay.
TEST(FundLedgerWindows, ExpenseLedgerViewButtonDoesNothing) {
    Program p;
    SettlementReportWindow* w = p.child(QStringLiteral("actRepExpenseDetail"), QStringLiteral("TFrmRepExpenseDetail"));
    ASSERT_NE(w, nullptr);
    // isVisible() is true only once the window itself is shown, so the visibility check below
    // depends on this call and on the events processed after it.
    w->show();
    QApplication::processEvents();
    auto& form = w->FormAs<SettlementReport>();
    auto* view = qobject_cast<QAbstractButton*>(w->Widget(QStringLiteral("BtnEdit")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), QStringLiteral("查看(&E)"));
    EXPECT_TRUE(view->isVisible());
    // The query text, row count and message count are taken just before the click and compared
    // afterwards. Comparing with a snapshot rather than with zero keeps anything that happened
    // while the window opened out of the result.
    const QString sql = form.LastSql;
    const int rows = form.MainDataSet->recordCount();
    const size_t boxes = p.boxes.shown.size();
    QTest::mouseClick(view, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(form.LastSql, sql);
    EXPECT_EQ(form.MainDataSet->recordCount(), rows);
    EXPECT_EQ(p.boxes.shown.size(), boxes);
    delete w;
}

TEST(FundLedgerWindows, SummaryRowOpensItsVoucherAndATotalNothing) {
    Program p;
    SettlementReportWindow* w = p.child(QStringLiteral("actARAPTotal"), QStringLiteral("TFrmARAPTotal"));
    ASSERT_NE(w, nullptr);
    auto& form = w->FormAs<TFrmARAPTotal>();
    QStringList calls;
    // Records each call as the action, a blank and the MachID value, for example "actARAPInvoice
    // 1{DEMO-FV-0001}". The voucher's ID must arrive in the handed set, so the session's
    // FundBillID is expected to be still empty at that moment. The lambda holds calls by
    // reference, which therefore has to outlive the window.
    form.CallHandler = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        EXPECT_TRUE(p.session.Record().FundBillID.isEmpty());
        for (const core::RunSet& r : handed)
            if (r.field == core::RunField::MachID) calls << action + QLatin1Char(' ') + r.value;
    };
    form.Controls.setChecked(QStringLiteral("chk3"), false);
    w->Click(QStringLiteral("btnQryEx"));
    // November 2026 first: its two payments, then its total
    const int first = form.Sheet().FieldRow + 1;
    const int total = rowWith(form, "N_Quote", QStringLiteral("月  结"));
    const int line = rowWith(form, "N_Quote", QStringLiteral("支付钢材款"));
    // Two payments fill first and first + 1, which puts the month's total on first + 2. Asserting
    // both positions also stops the test if rowWith returned 0.
    ASSERT_EQ(total, first + 2);
    ASSERT_EQ(line, first);
    // The total comes first while the list is still empty. The exact comparison after the second
    // double click then proves that only the payment row made a call.
    doubleClick(*w, form, total);
    EXPECT_TRUE(calls.isEmpty());
    doubleClick(*w, form, line);
    EXPECT_EQ(calls, QStringList{QStringLiteral("actARAPInvoice 1{DEMO-FV-0001}")});
    delete w;
}

TEST(FundLedgerWindows, AccountLedgerPagesThroughItsTabBar) {
    Program p;
    SettlementReportWindow* w = p.child(QStringLiteral("actCWZZ"), QStringLiteral("TFrmFinaDetail"));
    ASSERT_NE(w, nullptr);
    auto& form = w->FormAs<TFrmFinaDetail>();
    EXPECT_TRUE(form.LastSql.isEmpty());
    QStringList calls;
    form.CallHandler = [&](const QString& action, const std::vector<core::RunSet>& handed) {
        EXPECT_TRUE(p.session.Record().FundBillID.isEmpty());
        for (const core::RunSet& r : handed)
            if (r.field == core::RunField::MachID) calls << action + QLatin1Char(' ') + r.value;
    };
    // The filters go in before the tab changes, because the switch alone has to fetch the rows:
    // this test never presses the query button.
    form.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    form.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    form.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("100201"));
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("tbc1"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    // QTabBar signals only a real change of index, so this step relies on the bar not starting on
    // tab 1.
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    framework::SheetBinder& b = form.Sheet();
    ASSERT_EQ(form.ARAPDetail.recordCount(), 3);  // the opening row and two vouchers
    // Looked up after the switch because the column belongs to this tab's layout; back on tab 0
    // the same lookup gives 0.
    const int ye = b.NameColumn(QStringLiteral("N_YE"));
    // The balance runs down the rows: 150000 on the opening row at FieldRow + 1 and 350000 after
    // the second voucher at FieldRow + 3, so the two vouchers together add 200000.
    EXPECT_EQ(b.CellEx().getCellDouble(ye, b.FieldRow + 1, 0), 150000);
    EXPECT_EQ(b.CellEx().getCellDouble(ye, b.FieldRow + 3, 0), 350000);
    // FieldRow + 2 is the first voucher, just under the opening row.
    doubleClick(*w, form, b.FieldRow + 2);
    EXPECT_EQ(calls, QStringList{QStringLiteral("actCWPZ 1{DEMO-PZ-0001}")});
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    // NameColumn answers 0 for a name the current sheet lacks, which shows that the layout was
    // replaced along with the data.
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_YE")), 0);
    EXPECT_EQ(form.ARAPDetail.recordCount(), 1);  // the summary: the one account asked for
    delete w;
}

TEST(FundLedgerWindows, StatementsSpreadOverTheirCells) {
    Program p;
    SettlementReportWindow* w = p.child(QStringLiteral("actcwbb"), QStringLiteral("TFrmRepCWDetail"));
    ASSERT_NE(w, nullptr);
    auto& form = w->FormAs<TFrmRepCWDetail>();
    form.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    form.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("tbc1"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_EQ(form.Sheet().GetNamedCellText(QStringLiteral("M_KMQMBNLJ6401")).remove(QLatin1Char(',')).toDouble(), 350000);
    delete w;
}

TEST(FundLedgerWindows, QueriesSaveTheComboHistoriesAndNewWindowsRestoreThem) {
    Program p;
    // Reads the settings anew on each call, so a comparison sees what is stored now and not what a
    // window still holds.
    auto history = [](const char* form, const char* box) {
        return core::ClientSettings().comboHistory(QString::fromLatin1(form), QString::fromLatin1(box), false);
    };
    // Reads the items from the real combo box, whereas Controls[...].items is the form's own list;
    // the test checks that both agree. A box that is not found gives an empty list.
    auto shown = [](SettlementReportWindow& w, const char* box) {
        QStringList items;
        if (auto* b = w.findChild<QComboBox*>(QString::fromLatin1(box)))
            for (int i = 0; i < b->count(); ++i) items << b->itemText(i);
        return items;
    };
    // Only the statements window gets a seeded list, so its restore is tested with known content:
    // 甲, 乙 before the query and 甲, 乙, O'Neil after it.
    core::ClientSettings().setComboHistory(QStringLiteral("FrmRepCWDetail"), QStringLiteral("EdtType"), false,
                                           {QStringLiteral("甲"), QStringLiteral("乙")});
    const struct {
        const char* action;
        const char* cls;
        const char* form;
    } windows[] = {{"actCWZZ", "TFrmFinaDetail", "FrmFinaDetail"},
                   {"actARAPDetail", "TFrmARAPDetail", "FrmARAPDetail"},
                   {"actcwbb", "TFrmRepCWDetail", "FrmRepCWDetail"}};
    for (const auto& k : windows) {
        // Taken before the window opens, so it is the stored state that the new window has to
        // reproduce.
        const QStringList before = history(k.form, "EdtType");
        // a new window shows the stored lists
        SettlementReportWindow* w = p.child(QString::fromLatin1(k.action), QString::fromLatin1(k.cls));
        ASSERT_NE(w, nullptr) << k.action;
        auto& form = w->FormAs<SettlementReport>();
        EXPECT_EQ(form.Controls[QStringLiteral("EdtType")].items, before) << k.action;
        EXPECT_EQ(shown(*w, "EdtType"), before) << k.action;
        // a query adds the box texts to them; the year and month lists are no history
        form.Controls.setChecked(QStringLiteral("chk3"), false);
        // The apostrophe has to come back from the history exactly as typed.
        form.Controls.setText(QStringLiteral("EdtType"), QStringLiteral("O'Neil"));
        form.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("保证金"));
        w->Click(QStringLiteral("btnQryEx"));
        // New text goes to the end of the list and the earlier entries keep their order.
        EXPECT_EQ(history(k.form, "EdtType"), before + QStringList{QStringLiteral("O'Neil")}) << k.action;
        EXPECT_EQ(history(k.form, "EdtMaterialName"), QStringList{QStringLiteral("保证金")}) << k.action;
        EXPECT_TRUE(history(k.form, "EdtYear").isEmpty()) << k.action;
        EXPECT_EQ(shown(*w, "EdtType"), before + QStringList{QStringLiteral("O'Neil")}) << k.action;
        // the same text again is not added twice
        w->Click(QStringLiteral("btnQryEx"));
        EXPECT_EQ(history(k.form, "EdtType"), before + QStringList{QStringLiteral("O'Neil")}) << k.action;
        // The first window is gone before the next one opens, so the text found there must have
        // come from the stored history.
        delete w;
        // the next window of the class starts with them
        w = p.child(QString::fromLatin1(k.action), QString::fromLatin1(k.cls));
        ASSERT_NE(w, nullptr) << k.action;
        EXPECT_EQ(w->FormAs<SettlementReport>().Controls[QStringLiteral("EdtMaterialName")].items, QStringList{QStringLiteral("保证金")})
            << k.action;
        delete w;
    }
    // the summary keeps no history
    SettlementReportWindow* w = p.child(QStringLiteral("actARAPTotal"), QStringLiteral("TFrmARAPTotal"));
    ASSERT_NE(w, nullptr);
    auto& form = w->FormAs<SettlementReport>();
    // Same steps as in the loop, text and then query, but here the stored list has to stay empty.
    form.Controls.setText(QStringLiteral("EdtType"), QStringLiteral("丙"));
    w->Click(QStringLiteral("btnQryEx"));
    EXPECT_TRUE(history("FrmARAPTotal", "EdtType").isEmpty());
    delete w;
}
