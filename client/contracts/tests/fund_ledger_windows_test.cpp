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
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

struct Program : FinanceProgram {
    SettlementReportWindow* child(const QString& action, const QString& cls) {
        return qobject_cast<SettlementReportWindow*>(FinanceProgram::child(action, cls));
    }
};

// A double click on a sheet row as the user does it.
void doubleClick(SettlementReportWindow& w, framework::TFrmAncestorExCell& form, int row) {
    form.Sheet().CellEx().moveToCell(3, row);
    QWidget* viewport = w.SheetPart()->Sheet()->viewport();
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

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
        auto& form = w->FormAs<SettlementReport>();
        EXPECT_EQ(form.Caption, QString::fromUtf8(caption)) << action;
        form.Controls.setChecked(QStringLiteral("chk3"), false);
        w->Click(QStringLiteral("btnQryEx"));
        EXPECT_FALSE(form.LastSql.isEmpty()) << action;
        delete w;
    }
}

TEST(FundLedgerWindows, SummaryRowOpensItsVoucherAndATotalNothing) {
    Program p;
    SettlementReportWindow* w = p.child(QStringLiteral("actARAPTotal"), QStringLiteral("TFrmARAPTotal"));
    ASSERT_NE(w, nullptr);
    auto& form = w->FormAs<TFrmARAPTotal>();
    QStringList calls;
    form.CallHandler = [&](const QString& action) { calls << action + QLatin1Char(' ') + core::GVar().FundBillID; };
    form.Controls.setChecked(QStringLiteral("chk3"), false);
    w->Click(QStringLiteral("btnQryEx"));
    const int total = rowWith(form, "N_Quote", QStringLiteral("月  结"));
    const int line = rowWith(form, "N_Quote", QStringLiteral("支付钢材款"));
    ASSERT_GT(total, 0);
    ASSERT_GT(line, 0);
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
    form.CallHandler = [&](const QString& action) { calls << action + QLatin1Char(' ') + core::GVar().FundBillID; };
    form.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2026"));
    form.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("11"));
    form.Controls.setText(QStringLiteral("edtCGComName"), QStringLiteral("100201"));
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("tbc1"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    framework::SheetBinder& b = form.Sheet();
    ASSERT_EQ(form.ARAPDetail.recordCount(), 3);  // the opening row and two vouchers
    const int ye = b.NameColumn(QStringLiteral("N_YE"));
    EXPECT_EQ(b.CellEx().getCellDouble(ye, b.FieldRow + 1, 0), 150000);
    EXPECT_EQ(b.CellEx().getCellDouble(ye, b.FieldRow + 3, 0), 350000);
    doubleClick(*w, form, b.FieldRow + 2);
    EXPECT_EQ(calls, QStringList{QStringLiteral("actCWPZ 1{DEMO-PZ-0001}")});
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_YE")), 0);
    EXPECT_GT(form.ARAPDetail.recordCount(), 0);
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
